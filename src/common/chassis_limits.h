// Platform limits: fixed combinations of attribute-store keys, read afresh
// at every call.
#pragma once

#include <stdint.h>

namespace orvex {

// Slots one chassis reserves for each FRU type in the absolute and global
// numberings (the CC block includes the numbers below the first CC).
unsigned int chassis_max_rps_pf();
unsigned int chassis_max_fps_pf();
unsigned int chassis_max_ccs_pf();
unsigned int chassis_max_fcs_pf();
unsigned int chassis_max_bps_pf();
unsigned int max_chassis_count_per_pf();

uint32_t chassis_max_pfus();
uint32_t max_slots_per_pf();
// Logical CC count plus the first CC slot.
uint32_t chassis_max_ccs_real();

// Only the low byte counts: the local chassis (-1) is tested as 255.
int chassis_number_valid(int chassis);

// Bays of a CC: the larger of the CC and consolidated-slot counts when the
// chassis has a consolidated range.
uint32_t get_chassis_max_pads_per_cc();

// 1 when `slot` lies in the consolidated-CC range, else 0.
int is_cc_consolidated(int slot);

// True when `slot` lies in the range of "NUM_SLOTS_CON" slots from
// "MIN_SLOT_CON"; its upper end is taken modulo 256, so a range that
// wraps past 255 holds no slot. No range when the count is 0.
bool in_consolidated_range(int slot);

}  // namespace orvex
