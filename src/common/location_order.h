// The default order of locations: chassis, then FRU type, then bay, then
// slot, each ascending. Sorting and connection path names share it, so
// both ends of a connection name the same order.
#pragma once

#include "orvex_svcs.h"

namespace orvex {

// Negative, zero or positive as a sorts before, with or after b.
inline int compare_locations(const orvex_loc_t &a, const orvex_loc_t &b) {
    if (a.chassisnum != b.chassisnum) return a.chassisnum - b.chassisnum;
    if (a.fru != b.fru) return a.fru < b.fru ? -1 : 1;
    if (a.baynum != b.baynum) return a.baynum - b.baynum;
    return a.slotnum - b.slotnum;
}

}  // namespace orvex
