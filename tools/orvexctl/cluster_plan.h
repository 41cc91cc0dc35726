// What a cluster is made of, as the library answers it: one unit per slot
// of every FRU type on every chassis, the addresses each unit holds, and
// the units that hold the role addresses. The tool computes none of these
// itself.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "cluster_state.h"
#include "sim_env.h"

namespace orvexctl {

// Namespace that holds the bridges of a cluster.
std::string fabric_namespace(const std::string &prefix);
// Whether `ns` is a name the tool gives a namespace of cluster `prefix`:
// its fabric or a unit ("ovx-rp0", "ovx-c2fp1"), never another name that
// merely begins with the prefix.
bool is_cluster_namespace_name(const std::string &prefix, const std::string &ns);
// Bridge of EOBC subnet `subnet` (there are eobc_subnet_count()).
std::string bridge_name(const std::string &prefix, int subnet);
// Interface of a unit on EOBC subnet `subnet`, inside its namespace.
std::string unit_interface(int subnet);
// The fabric's end of that unit's link.
std::string fabric_end_name(const std::string &prefix, const ClusterUnit &unit, int subnet);
// "2/cc/0", "rp/1": the unit in the store's object form, which names a
// unit without the ambiguity of a carrier card's text ("1:0").
std::string unit_object_name(const orvex_loc_t &loc);
// 2 on platforms with dual EOBC subnets, else 1.
int eobc_subnet_count();

// Makes this process run against the cluster's copy of its system (its
// sysroot, env file, property store server and, on a multi-chassis
// system, the store of its first chassis), overriding what the
// environment held. Call before the first library call.
void enter_cluster_environment(const ClusterState &state);

// The environment of a process on `unit`: the cluster's system plus the
// variables that resolve it as that unit.
std::vector<EnvVar> unit_environment(const ClusterState &state, const ClusterUnit &unit);

// The chassis numbers of the system, or just -1 on a single chassis.
std::vector<int16_t> cluster_chassis_numbers();

// Every unit of the system with its namespace and slot addresses.
std::vector<ClusterUnit> plan_units(const ClusterState &state);

// The role addresses of the plan and the units that the property store
// names as their holders now (global roles on multi-chassis systems).
std::vector<RoleHolding> resolve_roles(const ClusterState &state);

}  // namespace orvexctl
