// Broadcast addresses of the slot subnets (A.0/A.1) and the role subnets
// (A.2/A.3).
#include "addr/broadcast_addr.h"

#include "addr/address_plan.h"

namespace orvex {
namespace {

uint32_t subnet_broadcast(uint32_t subnet) {
    return addr_to_network(
        addr_compose(addr_net_octet(), subnet, kBroadcastOctet, kBroadcastOctet));
}

}  // namespace

uint32_t get_slot_baddr(int primary) {
    return subnet_broadcast(primary ? kSlotSubnetPrimary : kSlotSubnetSecondary);
}

uint32_t get_role_baddr(int primary) {
    return subnet_broadcast(primary ? kRoleSubnetPrimary : kRoleSubnetSecondary);
}

}  // namespace orvex
