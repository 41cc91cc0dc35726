// Numbers of the location model that several layers share: one definition
// each, so that a bound cannot differ between the code that writes a value
// and the code that reads it.
#pragma once

#include <stdint.h>

namespace orvex {

// Chassis number of a location on the caller's own chassis.
inline constexpr int16_t kLocalChassis = -1;
// Slot or bay of a location that has none.
inline constexpr int16_t kNoSlot = -1;
inline constexpr int16_t kNoBay = -1;

// Bays are numbered 0..15 whatever the FRU type.
inline constexpr int kBayCount = 16;
inline constexpr int kMaxBay = kBayCount - 1;

// Slot and bay texts name numbers below this bound (they fit an int16_t).
inline constexpr unsigned long kSlotTextLimit = 32768;

}  // namespace orvex
