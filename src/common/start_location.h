// The record a location resolution starts from (internal).
#pragma once

#include "common/limits.h"
#include "orvex_svcs.h"

namespace orvex {

// `fru`, no slot, bay or chassis, node 0: what the caller holds when a
// resolution fails before it has found anything.
inline void start_location(orvex_fru_t fru, orvex_loc_t *loc) {
    loc->fru = fru;
    loc->slotnum = kNoSlot;
    loc->baynum = kNoBay;
    loc->chassisnum = kLocalChassis;
    loc->nodenum = 0;
}

}  // namespace orvex
