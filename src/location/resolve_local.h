// Location of the calling FRU.
#pragma once

#include "orvex_svcs.h"

namespace orvex {

// Fills *loc from the handle's saved location, else the launcher's
// environment, else the board CPLD. handle may be null. 0 or an errno
// value (EINVAL for a null or local-sentinel `loc`); every failure raises
// NORESOLVE_LOCAL.
int resolve_local(orvex_svcs_handle_t *handle, orvex_loc_t *loc);

}  // namespace orvex
