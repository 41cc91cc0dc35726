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

// Makes the fabric, the bridges, every unit with its links, addresses and
// routes, and puts the role addresses on their holders.
void build_network(const ClusterState &state);

// Moves the role addresses from the holders in `before` to those in
// `state` (updated already).
void move_role_addresses(const ClusterState &state, const std::vector<RoleHolding> &before);

// The cluster's namespaces that exist: those of its record (when given)
// and any carrying its prefix, since an `up` may have stopped before its
// record listed them.
std::set<std::string> cluster_namespaces(const std::string &prefix, const ClusterState *state);

// Removes them all; the number removed.
size_t delete_cluster_namespaces(const std::string &prefix, const ClusterState *state);

// Host-order address of "10.129.1.0/16".
uint32_t cidr_host_order(const std::string &cidr);

}  // namespace orvexctl
