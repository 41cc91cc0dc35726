// Reverse decoding of an internal address into a location. The forms are
// told apart by the second octet alone: 0/1 slot, 2/3 role, 128 and up
// chassis; centralized and node addresses do not read back.
#include "addr/fru_location.h"

#include <errno.h>

#include "addr/address_plan.h"
#include "common/pexa_keys.h"
#include "common/trace.h"
#include "location/resolve_active_standby.h"
#include "slots/slot_numbering.h"

namespace orvex {
namespace {

// FRU code of a third octet; false for an octet that names no FRU type
// (0 would otherwise give a code with all bits set).
bool fru_of_octet(uint32_t octet, orvex_fru_t *fru) {
    if (octet < kFruOctetOffset || octet - kFruOctetOffset >= ORVEX_FRU_COUNT) return false;
    *fru = octet - kFruOctetOffset;
    return true;
}

// FRU type and slot of the third and fourth octets into *loc (when given);
// false for a third octet that names no FRU type.
bool take_fru_slot(uint32_t c, uint32_t d, orvex_loc_t *loc) {
    orvex_fru_t fru = ORVEX_FRU_NONE;
    if (!fru_of_octet(c, &fru)) return false;
    if (loc != nullptr) {
        loc->fru = fru;
        loc->slotnum = static_cast<int16_t>(d);
    }
    return true;
}

int decode_chassis(uint32_t b, uint32_t c, uint32_t d, orvex_loc_t *loc) {
    if (!take_fru_slot(c, d, loc)) return EINVAL;
    if (loc != nullptr) loc->chassisnum = static_cast<int16_t>(b - kChassisSubnetBase);
    return 0;
}

// The bay step runs for a null record too: it traces that nothing is set.
int decode_slot(uint32_t b, uint32_t c, uint32_t d, orvex_loc_t *loc) {
    if (!take_fru_slot(c, d, loc)) return EINVAL;
    return loc_set_bay_for_fc(loc, b);
}

// Role host numbers resolve the unit that holds the role; the resolution's
// error is the answer. Other hosts are CC slots (100 + slot).
int decode_role(uint32_t host, orvex_loc_t *loc) {
    orvex_loc_t scratch = addr_empty_location();
    orvex_loc_t *target = loc != nullptr ? loc : &scratch;
    for (const RoleHost &row : kRoleHosts) {
        if (host == row.active) return resolve_role(nullptr, row.fru, ORVEX_ROLE_ACTIVE, target);
        if (host == row.standby) return resolve_role(nullptr, row.fru, ORVEX_ROLE_STANDBY, target);
    }
    // Below the CC base no role or slot is encoded.
    if (host < kRoleHostCcSlotBase) return EINVAL;
    // From the FC base on, the hosts of FCs (150 + slot) and of CC slots
    // 50 and beyond meet: a host is the FC's where the CC has no such slot
    // (no chassis has), else CC slot 52 would stand for FC 2.
    const auto cc_slot = static_cast<int>(host - kRoleHostCcSlotBase);
    if (host >= kRoleHostFcSlotBase && !fru_slot_valid(ORVEX_FRU_CC, cc_slot)) {
        target->fru = ORVEX_FRU_FC;
        target->slotnum = static_cast<int16_t>(host - kRoleHostFcSlotBase);
        return 0;
    }
    target->fru = ORVEX_FRU_CC;
    target->slotnum = static_cast<int16_t>(cc_slot);
    return 0;
}

int decode(uint32_t addr, orvex_loc_t *loc) {
    if (loc != nullptr) *loc = addr_empty_location();
    if (addr_octet(addr, kNetOctet) != addr_net_octet()) return EINVAL;
    const uint32_t b = addr_octet(addr, kSubnetOctet);
    const uint32_t c = addr_octet(addr, kFruOctet);
    const uint32_t d = addr_octet(addr, kHostOctet);
    const uint32_t node_base = pexa_get_uint8_local_chassis(key::kClusterAddrNodeBase, 0);
    // Without a node base there is no cluster plan: the second octet is a
    // slot, role or chassis subnet and carries no node number.
    if (node_base != 0 && b > node_base && loc != nullptr)
        loc->nodenum = static_cast<uint16_t>(b - node_base);
    if (b >= kChassisSubnetBase) return decode_chassis(b, c, d, loc);
    // Role addresses have a third octet of 0; anything else on these
    // subnets (a centralized slot address with reference slot 2 or 3) is
    // no role and must not read back as the unit that holds one.
    if (b == kRoleSubnetPrimary || b == kRoleSubnetSecondary)
        return c == 0 ? decode_role(d, loc) : EINVAL;
    if (b == kSlotSubnetPrimary || b == kSlotSubnetSecondary) return decode_slot(b, c, d, loc);
    return EINVAL;
}

}  // namespace

// The sentinel names no record: decoding into it is refused, and there is
// no bay of it to set.
int get_fru_location(uint32_t addr, orvex_loc_t *loc) {
    if (loc == ORVEX_LOC_LOCAL) return EINVAL;
    return decode(addr, loc);
}

int loc_set_bay_for_fc(orvex_loc_t *loc, unsigned int bay) {
    if (loc != nullptr && loc != ORVEX_LOC_LOCAL && addr_fc_bay_carries_subnet() &&
        loc->fru == ORVEX_FRU_FC) {
        SVC_NOTICE("Setting baynum to  %u for FC FRU", bay);
        loc->baynum = static_cast<int16_t>(static_cast<uint16_t>(bay));
        return 0;
    }
    SVC_DEBUG("Not updating baynum");
    return 0;
}

}  // namespace orvex
