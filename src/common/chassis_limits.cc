// Platform limits: fixed combinations of attribute-store keys, read afresh
// at every call.
#include <stdint.h>

#include <algorithm>

#include "common/trace.h"
#include "common/consolidated_range.h"
#include "common/pexa_keys.h"

namespace orvex {

bool in_consolidated_range(int slot) {
    unsigned count = attr::u8(key::kNumSlotsCon);
    if (count == 0) return false;
    unsigned first = attr::u8(key::kMinSlotCon);
    if (slot < static_cast<int>(first)) return false;
    auto last = static_cast<uint8_t>(first + count - 1);
    return slot <= last;
}

}  // namespace orvex

using orvex::attr::u32;
using orvex::attr::u8;
namespace key = orvex::key;

extern "C" {

unsigned int orvex_chassis_max_rps_pf(void) { return u8(key::kMaxSlotsRpPf); }
unsigned int orvex_chassis_max_fps_pf(void) { return u8(key::kMaxSlotsFpPf); }
// The CC block also covers the numbers reserved below the first CC.
unsigned int orvex_chassis_max_ccs_pf(void) {
    return u8(key::kMaxSlotsCcPf) + u8(key::kMinSlotCcPf);
}
unsigned int orvex_chassis_max_fcs_pf(void) { return u8(key::kMaxSlotsFcPf); }
unsigned int orvex_chassis_max_bps_pf(void) { return u8(key::kMaxSlotsBp); }
unsigned int orvex_max_chassis_count_per_pf(void) { return u8(key::kMaxChassisCount); }

uint32_t orvex_chassis_max_pfus(void) { return u32(key::kNumSlotsPfu); }
uint32_t orvex_max_slots_per_pf(void) { return u32(key::kMaxSlotsPf); }
uint32_t orvex_chassis_max_ccs_real(void) {
    return u32(key::kNumSlotsCcLogical) + u32(key::kMinSlotCc);
}

// Only the low byte counts: the local chassis (-1) is tested as 255.
int orvex_chassis_number_valid(int chassis) {
    return pexa_range_check_uint8(nullptr, key::kMinChassis, key::kMaxChassis,
                                  static_cast<uint8_t>(chassis));
}

uint32_t orvex_get_chassis_max_pads_per_cc(void) {
    uint32_t cc_bays = u32(key::kMaxBaysPerCc);
    if (u32(key::kNumSlotsCon) == 0) return cc_bays;
    return std::max(u32(key::kMaxBaysPerConSlot), cc_bays);
}

int orvex_is_cc_consolidated(int slot) { return orvex::in_consolidated_range(slot) ? 1 : 0; }

}  // extern "C"
