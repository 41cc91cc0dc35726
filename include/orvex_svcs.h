/*
 * liborvex_svcs: platform services of a modular router.
 *
 * Conventions of the whole interface:
 *  - Results are errno values (0 success, EINVAL 22, EAGAIN 11, ENOMEM 12,
 *    EBUSY 16, ENOENT 2, ENOSPC 28, ERANGE 34, ENODATA 61, or the errno of
 *    the failing system or store call). Operations answering a number
 *    answer -1 for none; identifier requests answer ORVEX_SID_INVALID and
 *    report the reason through their error slot.
 *  - Error slot `err`: optional int pointer. A non-null `err` holding a
 *    nonzero value makes a conversion do nothing and return its failure
 *    value; text-to-code conversions set it to ENOENT before they search
 *    and to 0 when they find the text.
 *  - Ownership: returned texts are constants of the library unless a
 *    function says it allocates; those blocks are released with
 *    __tavlok_free. Service handles and their saved locations live until
 *    the process ends; there is no destroy operation.
 *  - Location pointers must point to records unless a function accepts
 *    ORVEX_LOC_LOCAL (the calling FRU).
 *  - Handles belong to the thread that created them.
 *
 * The shared codes and records are in orvex_svcs/types.h; the function
 * families are in the headers included below, one per family, each of
 * which compiles on its own.
 */
#ifndef ORVEX_SVCS_H
#define ORVEX_SVCS_H

#include "orvex_svcs/types.h"

#include "orvex_svcs/addr.h"
#include "orvex_svcs/location.h"
#include "orvex_svcs/multichassis.h"
#include "orvex_svcs/names.h"
#include "orvex_svcs/runtime.h"
#include "orvex_svcs/services.h"
#include "orvex_svcs/slots.h"
#include "orvex_svcs/text.h"
#include "orvex_svcs/traits.h"

#endif /* ORVEX_SVCS_H */
