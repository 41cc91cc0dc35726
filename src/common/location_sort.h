// Sorting of location arrays, in place or as an order of indices.
#pragma once

#include "orvex_svcs.h"

namespace orvex {

// Sorts the `n` records of `locs` by `compare` (the default order of
// common/location_order.h when null), or, with `order`, leaves them and
// writes their sorted indices there. 0; EINVAL for no records or when
// memory for the order is short.
int location_sort(orvex_loc_t *locs, int n, unsigned *order, orvex_loc_compare_fn compare);

}  // namespace orvex
