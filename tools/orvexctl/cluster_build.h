// The network of a cluster as its record describes it: made, changed on
// failover, and found again to be removed.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <set>
#include <string>
#include <vector>

#include "cluster_state.h"

namespace orvexctl {

// Makes every namespace, and in the fabric the bridges and each unit's
// links (their other ends in the unit's namespace).
void build_fabric(const ClusterState &state);
// Then brings every unit's links up with its addresses and routes, and
// puts the role addresses on their holders.
void wire_units(const ClusterState &state);

// Moves the role addresses from the holders in `before` to those in
// `state` (updated already).
void move_role_addresses(const ClusterState &state, const std::vector<RoleHolding> &before);

// The cluster's namespaces that exist: those of its record (when given)
// and any carrying its prefix, since an `up` may have stopped before its
// record listed them.
std::set<std::string> cluster_namespaces(const std::string &prefix, const ClusterState *state);

// Stops every process in them and removes them all; the number removed,
// and in *stopped the number of processes stopped.
size_t delete_cluster_namespaces(const std::string &prefix, const ClusterState *state,
                                 size_t *stopped);

// Host-order address of "10.129.1.0/16".
uint32_t cidr_host_order(const std::string &cidr);

}  // namespace orvexctl
