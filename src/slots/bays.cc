// Bay counts per FRU type and per absolute slot, and the general bay bound.
#include "slots/bays.h"

#include <stdint.h>

#include <array>

#include "common/chassis_limits.h"
#include "common/limits.h"
#include "common/pexa_keys.h"
#include "common/trace.h"
#include "slots/slot_numbering.h"

namespace orvex {
namespace {

// Bay-count key per FRU code; CC takes the consolidated range into account
// and none has no bays.
constexpr std::array<const char *, ORVEX_FRU_COUNT> kBayKeys = {
    key::kMaxBaysPerRp, key::kMaxBaysPerFp, nullptr, nullptr,
    key::kMaxBaysPerFc, key::kMaxBaysPerBp,
};
static_assert(ORVEX_FRU_RP == 0 && ORVEX_FRU_FP == 1 && ORVEX_FRU_FC == 4 && ORVEX_FRU_BP == 5,
              "kBayKeys is indexed by FRU code");

}  // namespace

uint32_t chassis_fru_type_max_bays(orvex_fru_t fru) {
    if (fru == ORVEX_FRU_CC) return get_chassis_max_pads_per_cc();
    if (fru >= kBayKeys.size() || !kBayKeys[fru]) {
        SVC_ERROR("Unknown FRU type: %d", static_cast<int>(fru));
        return 0;
    }
    return attr::u32(kBayKeys[fru]);
}

uint32_t get_max_pads_per_slot(int slot) {
    if (in_consolidated_range(slot)) return attr::u32(key::kMaxBaysPerConSlot);
    return chassis_fru_type_max_bays(fru_absolute(slot));
}

int bay_valid(int bay) { return static_cast<uint16_t>(bay) < kBayCount ? 1 : 0; }

}  // namespace orvex
