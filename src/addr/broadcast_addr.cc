// Broadcast addresses of the slot subnets (A.0/A.1) and the role subnets
// (A.2/A.3).
#include "addr/address_plan.h"
#include "common/trace.h"

namespace {

uint32_t subnet_broadcast(uint32_t subnet) {
    return orvex::addr_to_network(orvex::addr_compose(orvex::addr_net_octet(), subnet,
                                                      orvex::kBroadcastOctet,
                                                      orvex::kBroadcastOctet));
}

}  // namespace

extern "C" {

ORVEX_API uint32_t orvex_get_slot_baddr(int primary) {
    return subnet_broadcast(primary ? orvex::kSlotSubnetPrimary : orvex::kSlotSubnetSecondary);
}

ORVEX_API uint32_t orvex_get_role_baddr(int primary) {
    return subnet_broadcast(primary ? orvex::kRoleSubnetPrimary : orvex::kRoleSubnetSecondary);
}

}  // extern "C"
