// Host-order address of a location, with its per-slot environment
// override.
#pragma once

#include <stdint.h>

#include "orvex_svcs.h"

namespace orvex {

// Address of `loc` (ORVEX_LOC_LOCAL: the calling FRU) in host order into
// *addr: the override ORVEX_IPADDR_<FRU>_<slot> when set, else the slot
// address with the active RP as reference. 0, EINVAL, or the error of
// local resolution; *addr is untouched on failure.
int location_get_addr(const orvex_loc_t *loc, uint32_t *addr);

}  // namespace orvex
