// Role addresses A.2.0.H (primary) and A.3.0.H (secondary), in network
// order: H is the host number of the active or standby member of a FRU
// type, or a slot-based number for CCs without redundancy and FCs.
#pragma once

#include <stdint.h>

#include "orvex_svcs.h"

namespace orvex {

// Role address of the record's FRU type and slot; `active` non-zero
// selects the active member's host number.
uint32_t get_role_addr(int primary, orvex_loc_t loc, int active);
// Primary role address of `fru` in `slot`, resolving itself whether the
// slot holds the active member (standby when that cannot be resolved).
uint32_t get_pri_roleaddr(orvex_fru_t fru, int16_t slot);

}  // namespace orvex
