// The location record's elementary operations. Both pointers must point
// to records (asserted: null and ORVEX_LOC_LOCAL end the process).
#pragma once

#include "orvex_svcs.h"

namespace orvex {

void loc_copy(orvex_loc_t *dst, const orvex_loc_t *src);
// 1 when all five fields are equal.
int loc_equal(const orvex_loc_t *a, const orvex_loc_t *b);
// 1 for RP, FP, CC, FC and BP. Inline: every query tests it.
inline int fru_valid(orvex_fru_t fru) { return fru < ORVEX_FRU_COUNT && fru != ORVEX_FRU_NONE; }

}  // namespace orvex
