// EOBC forms of the slot address: a chassis address, the EOBC network, or
// the slot on one of the two slot subnets.
#include "addr/address_plan.h"
#include "common/trace.h"
#include "common/errno_text.h"

namespace orvex {
namespace {

constexpr uint32_t kNetworkSubnetLimit = 2;  // subnets from here on ask for the network

// Subnet of a chassis with redundant RPs and dual EOBC subnets: the one
// opposite the local RP's slot. False when the local RP cannot be placed.
bool dual_subnet_of_local_rp(uint32_t *subnet) {
    orvex_loc_t rp_loc = addr_empty_location();
    int rc = orvex_resolve_local(nullptr, &rp_loc);
    if (rc != 0) {
        // No local slot means no subnet; answering "no address" beats
        // stopping the process on a transient resolution failure.
        SVC_ERROR("Unable to resolve local RP LOC Error: %s", orvex_errno_text(rc));
        return false;
    }
    PLATFORM_ASSERT((rp_loc.slotnum == 0) || (rp_loc.slotnum == 1));
    *subnet = rp_loc.slotnum == 0 ? kSlotSubnetSecondary : kSlotSubnetPrimary;
    return true;
}

bool eobc_subnet(int subnet, uint32_t *out) {
    bool redundant_rps = pexa_get_boolean_local_chassis(key::kRedundantRps, 0) == 1;
    bool dual_subnets = orvex_platform_is_eobc_dual_subnets() == 1;
    if (redundant_rps && dual_subnets) return dual_subnet_of_local_rp(out);
    *out = subnet != 0 ? kSlotSubnetSecondary : kSlotSubnetPrimary;
    return true;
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
    uint32_t n = 0;
    if (!eobc_subnet(subnet, &n)) return 0;
    return addr_local_slot(n, *loc);
}

}  // namespace
}  // namespace orvex

extern "C" {

ORVEX_API int orvex_platform_is_eobc_dual_subnets(void) {
    return pexa_get_boolean_local_chassis(orvex::key::kEobcRpSlotBasedIp, 0);
}

ORVEX_API uint32_t orvex_get_slot_addr_for_eobc_v2(int subnet, const orvex_loc_t *loc) {
    // The sentinel names no record here; read it as "no location" rather
    // than dereference it.
    if (loc == ORVEX_LOC_LOCAL) loc = nullptr;
    return orvex::addr_to_network(orvex::eobc_address(subnet, loc));
}

ORVEX_API uint32_t orvex_get_slot_addr_for_eobc(int subnet, orvex_loc_t loc) {
    orvex_loc_t copy = loc;
    return orvex_get_slot_addr_for_eobc_v2(subnet, &copy);
}

}  // extern "C"
