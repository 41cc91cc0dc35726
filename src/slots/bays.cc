// Bay counts per FRU type and per absolute slot, and the general bay bound.
#include <stdint.h>

#include <array>

#include "common/trace.h"
#include "common/consolidated_range.h"
#include "common/pexa_keys.h"

namespace {

// Bay-count key per FRU code; CC takes the consolidated range into account
// and none has no bays.
constexpr std::array<const char *, ORVEX_FRU_COUNT> kBayKeys = {
    orvex::key::kMaxBaysPerRp, orvex::key::kMaxBaysPerFp, nullptr,
    nullptr,                   orvex::key::kMaxBaysPerFc, orvex::key::kMaxBaysPerBp,
};
static_assert(ORVEX_FRU_RP == 0 && ORVEX_FRU_FP == 1 && ORVEX_FRU_FC == 4 && ORVEX_FRU_BP == 5,
              "kBayKeys is indexed by FRU code");

// Bay numbers run 0..15 whatever the FRU type.
constexpr unsigned kBayLimit = 16;

}  // namespace

extern "C" {

uint32_t orvex_chassis_fru_type_max_bays(orvex_fru_t fru) {
    if (fru == ORVEX_FRU_CC) return orvex_get_chassis_max_pads_per_cc();
    if (fru >= kBayKeys.size() || !kBayKeys[fru]) {
        SVC_ERROR("Unknown FRU type: %d", static_cast<int>(fru));
        return 0;
    }
    return orvex::attr::u32(kBayKeys[fru]);
}

uint32_t orvex_get_max_pads_per_slot(int slot) {
    if (orvex::in_consolidated_range(slot))
        return orvex::attr::u32(orvex::key::kMaxBaysPerConSlot);
    return orvex_chassis_fru_type_max_bays(orvex_fru_absolute(slot));
}

int orvex_bay_valid(int bay) { return static_cast<uint16_t>(bay) < kBayLimit ? 1 : 0; }

}  // extern "C"
