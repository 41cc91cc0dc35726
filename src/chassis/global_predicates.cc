// Yes/no questions built on global resolution: is the calling FRU the one
// described, is its chassis or a given slot the global active one.
#include "chassis/global_predicates.h"

#include <errno.h>
#include <stdint.h>

#include "chassis/global_resolution.h"
#include "common/chassis_limits.h"
#include "common/env.h"
#include "common/location_record.h"
#include "common/role_names.h"
#include "common/trace.h"
#include "location/platform_features.h"
#include "location/resolve_active_standby.h"
#include "location/resolve_local.h"
#include "runtime/store_text.h"

namespace orvex {
namespace {

constexpr const char *kChassisNumEnv = "ORVEX_CHASSIS_NUM";

// Slots of all types one chassis reserves; a slot criterion at or above
// it matches any slot.
int reserved_slots_per_chassis() {
    return static_cast<int>(chassis_max_rps_pf() + chassis_max_fps_pf() + chassis_max_ccs_pf() +
                            chassis_max_fcs_pf() + chassis_max_bps_pf());
}

// Global active or standby RP without a handle; false (after an error
// trace) when it cannot be resolved.
bool global_rp(orvex_role_t role, orvex_loc_t *rp) {
    if (resolve_global_role(nullptr, ORVEX_FRU_RP, role, rp) == 0) return true;
    if (role == ORVEX_ROLE_ACTIVE) {
        SVC_ERROR("Cannot resolve active global RP");
    } else {
        SVC_ERROR("Cannot resolve standby global RP");
    }
    return false;
}

bool fits_field(int value) { return value >= INT16_MIN && value <= INT16_MAX; }

// Numbers beyond the 16-bit fields name no slot: cut, 65537 would pass for
// chassis 1.
int is_switch_slot_global(orvex_role_t role, int chassis, int slot) {
    orvex_loc_t rp{};
    if (!global_rp(role, &rp)) return 0;
    if (!fits_field(chassis) || !fits_field(slot)) return 0;
    return rp.chassisnum == chassis && rp.slotnum == slot ? 1 : 0;
}

// The criteria of orvex_fru_is_local after the local location is known;
// *err receives the error of a resolution it needs.
int matches_local(const orvex_loc_t &local, orvex_role_t global_role, int chassis, orvex_fru_t fru,
                  orvex_role_t role, int slot, int *err) {
    if (role_valid(global_role)) {
        orvex_loc_t global{};
        *err = resolve_global_role(nullptr, fru, global_role, &global);
        if (*err != 0 || global.chassisnum != local.chassisnum) return 0;
    }
    if (chassis != -1 && chassis != local.chassisnum) return 0;
    if (local.fru != fru) return 0;
    if (slot >= 0 && slot < reserved_slots_per_chassis() && slot != local.slotnum) return 0;
    if (!role_valid(role)) return 1;
    orvex_loc_t unit{};
    *err = resolve_role(nullptr, fru, role, &unit);
    if (*err != 0 || unit.fru != local.fru) return 0;
    return local.slotnum == unit.slotnum ? 1 : 0;
}

}  // namespace

int fru_is_local(orvex_role_t global_role, int chassis, orvex_fru_t fru, orvex_role_t role,
                 int slot, int *err) {
    int no_slot = 0;
    if (err == nullptr) err = &no_slot;
    // The error slot protocol: an error already there stops the call.
    if (*err != 0) return 0;
    if (!fru_valid(fru)) {
        *err = EINVAL;
        return 0;
    }
    orvex_loc_t local{};
    *err = resolve_local(nullptr, &local);
    if (*err != 0) return 0;
    // A local location without a chassis number (the CPLD's, or the
    // environment's without ORVEX_CHASSIS_LOCAL) is on the process's own
    // chassis: on a multi-chassis system its number is global resolution's,
    // as the global roles carry it; else the global active never matched.
    if (local.chassisnum < 0 && platform_supports_multi_chassis()) {
        orvex_loc_t global{};
        if (resolve_global_location(nullptr, &global) == 0) local.chassisnum = global.chassisnum;
    }
    return matches_local(local, global_role, chassis, fru, role, slot, err);
}

int am_i_global_active(int *active) {
    if (active == nullptr) return EINVAL;
    *active = 0;
    orvex_loc_t rp{};
    const int err = resolve_global_active(nullptr, ORVEX_FRU_RP, &rp);
    if (err != 0) {
        SVC_ERROR("Cannot resolve active global RP");
        return err;
    }
    SVC_DEBUG("global active chassis num: %d\n", rp.chassisnum);
    const char *value = lookup_env(kChassisNumEnv);
    if (value == nullptr) {
        SVC_ERROR("env ORVEX_CHASSIS_NUM not set");
        return ENOENT;
    }
    const auto local = static_cast<uint16_t>(chassis_number_from_text(value));
    SVC_DEBUG("Local chassis number is %u", static_cast<unsigned>(local));
    // Compared as numbers: a chassis of -1 is not the local chassis 65535.
    if (local == rp.chassisnum) {
        SVC_DEBUG("chassis %d is global active\n", rp.chassisnum);
        *active = 1;
    }
    return 0;
}

int is_location_on_global_active_chassis(const orvex_loc_t *loc, int *on) {
    if (loc == nullptr || loc == ORVEX_LOC_LOCAL || on == nullptr) return EINVAL;
    orvex_loc_t rp{};
    const int err = resolve_global_active(nullptr, ORVEX_FRU_RP, &rp);
    if (err != 0) {
        SVC_ERROR("Cannot resolve active global RP (%d)", err);
        return err;
    }
    *on = static_cast<uint16_t>(rp.chassisnum) == static_cast<uint16_t>(loc->chassisnum) ? 1 : 0;
    return 0;
}

int is_switch_slot_global_active(int chassis, int slot) {
    return is_switch_slot_global(ORVEX_ROLE_ACTIVE, chassis, slot);
}

int is_switch_slot_global_standby(int chassis, int slot) {
    return is_switch_slot_global(ORVEX_ROLE_STANDBY, chassis, slot);
}

}  // namespace orvex
