// Global slot numbering across chassis, the virtual slot ranges, the
// whole-record validity of a location and the 4-tuple scheme switches.
// Global numbers are signed 16-bit; -1 is "no such slot". A layout whose
// blocks would overlap or leave 16 bits is refused with an error trace:
// then no number exists (-1, FRU none, a space of size 0).
#pragma once

#include <stdint.h>

#include "orvex_svcs.h"

namespace orvex {

// First and last global number of a FRU type's block.
int16_t global_slot_start(orvex_fru_t fru);
int16_t global_slot_end(orvex_fru_t fru);
// Size of the global space (one past its last number).
int16_t max_abs_slot_number();

// Global number of a location; `loc` must be a record (asserted).
int16_t global_location_to_absolute(const orvex_loc_t *loc);
// FRU type whose range holds `g`; none when no range does.
orvex_fru_t global_absolute_to_fru_type(int g);
// Location of a global number into *loc (the empty location for none);
// `loc` may be null.
void global_absolute_to_location(int g, orvex_loc_t *loc);

// Global numbers of the lowest and highest slot of `fru` on `chassis`,
// 0xFFFF for none; either pointer may be null.
void get_virtual_slot_range(int16_t chassis, orvex_fru_t fru, uint16_t *first, uint16_t *last);
// 1 when `vslot` lies in that range, ends included.
int is_vslot_in_range(int16_t chassis, orvex_fru_t fru, int vslot);

// 1 when chassis, FRU type, slot and bay of the record are all valid.
int global_loc_valid(const orvex_loc_t *loc);

// The store's 4-tuple switches; always 0 on the BP.
int is_4_tuple_scheme_enabled();
int is_4_tuple_interface_name_scheme_enabled();

}  // namespace orvex
