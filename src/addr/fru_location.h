// Reverse decoding of internal addresses into locations.
#pragma once

#include <stdint.h>

#include "orvex_svcs.h"

namespace orvex {

// Location of the host-order address `addr` into *loc (reset first; `loc`
// may be null); 0, or EINVAL for an address outside the plan. A role
// address answers the role's resolution error.
int get_fru_location(uint32_t addr, orvex_loc_t *loc);
// Stores `bay` as the bay of an FC location when FC locations carry their
// subnet there; 0 always.
int loc_set_bay_for_fc(orvex_loc_t *loc, unsigned int bay);

}  // namespace orvex
