// EOBC forms of the slot address and the dual-subnet switch.
#pragma once

#include <stdint.h>

#include "orvex_svcs.h"

namespace orvex {

// The local-chassis "EOBC_RP_SLOT_BASED_IP" boolean as read.
int platform_is_eobc_dual_subnets();
// Network-order EOBC address of `loc`: its chassis address when it names a
// chassis, the EOBC network for `subnet` 2 or more (as unsigned), else the
// slot on subnet 0 or 1. With redundant RPs on dual subnets the subnet
// follows the caller's RP (its own slot on an RP, else the active RP).
// `loc` may be null or ORVEX_LOC_LOCAL only for the network form (0 after
// an error trace otherwise).
uint32_t get_slot_addr_for_eobc_v2(int subnet, const orvex_loc_t *loc);
uint32_t get_slot_addr_for_eobc(int subnet, orvex_loc_t loc);

}  // namespace orvex
