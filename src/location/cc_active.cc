// Whether a CC is the active one of its pair.
#include "location/cc_active.h"

#include "common/chassis_limits.h"
#include "common/pexa_keys.h"
#include "common/trace.h"
#include "location/board_texts.h"
#include "location/platform_features.h"
#include "location/resolve_active_standby.h"

namespace orvex {
namespace {

// The active RP's slot, or false when it cannot be resolved.
bool active_rp_slot(int16_t *slot) {
    orvex_loc_t rp;
    if (resolve_active(nullptr, ORVEX_FRU_RP, &rp) != 0) return false;
    *slot = rp.slotnum;
    return true;
}

// With centralized forwarding the CC function lives on the supervisor:
// this board is active when it is the active RP.
int supervisor_is_active() {
    unsigned sup = get_local_sup_slot();
    int16_t rp_slot;
    if (!active_rp_slot(&rp_slot)) return 0;
    SVC_DEBUG("supslot %d rploc.slot %d", static_cast<int>(sup), static_cast<int>(rp_slot));
    return static_cast<int>(sup) == rp_slot ? 1 : 0;
}

}  // namespace

// Without redundancy, and outside the consolidated range, every CC is
// active; inside it, the CC pair follows the active RP.
int is_cc_active(int slot) {
    if (platform_is_centralized_model()) return supervisor_is_active();
    if (!platform_has_redundant_cc()) return 1;
    if (attr::u8(key::kNumSlotsCon) != 0 && !is_cc_consolidated(slot)) return 1;
    int16_t rp_slot;
    if (!active_rp_slot(&rp_slot)) return 0;
    // Unsigned, so that no slot argument can overflow the difference.
    auto offset = static_cast<uint16_t>(static_cast<unsigned>(slot) - attr::u8(key::kMinSlotCon));
    return static_cast<uint16_t>(rp_slot) == offset ? 1 : 0;
}

}  // namespace orvex
