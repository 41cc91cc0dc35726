// Where the active and standby units of a FRU type sit in this chassis:
// stated by the launcher's environment, else read from the mastership
// properties of the property store under svc_mutex.
#include "location/resolve_active_standby.h"

#include <errno.h>

#include <array>

#include "common/env.h"
#include "common/errno_text.h"
#include "common/fru_names.h"
#include "common/limits.h"
#include "common/location_record.h"
#include "common/start_location.h"
#include "common/trace.h"
#include "location/mastership.h"
#include "location/platform_features.h"
#include "location/resolve_local.h"
#include "runtime/error_messages.h"
#include "runtime/lock.h"
#include "runtime/propdir_contexts.h"
#include "runtime/store_text.h"
#include "slots/slot_numbering.h"

namespace orvex {
namespace {

// What differs between the two roles in the environment path; the traces
// are the same texts with the role's word in them.
struct RoleEnv {
    const char *slot_env;
    const char *bay_env;
    const char *word;  // "active", "standby"
    const char *Word;  // "Active", "Standby"
};
constexpr RoleEnv kActiveEnv = {"ORVEX_SLOT_ACTIVE", "ORVEX_BAY_ACTIVE", "active", "Active"};
constexpr RoleEnv kStandbyEnv = {"ORVEX_SLOT_STANDBY", "ORVEX_BAY_STANDBY", "standby", "Standby"};

enum class Trace { kOn, kOff };

constexpr int16_t kPairSlot0 = 0;
constexpr int16_t kPairSlot1 = 1;

const char *fru_name(orvex_fru_t fru) { return fru_to_string(fru); }

unsigned for_trace(int16_t field) { return static_cast<unsigned>(field); }

bool cc_without_redundancy(orvex_fru_t fru) {
    if (fru != ORVEX_FRU_CC || platform_has_redundant_cc()) return false;
    SVC_DEBUG("platfrom doesn't support redundancy CC");
    return true;
}

enum class EnvLocation { kAbsent, kTaken, kInvalid };

// `value` of variable `name` into `field`; false (traced) for a number
// beyond 16 bits.
bool take_env_field(const char *name, const char *value, int16_t *field) {
    if (parse_field16(value, field)) return true;
    SVC_ERROR("Invalid value for environment variable %s: %s", name, value);
    return false;
}

// Both variables or neither: one alone leaves the answer to the store.
EnvLocation take_env_location(const RoleEnv &role, orvex_fru_t fru, orvex_loc_t *loc) {
    const char *slot = lookup_env(role.slot_env);
    const char *bay = lookup_env(role.bay_env);
    if (!slot || !bay) return EnvLocation::kAbsent;
    const char *name = fru_name(fru);
    SVC_DEBUG("Resolving %s %s slot from environment", role.word, name);
    if (!take_env_field(role.slot_env, slot, &loc->slotnum)) return EnvLocation::kInvalid;
    SVC_DEBUG("%s %s slot is %u", role.Word, name, for_trace(loc->slotnum));
    SVC_DEBUG("Resolving %s %s bay from environment", role.word, name);
    if (!take_env_field(role.bay_env, bay, &loc->baynum)) return EnvLocation::kInvalid;
    SVC_DEBUG("%s %s bay is %u", role.Word, name, for_trace(loc->baynum));
    return EnvLocation::kTaken;
}

// The FRU in *loc may differ from the one requested (CC and FC follow the
// RP's property).
int validate(orvex_fru_t requested, orvex_loc_t *loc, Trace trace) {
    if (!fru_slot_valid(loc->fru, loc->slotnum)) {
        if (trace == Trace::kOn)
            SVC_ERROR("slot %d is invalid for %s", loc->slotnum, fru_name(loc->fru));
        return EINVAL;
    }
    // A redundant CC pair follows the RPs: the active RP's slot names it.
    if (requested == ORVEX_FRU_CC && platform_has_redundant_cc()) {
        loc->baynum = kNoBay;
        loc->fru = ORVEX_FRU_CC;
        return 0;
    }
    if (!fru_bay_valid(loc->fru, loc->baynum)) {
        if (trace == Trace::kOn)
            SVC_ERROR("bay %d is invalid for %s", loc->baynum, fru_name(loc->fru));
        return EINVAL;
    }
    return 0;
}

// Runs with svc_mutex held. The store calls under it are bounded by the
// store's own timeout; nothing else here blocks.
int read_active(orvex_propdir_ctx_t ctx, orvex_fru_t fru, orvex_loc_t *loc) {
    std::array<char, kMastershipValueSize> object{};
    int rc = read_mastership(ctx, mastership_property(fru, Role::kActive), object.data());
    if (rc != 0) {
        SVC_ERROR("Failed to get active fru property (%d)", rc);
        return EAGAIN;
    }
    SVC_DEBUG("%s is active", object.data());
    rc = mastership_location(ctx, object.data(), loc);
    if (rc != 0) SVC_ERROR("Cannot convert object %s to a location (%d)", object.data(), rc);
    return rc;
}

int resolve_active_unit(orvex_propdir_ctx_t ctx, orvex_fru_t fru, orvex_loc_t *loc) {
    start_location(fru, loc);
    const EnvLocation env = take_env_location(kActiveEnv, fru, loc);
    if (env == EnvLocation::kInvalid) return EINVAL;
    if (env == EnvLocation::kAbsent) {
        SVC_DEBUG("Resolving active %s from propdir", fru_name(fru));
        SvcMutexLock lock;
        int rc = read_active(ctx, fru, loc);
        if (rc != 0) return rc;
    }
    return validate(fru, loc, Trace::kOn);
}

// How the standby is found: as the partner of the active unit, or from
// the standby property.
enum class StandbyWay { kActiveFpPartner, kActivePartner, kStandbyProperty };

StandbyWay choose_standby_way(orvex_fru_t fru, orvex_fru_t local) {
    // A chassis's one BP is its own standby: it has no partner slot.
    if (fru == ORVEX_FRU_BP) return StandbyWay::kStandbyProperty;
    if (fru == ORVEX_FRU_FP && local == ORVEX_FRU_FP) return StandbyWay::kActiveFpPartner;
    if ((local == ORVEX_FRU_CC && platform_has_redundant_cc()) ||
        (local == ORVEX_FRU_FP && platform_is_distributed_serdes_mgr()))
        return StandbyWay::kActivePartner;
    return StandbyWay::kStandbyProperty;
}

int read_object(orvex_propdir_ctx_t ctx, StandbyWay way, orvex_fru_t fru, char *object) {
    switch (way) {
        case StandbyWay::kActiveFpPartner: {
            int rc = read_mastership(ctx, mastership_property(ORVEX_FRU_FP, Role::kActive), object);
            if (rc != 0) SVC_ERROR("Failed get active FP fru property: %s", orvex_errno_text(rc));
            return rc;
        }
        case StandbyWay::kActivePartner: {
            int rc = read_mastership(ctx, mastership_property(fru, Role::kActive), object);
            if (rc != 0) SVC_ERROR("Failed get active fru property: %s", orvex_errno_text(rc));
            return rc;
        }
        case StandbyWay::kStandbyProperty: break;
    }
    int rc = read_mastership(ctx, mastership_property(fru, Role::kStandby), object);
    if (rc != 0) SVC_ERROR("Failed get standby fru property: %s", orvex_errno_text(rc));
    return rc;
}

// The pair of an active unit in slot 0 or 1 is the other slot; any other
// slot has no partner to name.
int take_partner(orvex_loc_t *loc) {
    if (loc->slotnum != kPairSlot0 && loc->slotnum != kPairSlot1) {
        SVC_ERROR("Active %s slot %d has no standby partner", fru_name(loc->fru), loc->slotnum);
        return EINVAL;
    }
    loc->slotnum = loc->slotnum == kPairSlot0 ? kPairSlot1 : kPairSlot0;
    // The partner must be a slot this chassis has, as a slot read from the
    // store must be.
    if (loc->slotnum > slot_relative_end(loc->fru)) {
        SVC_ERROR("Active %s has no partner slot %d on this chassis", fru_name(loc->fru),
                  loc->slotnum);
        return EINVAL;
    }
    return 0;
}

// Runs with svc_mutex held; store calls only, as read_active.
int read_standby(orvex_propdir_ctx_t ctx, StandbyWay way, orvex_fru_t fru, orvex_loc_t *loc) {
    std::array<char, kMastershipValueSize> object{};
    if (read_object(ctx, way, fru, object.data()) != 0) return EAGAIN;
    bool partner = way != StandbyWay::kStandbyProperty;
    SVC_DEBUG(partner ? "%s is active" : "%s is standby", object.data());
    int rc = mastership_location(ctx, object.data(), loc);
    if (rc != 0) {
        SVC_ERROR("Cannot convert object %s to a location: %s", object.data(),
                  orvex_errno_text(rc));
        return rc;
    }
    return partner ? take_partner(loc) : 0;
}

int resolve_standby_unit(orvex_svcs_handle_t *handle, orvex_propdir_ctx_t ctx, orvex_fru_t fru,
                         orvex_loc_t *loc) {
    start_location(fru, loc);
    const EnvLocation env = take_env_location(kStandbyEnv, fru, loc);
    if (env == EnvLocation::kInvalid) return EINVAL;
    if (env == EnvLocation::kAbsent) {
        SVC_DEBUG("Resolving standby %s from propdir", fru_name(fru));
        // Resolved before svc_mutex is taken: the local resolution may take
        // it, and the attribute reads of the choice need not wait under it.
        orvex_loc_t local;
        int rc = resolve_local(handle, &local);
        if (rc != 0) return rc;
        const StandbyWay way = choose_standby_way(fru, local.fru);
        SvcMutexLock lock;
        rc = read_standby(ctx, way, fru, loc);
        if (rc != 0) return rc;
    }
    return validate(fru, loc, Trace::kOff);
}

// The missing-redundant-CC refusal answers a question about the platform
// rather than failing to resolve: it raises nothing.
int resolve_unit(Role role, orvex_svcs_handle_t *handle, orvex_fru_t fru, orvex_loc_t *loc) {
    PLATFORM_ASSERT(fru_valid(fru));
    orvex_propdir_ctx_t ctx = propdir_context_to_use(handle);
    int rc = EINVAL;
    // The sentinel names no record to fill: refused like a missing one.
    if (loc && loc != ORVEX_LOC_LOCAL) {
        if (cc_without_redundancy(fru)) return EINVAL;
        rc = role == Role::kActive ? resolve_active_unit(ctx, fru, loc)
                                   : resolve_standby_unit(handle, ctx, fru, loc);
    }
    if (rc == 0) return 0;
    if (role == Role::kActive)
        orvex::em_services_NORESOLVE_ACTIVE(fru_to_string(fru));
    else
        orvex::em_services_NORESOLVE_STANDBY(fru_to_string(fru));
    return rc;
}

}  // namespace

int resolve_active(orvex_svcs_handle_t *handle, orvex_fru_t fru, orvex_loc_t *loc) {
    return resolve_unit(Role::kActive, handle, fru, loc);
}

int resolve_standby(orvex_svcs_handle_t *handle, orvex_fru_t fru, orvex_loc_t *loc) {
    return resolve_unit(Role::kStandby, handle, fru, loc);
}

int resolve_role(orvex_svcs_handle_t *handle, orvex_fru_t fru, orvex_role_t role,
                 orvex_loc_t *loc) {
    switch (role) {
        case ORVEX_ROLE_ACTIVE: return resolve_active(handle, fru, loc);
        case ORVEX_ROLE_STANDBY: return resolve_standby(handle, fru, loc);
        default: return EINVAL;
    }
}

}  // namespace orvex
