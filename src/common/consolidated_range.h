// The consolidated-CC range of the chassis (internal).
#pragma once

namespace orvex {

// True when `slot` lies in the range of "NUM_SLOTS_CON" slots from
// "MIN_SLOT_CON"; its upper end is taken modulo 256, so a range that
// wraps past 255 holds no slot. No range when the count is 0.
bool in_consolidated_range(int slot);

}  // namespace orvex
