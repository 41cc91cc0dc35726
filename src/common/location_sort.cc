// Sorting of location arrays, in place or as an order of indices.
#include "common/location_sort.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "common/location_order.h"
#include "common/trace.h"

namespace orvex {
namespace {

// A record and its position in the caller's array. The record comes first
// so that a comparison of records works on entries too.
struct sort_entry {
    orvex_loc_t loc;
    uint32_t index;
};
static_assert(offsetof(sort_entry, loc) == 0, "comparisons see entries as records");

constexpr const char *kSortEntryType = "sort_entry";

int default_compare(const void *a, const void *b) {
    return compare_locations(*static_cast<const orvex_loc_t *>(a),
                             *static_cast<const orvex_loc_t *>(b));
}

int sort_as_indices(const orvex_loc_t *locs, size_t n, unsigned *order,
                    orvex_loc_compare_fn compare) {
    memset(order, 0, n * sizeof *order);
    auto *entries = static_cast<sort_entry *>(
        __tavlok_calloc(n, sizeof(sort_entry), kSortEntryType, ORVEX_SVCS_ALLOC_MODULE));
    if (entries == nullptr) return EINVAL;
    for (size_t i = 0; i < n; ++i) entries[i] = sort_entry{locs[i], static_cast<uint32_t>(i)};
    qsort(entries, n, sizeof *entries, compare);
    for (size_t i = 0; i < n; ++i) order[i] = entries[i].index;
    __tavlok_free(entries);
    return 0;
}

}  // namespace

int location_sort(orvex_loc_t *locs, int n, unsigned *order, orvex_loc_compare_fn compare) {
    if (locs == nullptr || locs == ORVEX_LOC_LOCAL || n <= 0) return EINVAL;
    if (compare == nullptr) compare = default_compare;
    const size_t count = static_cast<size_t>(n);
    if (order != nullptr) return sort_as_indices(locs, count, order, compare);
    qsort(locs, count, sizeof *locs, compare);
    return 0;
}

}  // namespace orvex
