// Broadcast addresses of the slot and role subnets, in network order.
#pragma once

#include <stdint.h>

namespace orvex {

// A.0.255.255 for a non-zero `primary`, else A.1.255.255.
uint32_t get_slot_baddr(int primary);
// A.2.255.255 for a non-zero `primary`, else A.3.255.255.
uint32_t get_role_baddr(int primary);

}  // namespace orvex
