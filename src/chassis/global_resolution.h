// Global resolution: the active and standby units of a multi-chassis
// system, and the caller's own location completed with its chassis and
// cluster node. Single-chassis platforms fall back to the in-chassis
// resolution.
#pragma once

#include "orvex_svcs.h"

namespace orvex {

// Global active / standby unit of `fru`: 0, EINVAL (null or sentinel
// `loc`, a FRU type without the role, an invalid location), EAGAIN or the
// store's error.
int resolve_global_active(orvex_svcs_handle_t *handle, orvex_fru_t fru, orvex_loc_t *loc);
int resolve_global_standby(orvex_svcs_handle_t *handle, orvex_fru_t fru, orvex_loc_t *loc);
// Either of the two by `role`; EINVAL for another role.
int resolve_global_role(orvex_svcs_handle_t *handle, orvex_fru_t fru, orvex_role_t role,
                        orvex_loc_t *loc);
// The local location with the chassis of ORVEX_CHASSIS_NUM or the store.
int resolve_global_location(orvex_svcs_handle_t *handle, orvex_loc_t *loc);
// resolve_global_location with the cluster node of the store or
// BOOTFW_CLUSTER_NODE_ID.
int resolve_node_location(orvex_svcs_handle_t *handle, orvex_loc_t *loc);

}  // namespace orvex
