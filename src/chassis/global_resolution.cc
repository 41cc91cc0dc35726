// Global resolution: the active and standby units of a multi-chassis
// system, and the caller's own location completed with its chassis and
// cluster node. Single-chassis platforms fall back to the in-chassis
// resolution.
#include "chassis/global_resolution.h"

#include <errno.h>
#include <string.h>

#include "chassis/chassis_identity.h"
#include "chassis/global_numbering.h"
#include "common/chassis_limits.h"
#include "common/env.h"
#include "common/errno_text.h"
#include "common/fru_names.h"
#include "common/limits.h"
#include "common/role_names.h"
#include "common/trace.h"
#include "location/mastership.h"
#include "location/platform_features.h"
#include "location/resolve_active_standby.h"
#include "location/resolve_local.h"
#include "runtime/propdir_contexts.h"

namespace orvex {
namespace {

constexpr const char *kChassisNumEnv = "ORVEX_CHASSIS_NUM";
// Compared exactly and before any number is parsed.
constexpr const char *kLocalChassisWord = "local";
constexpr const char *kNodeIdEnv = "BOOTFW_CLUSTER_NODE_ID";
constexpr const char *kClusterObject = "cluster_mgr";
constexpr const char *kNodeProperty = "node_num";

struct GlobalRoleProperty {
    orvex_fru_t fru;
    const char *active;   // nullptr: not resolvable
    const char *standby;  // nullptr: not resolvable
};

// CC and FC have no row, so on a multi-chassis platform asking for their global unit ends in
// EINVAL, as does asking for a standby BP.
constexpr GlobalRoleProperty kGlobalRoleProperties[] = {
    {ORVEX_FRU_RP, "global-active-rp", "global-standby-rp"},
    {ORVEX_FRU_FP, "global-active-fp", "global-standby-fp"},
    {ORVEX_FRU_BP, "active-bp", nullptr},
};

// Any role other than active selects the standby column, so the role has to be checked before this
// point. A missing row and an empty cell both come back as nullptr, and resolve_global treats them
// alike.
const char *global_property(orvex_fru_t fru, orvex_role_t role) {
    for (const GlobalRoleProperty &row : kGlobalRoleProperties) {
        if (row.fru == fru) return role == ORVEX_ROLE_ACTIVE ? row.active : row.standby;
    }
    return nullptr;
}

// Steps shared by both roles once the property is known: read, convert,
// complete. The traces name the role.
int resolve_from_mastership(orvex_svcs_handle_t *handle, orvex_fru_t fru, orvex_role_t role,
                            const char *property, orvex_loc_t *loc) {
    const char *name = fru_to_string(fru);
    if (role == ORVEX_ROLE_ACTIVE) {
        SVC_DEBUG("Resolving global active %s from propdir", name);
    } else {
        SVC_DEBUG("Resolving global standby %s from propdir", name);
    }
    const int err = read_mastership_location(propdir_context_to_use(handle), property, role, loc);
    if (err != 0) return err;
    // Mastership resolution reports no cluster node; only resolve_node_location looks one up.
    loc->nodenum = 0;
    // The active BP serves its own chassis, whatever the object says.
    if (fru == ORVEX_FRU_BP) loc->chassisnum = my_chassis_number();
    return 0;
}

void trace_unresolvable(orvex_fru_t fru, orvex_role_t role) {
    const char *name = fru_to_string(fru);
    if (role == ORVEX_ROLE_ACTIVE) {
        SVC_ERROR("Cannot resolve global active location for %s", name);
    } else {
        SVC_ERROR("Cannot resolve global standby location for %s", name);
    }
}

// The caller passes in the verdict, so tracing never decides whether a location is accepted.
void trace_resolved(const orvex_loc_t &loc, orvex_role_t role, bool valid) {
    const char *name = fru_to_string(loc.fru);
    if (role == ORVEX_ROLE_ACTIVE && valid) {
        SVC_INFO("Resolved global active location %d/%s/%d/%d", loc.chassisnum, name, loc.slotnum,
                 loc.baynum);
    } else if (role == ORVEX_ROLE_ACTIVE) {
        SVC_ERROR("Resolved global active location %d/%d/%s/%d/%d is invalid", loc.nodenum,
                  loc.chassisnum, name, loc.slotnum, loc.baynum);
    } else if (valid) {
        SVC_INFO("Resolved global standby location %d/%s/%d/%d", loc.chassisnum, name, loc.slotnum,
                 loc.baynum);
    } else {
        SVC_ERROR("Resolved standby active location %d/%s/%d/%d is invalid", loc.chassisnum, name,
                  loc.slotnum, loc.baynum);
    }
}

// Global active or standby unit of `fru`; `role` is active or standby.
int resolve_global(orvex_svcs_handle_t *handle, orvex_fru_t fru, orvex_role_t role,
                   orvex_loc_t *loc) {
    if (loc == nullptr || loc == ORVEX_LOC_LOCAL) return EINVAL;
    // The property table and the validity check below apply to multi-chassis platforms only. Here
    // the in-chassis result is returned as it is, so a FRU type without a row is not refused at
    // this point.
    if (!platform_supports_multi_chassis()) return resolve_role(handle, fru, role, loc);
    const char *property = global_property(fru, role);
    if (property == nullptr) {
        trace_unresolvable(fru, role);
        return EINVAL;
    }
    const int err = resolve_from_mastership(handle, fru, role, property, loc);
    if (err != 0) return err;
    // Checked after the BP's chassis number has been replaced, so the verdict covers the record
    // the caller receives. On EINVAL from this check *loc stays filled in; callers must go by the
    // return value.
    const bool valid = global_loc_valid(loc) != 0;
    trace_resolved(*loc, role, valid);
    return valid ? 0 : EINVAL;
}

// Chassis number from ORVEX_CHASSIS_NUM when set ("local" clears it).
void apply_chassis_env(orvex_loc_t *loc) {
    const char *value = lookup_env(kChassisNumEnv);
    if (value == nullptr) return;
    SVC_DEBUG("chassis id environment variable is %s", value);
    if (strcmp(value, kLocalChassisWord) == 0) {
        loc->chassisnum = kLocalChassis;
        return;
    }
    loc->chassisnum = chassis_number_from_text(value);
    if (!chassis_number_valid(loc->chassisnum)) {
        SVC_ERROR("Unable to resolve chassis ID from environment value %s", value);
    }
}

// Returns false for a missing context, object or property and for a failed read alike; each sends
// the caller on to the environment variable. Presence is tested first, so the read is tried only
// on a property that exists.
bool read_node_from_store(uint32_t *node) {
    const orvex_propdir_ctx_t ctx = chassis_context();
    if (ctx == 0 || propdir_object_present(ctx, kClusterObject) != 0) return false;
    if (propdir_property_present(ctx, kClusterObject, kNodeProperty) != 0) return false;
    SVC_DEBUG("Resolving global active chassis %s from propdir", kNodeProperty);
    return propdir_property_get_uint32(ctx, kClusterObject, kNodeProperty, node) == 0;
}

uint32_t node_from_env() {
    const char *value = lookup_env(kNodeIdEnv);
    // Node 0 therefore also stands for "no node configured", and callers cannot tell the two
    // apart.
    if (value == nullptr) return 0;
    SVC_DEBUG("Resolving node number %s from environment", value);
    return static_cast<uint32_t>(parse_unsigned_auto(value));
}

}  // namespace

int resolve_global_active(orvex_svcs_handle_t *handle, orvex_fru_t fru, orvex_loc_t *loc) {
    return resolve_global(handle, fru, ORVEX_ROLE_ACTIVE, loc);
}

int resolve_global_standby(orvex_svcs_handle_t *handle, orvex_fru_t fru, orvex_loc_t *loc) {
    return resolve_global(handle, fru, ORVEX_ROLE_STANDBY, loc);
}

int resolve_global_role(orvex_svcs_handle_t *handle, orvex_fru_t fru, orvex_role_t role,
                        orvex_loc_t *loc) {
    // Without this check an invalid role would be resolved as standby further down.
    if (!role_valid(role)) return EINVAL;
    return resolve_global(handle, fru, role, loc);
}

int resolve_global_location(orvex_svcs_handle_t *handle, orvex_loc_t *loc) {
    if (loc == nullptr || loc == ORVEX_LOC_LOCAL) {
        SVC_ERROR("Cannot resolve global location: invalid NULL location pointer.");
        return EINVAL;
    }
    // Has to come first: it fills the record whose chassis and node fields the later steps
    // replace.
    const int err = resolve_local(handle, loc);
    if (err != 0) {
        SVC_ERROR("Cannot resolve local FRU location: reason (%s)", orvex_errno_text(err));
        return err;
    }
    // On a single-chassis platform ORVEX_CHASSIS_NUM is not consulted at all.
    if (!platform_supports_multi_chassis()) return 0;
    apply_chassis_env(loc);
    loc->nodenum = 0;
    // The store is the last source. With ORVEX_CHASSIS_NUM set to 2 and 2 a valid chassis, the
    // function returns here without reading it; an unusable number falls through to the read
    // below.
    if (chassis_number_valid(loc->chassisnum)) return 0;
    int16_t number = kLocalChassis;
    char text[kStoreTextLen];
    const int read = read_own_chassis_number(&number, text);
    // EAGAIN means the number is not readable or still empty, EINVAL that there is no chassis
    // context. FRU, slot and bay are already filled in by then.
    if (read != 0) return read;
    loc->chassisnum = number;
    if (chassis_number_valid(number)) return 0;
    SVC_ERROR("Unable to resolve chassis ID from propdir value %s", text);
    return EINVAL;
}

int resolve_node_location(orvex_svcs_handle_t *handle, orvex_loc_t *loc) {
    // Also rejects a null or local loc, which keeps the write to loc->nodenum below valid.
    const int err = resolve_global_location(handle, loc);
    if (err != 0) {
        SVC_ERROR("Resolve node location failed");
        return err;
    }
    uint32_t node = 0;
    // The store takes precedence over BOOTFW_CLUSTER_NODE_ID. Finding no node in either place is
    // not an error: the call still returns 0, with node 0. The lookup also runs on single-chassis
    // platforms, since resolve_global_location succeeds early there.
    if (read_node_from_store(&node)) {
        SVC_INFO("Local Node ID = %u", node);
    } else {
        SVC_NOTICE("PROPDIR node property read failed");
        node = node_from_env();
    }
    loc->nodenum = static_cast<uint16_t>(node);
    SVC_INFO("Resolved node location %d/%d/%s/%d/%d", loc->nodenum, loc->chassisnum,
             fru_to_string(loc->fru), loc->slotnum, loc->baynum);
    return 0;
}

}  // namespace orvex
