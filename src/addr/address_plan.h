// The internal address plan of the control network, shared by the slot,
// role, EOBC and node forms and by the reverse decoding.
//
// Octets: A.B.C.D with A the network octet (10, or 127 under dynamic
// launch). B tells the forms apart: 0/1 slot subnets, 2/3 role subnets,
// 128 + chassis for chassis 0..127. Every form is built in host order
// from four octets already known to be 0..255, so nothing ever carries
// from one octet into the next.
#pragma once

#include <stdint.h>

#include "common/limits.h"
#include "orvex_svcs.h"

namespace orvex {

inline constexpr uint32_t kNetOctetEobc = 10;
inline constexpr uint32_t kNetOctetDynamic = 127;
inline constexpr uint32_t kOctetMax = 255;
inline constexpr uint32_t kOctetMask = 0xFF;

// Second octets.
inline constexpr uint32_t kSlotSubnetPrimary = 0;
inline constexpr uint32_t kSlotSubnetSecondary = 1;
inline constexpr uint32_t kRoleSubnetPrimary = 2;
inline constexpr uint32_t kRoleSubnetSecondary = 3;
inline constexpr uint32_t kChassisSubnetBase = 128;
// Chassis numbers the plan has room for: 128 + 127 is the last octet.
inline constexpr int kPlanMaxChassis = static_cast<int>(kOctetMax - kChassisSubnetBase);
inline constexpr uint32_t kVelaSubnetBase = kOctetMax;  // 255 - x

inline constexpr uint32_t kBroadcastOctet = kOctetMax;

// Role host numbers (fourth octet of A.2.0.H / A.3.0.H).
struct RoleHost {
    orvex_fru_t fru;
    uint32_t active;
    uint32_t standby;
};
// The CC row applies only with redundant CCs.
inline constexpr RoleHost kRoleHosts[] = {
    {ORVEX_FRU_RP, 1, 2}, {ORVEX_FRU_FP, 3, 4}, {ORVEX_FRU_CC, 5, 6}};
static_assert(sizeof(kRoleHosts) / sizeof(kRoleHosts[0]) == 3, "RP, FP and CC roles");
inline constexpr uint32_t kRoleHostCcSlotBase = 100;  // CC without redundant CCs
inline constexpr uint32_t kRoleHostFcSlotBase = 150;
static_assert(kRoleHostCcSlotBase > 6 && kRoleHostFcSlotBase > kRoleHostCcSlotBase,
              "slot-based host numbers stay clear of the role host numbers");

// FRU none, no slot, bay or chassis, node 0.
constexpr orvex_loc_t addr_empty_location() {
    return orvex_loc_t{ORVEX_FRU_NONE, kNoSlot, kNoBay, kLocalChassis, 0};
}

// Network octet of the calling process (dynamic launch query).
uint32_t addr_net_octet();

// Host-order address of four octets, each 0..255.
constexpr uint32_t addr_compose(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}
enum AddrOctet : int { kNetOctet, kSubnetOctet, kFruOctet, kHostOctet };
constexpr uint32_t addr_octet(uint32_t host_addr, AddrOctet which) {
    return (host_addr >> (8 * (kHostOctet - which))) & kOctetMask;
}
static_assert(addr_compose(10, 0, 1, 2) == 0x0A000102u, "first octet most significant");
static_assert(addr_octet(0x0A000102u, kNetOctet) == 10 && addr_octet(0x0A000102u, kHostOctet) == 2,
              "octets");

// The third octet is the FRU code plus one (RP 1 ... BP 6).
inline constexpr uint32_t kFruOctetOffset = 1;

// Network-order form of a host-order address (independent of the CPU's
// byte order and of the width of long).
uint32_t addr_to_network(uint32_t host_addr);

// Third octet of a FRU type (code + 1); false after an error trace for a
// code outside the FRU table.
bool addr_fru_octet(orvex_fru_t fru, uint32_t *octet);
// Fourth octet of a slot; false after an error trace for a slot outside
// 0..255 (which would alias another slot).
bool addr_slot_octet(int16_t slot, uint32_t *octet);
// Second octet of a chassis (128 + chassis); false after an error trace
// for a chassis outside 0..127.
bool addr_chassis_octet(int16_t chassis, uint32_t *octet);

// Explicit chassis numbers are for multi-chassis platforms and dynamic
// launch only: false after an error trace for a location that names a
// chassis elsewhere.
bool addr_chassis_form_usable(const orvex_loc_t &loc);

// Both octets above for the location's FRU type and slot.
bool addr_fru_slot_in_plan(const orvex_loc_t &loc);

// Host-order A.(128 + chassis).F.S of a location with a chassis number;
// 0 when the location is outside the plan.
uint32_t addr_chassis_slot(const orvex_loc_t &loc);
// Host-order A.subnet.F.S of a location on the local chassis; 0 when the
// location is outside the plan.
uint32_t addr_local_slot(uint32_t subnet, const orvex_loc_t &loc);

// The plain boolean that FC locations carry their reaching subnet in the
// bay number.
bool addr_fc_bay_carries_subnet();

}  // namespace orvex
