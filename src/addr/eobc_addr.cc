// EOBC forms of the slot address: a chassis address, the EOBC network, or
// the slot on one of the two slot subnets.
#include "addr/eobc_addr.h"

#include "addr/address_plan.h"
#include "common/errno_text.h"
#include "common/pexa_keys.h"
#include "common/trace.h"
#include "location/resolve_active_standby.h"
#include "location/resolve_local.h"

namespace orvex {
namespace {

constexpr uint32_t kNetworkSubnetLimit = 2;  // subnets from here on ask for the network
constexpr int16_t kRpSlotOnPrimarySubnet = 1;

// Whether a resolution on the way to the local RP succeeded; traced when
// it did not.
bool rp_resolved(int rc) {
    if (rc == 0) return true;
    SVC_ERROR("Unable to resolve local RP LOC Error: %s", orvex_errno_text(rc));
    return false;
}

// Slot of the active RP into *slot; false after an error trace, with the
// slot the failed resolution left in its record.
bool active_rp_slot(int16_t *slot) {
    orvex_loc_t active = addr_empty_location();
    const int rc = resolve_active(nullptr, ORVEX_FRU_RP, &active);
    *slot = active.slotnum;
    return rp_resolved(rc);
}

// Slot of the RP whose EOBC subnet the caller's addresses follow: on an RP
// its own slot, on any other FRU the active RP of its chassis. False after
// an error trace when it cannot be known; *slot is then what the failed
// resolution left (-1 when it read nothing), and the address is still
// formed from it, as every slot address is.
bool local_rp_slot(int16_t *slot) {
    orvex_loc_t local = addr_empty_location();
    const int rc = resolve_local(nullptr, &local);
    if (rc == 0 && local.fru != ORVEX_FRU_RP) return active_rp_slot(slot);
    *slot = local.slotnum;
    return rp_resolved(rc);
}

// Each RP of a dual-subnet chassis sits on the subnet opposite its slot;
// any slot but 0 counts as slot 1.
uint32_t dual_subnet_of_local_rp() {
    int16_t slot = kNoSlot;
    if (local_rp_slot(&slot) && slot != 0 && slot != kRpSlotOnPrimarySubnet)
        SVC_ERROR("Local RP slot %d is neither 0 nor 1: using the subnet of slot 1", slot);
    return slot == 0 ? kSlotSubnetSecondary : kSlotSubnetPrimary;
}

uint32_t eobc_subnet(int subnet) {
    const bool redundant_rps = pexa_get_boolean_local_chassis(key::kRedundantRps, 0) == 1;
    const bool dual_subnets = platform_is_eobc_dual_subnets() == 1;
    if (redundant_rps && dual_subnets) return dual_subnet_of_local_rp();
    return subnet != 0 ? kSlotSubnetSecondary : kSlotSubnetPrimary;
}

uint32_t eobc_address(int subnet, const orvex_loc_t *loc) {
    if (loc != nullptr && loc->chassisnum != kLocalChassis) return addr_chassis_slot(*loc);
    if (static_cast<unsigned>(subnet) >= kNetworkSubnetLimit)
        return addr_compose(addr_net_octet(), 0, 0, 0);
    if (loc == nullptr) {
        SVC_ERROR("orvex_get_slot_addr_for_eobc_v2: no location for subnet %d", subnet);
        return 0;
    }
    if (!addr_fru_slot_in_plan(*loc)) return 0;
    return addr_local_slot(eobc_subnet(subnet), *loc);
}

}  // namespace

int platform_is_eobc_dual_subnets() {
    return pexa_get_boolean_local_chassis(key::kEobcRpSlotBasedIp, 0);
}

uint32_t get_slot_addr_for_eobc_v2(int subnet, const orvex_loc_t *loc) {
    // The sentinel names no record here; read it as "no location" rather
    // than dereference it.
    if (loc == ORVEX_LOC_LOCAL) loc = nullptr;
    return addr_to_network(eobc_address(subnet, loc));
}

uint32_t get_slot_addr_for_eobc(int subnet, orvex_loc_t loc) {
    return get_slot_addr_for_eobc_v2(subnet, &loc);
}

}  // namespace orvex
