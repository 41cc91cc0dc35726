// Relative and absolute slot numbers of one chassis, and the validity of
// relative slots and bays. Slot numbers are signed 16-bit; -1 is "no such
// slot". Every figure is read from the attribute store at each call.
#pragma once

#include <stdint.h>

#include "orvex_svcs.h"

namespace orvex {

// First and last absolute slot of the FRU type's block (-1 for FC and
// invalid types).
int16_t slot_start(orvex_fru_t fru);
int16_t slot_end(orvex_fru_t fru);
// As slot_end, but the CC end counts the logical CC slots.
int16_t slot_end_real(orvex_fru_t fru);
// Highest relative slot of a FRU type; the _real form counts the logical
// CC slots, the _max form is the largest of RP, FP, CC and BP.
int16_t slot_relative_end(orvex_fru_t fru);
int16_t slot_relative_end_real(orvex_fru_t fru);
int16_t slot_relative_end_max();

// Relative slot of a FRU type to absolute, and back; -1 outside the block.
int16_t slot_absolute(orvex_fru_t fru, int rel);
// FRU type whose block holds `abs`; none when no block does (never FC).
orvex_fru_t fru_absolute(int abs);
int16_t slot_relative(int abs);

// 1 when `abs` lies below the sum of all reservations (FC's included).
int slot_valid(int abs);
// 1 when `slot` is a valid relative slot, or `bay` a valid bay, of `fru`.
int fru_slot_valid(orvex_fru_t fru, int slot);
int fru_bay_valid(orvex_fru_t fru, int bay);

}  // namespace orvex
