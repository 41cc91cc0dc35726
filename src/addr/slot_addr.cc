// Slot addresses: cluster node, given chassis, and the local-chassis forms
// of the centralized and distributed models.
#include "addr/slot_addr.h"

#include "addr/address_plan.h"
#include "addr/cluster_node_addr.h"
#include "common/errno_text.h"
#include "common/pexa_keys.h"
#include "common/trace.h"
#include "location/board_texts.h"
#include "location/platform_features.h"
#include "location/resolve_active_standby.h"

namespace orvex {
namespace {

// Slot of the active (or standby) RP. After a failed resolution the slot
// it left behind is used (-1 when it read nothing): the address is still
// formed, as the address plan's callers expect.
int16_t reference_rp_slot(bool active) {
    orvex_loc_t ref = addr_empty_location();
    if (active) {
        int rc = resolve_active(nullptr, ORVEX_FRU_RP, &ref);
        if (rc != 0) SVC_ERROR("Failed to resolve active FRU RP LOC: %s", orvex_errno_text(rc));
    } else {
        int rc = resolve_standby(nullptr, ORVEX_FRU_RP, &ref);
        if (rc != 0) SVC_ERROR("Failed to resolve standby FRU RP LOC: %s", orvex_errno_text(rc));
    }
    return ref.slotnum;
}

// Second octet R of the centralized model.
uint32_t centralized_subnet(const orvex_loc_t &loc, bool local) {
    if (local) return get_local_sup_slot();
    if (loc.fru == ORVEX_FRU_CC) {
        orvex_fru_t ref_fru = platform_has_redundant_cc() ? ORVEX_FRU_CC : ORVEX_FRU_RP;
        orvex_loc_t ref = addr_empty_location();
        int rc = resolve_active(nullptr, ref_fru, &ref);
        if (rc != 0) SVC_ERROR("Failed to resolve active FRU CC RP LOC: %s", orvex_errno_text(rc));
        return static_cast<uint32_t>(ref.slotnum) & kOctetMask;
    }
    return static_cast<uint32_t>(loc.slotnum) & kOctetMask;
}

// Reference value X of the distributed model.
uint32_t distributed_reference(int active, const orvex_loc_t &loc, bool local) {
    if (loc.fru == ORVEX_FRU_FC && addr_fc_bay_carries_subnet()) {
        if (local) {
            uint32_t sup = get_local_sup_slot();
            SVC_DEBUG("FC FRU, LOCAL addr, setting local sup slot %u as xval in ipaddr\n", sup);
            return sup;
        }
        uint32_t bay = static_cast<uint32_t>(loc.baynum) & kOctetMask;
        SVC_DEBUG("FC FRU, REMOTE  addr, setting orvex location baynum %u as xval in ipaddr\n",
                  bay);
        return bay;
    }
    return static_cast<uint16_t>(reference_rp_slot(active != 0));
}

uint32_t distributed_subnet(int active, const orvex_loc_t &loc, bool local) {
    uint32_t x = (distributed_reference(active, loc, local) & kOctetMask) != 0 ? 1 : 0;
    if (attr::flag(key::kLocalIpXvalVela)) return kVelaSubnetBase - x;
    return x;
}

uint32_t slot_address(int active, const orvex_loc_t &loc, bool local) {
    if (!local && loc.nodenum != 0) return addr_cluster_node(loc);
    // Whether the platform allows a chassis can change under the caller (a
    // CC process, a failed local resolution): no address, not an abort.
    if (loc.chassisnum != kLocalChassis)
        return addr_chassis_form_usable(loc) ? addr_chassis_slot(loc) : 0;
    // Validate before resolving anything: an address outside the plan is
    // refused whatever the reference unit.
    if (!addr_fru_slot_in_plan(loc)) return 0;
    uint32_t subnet = platform_is_centralized_model() ? centralized_subnet(loc, local)
                                                      : distributed_subnet(active, loc, local);
    return addr_local_slot(subnet, loc);
}

}  // namespace

uint32_t get_slot_addr(int active, orvex_loc_t loc, int local) {
    return addr_to_network(slot_address(active, loc, local != 0));
}

}  // namespace orvex
