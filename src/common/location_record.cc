// The location record's elementary operations.
#include "common/location_record.h"

#include "common/trace.h"

namespace orvex {

void loc_copy(orvex_loc_t *dst, const orvex_loc_t *src) {
    PLATFORM_ASSERT(dst != nullptr && dst != ORVEX_LOC_LOCAL);
    PLATFORM_ASSERT(src != nullptr && src != ORVEX_LOC_LOCAL);
    *dst = *src;
}

int loc_equal(const orvex_loc_t *a, const orvex_loc_t *b) {
    PLATFORM_ASSERT(a != nullptr && a != ORVEX_LOC_LOCAL);
    PLATFORM_ASSERT(b != nullptr && b != ORVEX_LOC_LOCAL);
    // Field by field: the record has no padding today, but memcmp would
    // silently start comparing garbage if a field were ever added.
    return a->fru == b->fru && a->slotnum == b->slotnum && a->baynum == b->baynum &&
           a->chassisnum == b->chassisnum && a->nodenum == b->nodenum;
}

}  // namespace orvex
