// Octets of the address plan and the two slot forms that several
// operations share.
#include "addr/address_plan.h"

#include <arpa/inet.h>

#include "common/pexa_keys.h"
#include "common/trace.h"
#include "location/platform_features.h"

namespace orvex {

uint32_t addr_net_octet() {
    return env_is_orvex_dynamic_launch() ? kNetOctetDynamic : kNetOctetEobc;
}

// Builders here work in host order, so this conversion comes last and once. Zero stays zero, which
// lets their failure value pass through unchanged.
uint32_t addr_to_network(uint32_t host_addr) { return htonl(host_addr); }

bool addr_fru_octet(orvex_fru_t fru, uint32_t *octet) {
    if (fru >= ORVEX_FRU_COUNT) {
        SVC_ERROR("Invalid FRU %d", static_cast<int>(fru));
        return false;
    }
    *octet = fru + kFruOctetOffset;
    return true;
}

bool addr_slot_octet(int16_t slot, uint32_t *octet) {
    // Slot 256 would be ORed into the FRU octet: with FRU octet 1 it would read as slot 0 of the
    // same FRU.
    if (slot < 0 || slot > static_cast<int>(kOctetMax)) {
        SVC_ERROR("Slot %d is outside the internal address plan", slot);
        return false;
    }
    *octet = static_cast<uint32_t>(slot);
    return true;
}

bool addr_chassis_octet(int16_t chassis, uint32_t *octet) {
    // Chassis 3 gives 131 and 127 gives 255; 128 would give 256 and spill into the network octet,
    // turning 10 into 11.
    if (chassis < 0 || chassis > kPlanMaxChassis) {
        SVC_ERROR("Chassis %d is outside the internal address plan", chassis);
        return false;
    }
    *octet = kChassisSubnetBase + static_cast<uint32_t>(chassis);
    return true;
}

bool addr_fru_slot_in_plan(const orvex_loc_t &loc) {
    // One scratch variable serves both checks because only their verdicts matter. eobc_address
    // asks this first, so a location outside the plan is refused before any RP lookup.
    uint32_t octet = 0;
    return addr_fru_octet(loc.fru, &octet) && addr_slot_octet(loc.slotnum, &octet);
}

bool addr_chassis_form_usable(const orvex_loc_t &loc) {
    if (loc.chassisnum == kLocalChassis) return true;
    if (env_is_orvex_dynamic_launch() || platform_supports_multi_chassis()) return true;
    SVC_ERROR("Chassis %d given on a platform without multiple chassis", loc.chassisnum);
    return false;
}

uint32_t addr_chassis_slot(const orvex_loc_t &loc) {
    uint32_t b = 0;
    uint32_t c = 0;
    uint32_t d = 0;
    // Stops at the first octet that fails, so one bad location leaves one error trace.
    if (!addr_chassis_octet(loc.chassisnum, &b) || !addr_fru_octet(loc.fru, &c) ||
        !addr_slot_octet(loc.slotnum, &d))
        return 0;
    return addr_compose(addr_net_octet(), b, c, d);
}

uint32_t addr_local_slot(uint32_t subnet, const orvex_loc_t &loc) {
    uint32_t c = 0;
    uint32_t d = 0;
    if (!addr_fru_octet(loc.fru, &c) || !addr_slot_octet(loc.slotnum, &d)) return 0;
    // The mask confines subnet to its octet; subnet 1, FRU octet 1 and slot 0 give 10.1.1.0.
    return addr_compose(addr_net_octet(), subnet & kOctetMask, c, d);
}

bool addr_fc_bay_carries_subnet() { return attr::flag(key::kLocBayRpForFc); }

}  // namespace orvex
