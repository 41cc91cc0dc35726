// Platform limits: fixed combinations of attribute-store keys, read afresh
// at every call.
#include "common/chassis_limits.h"

#include <stdint.h>

#include <algorithm>

#include "common/limits.h"
#include "common/pexa_keys.h"
#include "common/trace.h"

namespace orvex {

using attr::u32;
using attr::u8;

bool in_consolidated_range(int slot) {
    unsigned count = u8(key::kNumSlotsCon);
    if (count == 0) return false;
    unsigned first = u8(key::kMinSlotCon);
    if (slot < static_cast<int>(first)) return false;
    auto last = static_cast<uint8_t>(first + count - 1);
    return slot <= last;
}

unsigned int chassis_max_rps_pf() { return u8(key::kMaxSlotsRpPf); }
unsigned int chassis_max_fps_pf() { return u8(key::kMaxSlotsFpPf); }
unsigned int chassis_max_ccs_pf() { return u8(key::kMaxSlotsCcPf) + u8(key::kMinSlotCcPf); }
unsigned int chassis_max_fcs_pf() { return u8(key::kMaxSlotsFcPf); }
unsigned int chassis_max_bps_pf() { return u8(key::kMaxSlotsBp); }
unsigned int max_chassis_count_per_pf() { return u8(key::kMaxChassisCount); }

uint32_t chassis_max_pfus() { return u32(key::kNumSlotsPfu); }
uint32_t max_slots_per_pf() { return u32(key::kMaxSlotsPf); }
uint32_t chassis_max_ccs_real() { return u32(key::kNumSlotsCcLogical) + u32(key::kMinSlotCc); }

int chassis_number_valid(int chassis) {
    // The local chassis (-1) is tested as 255; any other number that does
    // not fit 8 bits names no chassis, whatever its low byte.
    if (chassis != kLocalChassis && (chassis < 0 || chassis > UINT8_MAX)) return 0;
    return pexa_range_check_uint8(nullptr, key::kMinChassis, key::kMaxChassis,
                                  static_cast<uint8_t>(chassis));
}

uint32_t get_chassis_max_pads_per_cc() {
    uint32_t cc_bays = u32(key::kMaxBaysPerCc);
    if (u32(key::kNumSlotsCon) == 0) return cc_bays;
    return std::max(u32(key::kMaxBaysPerConSlot), cc_bays);
}

int is_cc_consolidated(int slot) { return in_consolidated_range(slot) ? 1 : 0; }

}  // namespace orvex
