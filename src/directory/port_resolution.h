// Port resolution of a service identifier.
#pragma once

#include <stdint.h>

#include "directory/image.h"
#include "orvex_svcs.h"

namespace orvex {

// Port record of `sid` into *out (cleared first): reserved identifiers from
// their table, every other through the chosen backend's sid_lookup.
int sid_get_port(orvex_svcs_handle_t *handle, orvex_sid_t sid, orvex_svc_port_t *out);

// sid_lookup of the current backends (default and dynamic-launch tables).
int current_sid_lookup(orvex_svcs_handle_t *handle, orvex_sid_t sid);

// Checks common to every sid_lookup slot: a handle, an image, a FRU type
// and an offset within that type's bounds.
bool sid_lookup_acceptable(const orvex_svcs_handle_t *handle, const ImageBase *image,
                           orvex_fru_t fru, uint32_t offset);
// The refusal of an identifier whose offset holds no entry (`words` read):
// traced, EINVAL.
int refuse_unparsed_entry(const ImageBase &image, uint32_t offset, int words);
// First step of a sid_lookup slot past those checks: clears the handle's
// lookup fields (lookup_sid through lookup_peer), and answers the record at
// `offset`, or -1 after the refusal of an offset where no entry line a
// lookup by name can meet begins (kScanEof words).
int sid_lookup_begin(orvex_svcs_handle_t *handle, const ImageBase &image, uint32_t offset);

}  // namespace orvex
