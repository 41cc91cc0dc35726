// Cluster node addresses of the internal address plan.
#pragma once

#include <stdint.h>

#include "orvex_svcs.h"

namespace orvex {

// Host-order cluster node address of a location with a node number; 0
// after an error trace when it does not fit the plan. An unsupported node
// number is traced with a backtrace and still addressed.
uint32_t addr_cluster_node(const orvex_loc_t &loc);

}  // namespace orvex
