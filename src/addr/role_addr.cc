// Role addresses: A.2.0.H and A.3.0.H, H the host number of the active or
// standby member of a FRU type.
#include "addr/role_addr.h"

#include "addr/address_plan.h"
#include "common/errno_text.h"
#include "common/trace.h"
#include "location/platform_features.h"
#include "location/resolve_active_standby.h"

namespace orvex {
namespace {

// Host number offset by a slot; false after an error trace when it would
// leave the octet (and so alias a role or another slot).
bool slot_host(uint32_t base, int16_t slot, uint32_t *host) {
    if (slot < 0 || base + static_cast<uint32_t>(slot) > kOctetMax) {
        SVC_ERROR("Role host number of slot %d is outside the internal address plan", slot);
        return false;
    }
    *host = base + static_cast<uint32_t>(slot);
    return true;
}

const RoleHost *role_row(orvex_fru_t fru) {
    for (const RoleHost &row : kRoleHosts)
        if (row.fru == fru) return &row;
    return nullptr;
}

// `redundant_cc` is only consulted for a CC.
bool role_host(orvex_fru_t fru, int16_t slot, bool active, bool redundant_cc, uint32_t *host) {
    if (fru == ORVEX_FRU_CC && !redundant_cc) return slot_host(kRoleHostCcSlotBase, slot, host);
    if (fru == ORVEX_FRU_FC) return slot_host(kRoleHostFcSlotBase, slot, host);
    const RoleHost *row = role_row(fru);
    *host = row == nullptr ? 0 : (active ? row->active : row->standby);
    return true;
}

bool has_redundant_cc(orvex_fru_t fru) {
    return fru == ORVEX_FRU_CC && platform_has_redundant_cc() != 0;
}

uint32_t role_address(uint32_t subnet, orvex_fru_t fru, int16_t slot, bool active,
                      bool redundant_cc) {
    uint32_t host = 0;
    if (!role_host(fru, slot, active, redundant_cc, &host)) return 0;
    return addr_to_network(addr_compose(addr_net_octet(), subnet, 0, host));
}

// Whether `slot` holds the active unit of `fru`; an unresolvable active
// unit makes it the standby.
bool slot_is_active(orvex_fru_t fru, int16_t slot) {
    orvex_loc_t act = addr_empty_location();
    int rc = resolve_active(nullptr, fru, &act);
    if (rc != 0) {
        SVC_ERROR("Failed to resolve local active FRU: %s", orvex_errno_text(rc));
        return false;
    }
    return act.slotnum == slot;
}

}  // namespace

uint32_t get_role_addr(int primary, orvex_loc_t loc, int active) {
    uint32_t subnet = primary ? kRoleSubnetPrimary : kRoleSubnetSecondary;
    return role_address(subnet, loc.fru, loc.slotnum, active != 0, has_redundant_cc(loc.fru));
}

uint32_t get_pri_roleaddr(orvex_fru_t fru, int16_t slot) {
    bool redundant_cc = has_redundant_cc(fru);
    bool resolves =
        fru == ORVEX_FRU_RP || fru == ORVEX_FRU_FP || fru == ORVEX_FRU_FC || redundant_cc;
    bool active = resolves ? slot_is_active(fru, slot) : true;
    return role_address(kRoleSubnetPrimary, fru, slot, active, redundant_cc);
}

}  // namespace orvex
