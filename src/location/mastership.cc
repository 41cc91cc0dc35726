#include "location/mastership.h"

#include <errno.h>

#include <array>

#include "common/chassis_limits.h"
#include "common/limits.h"
#include "common/location_record.h"
#include "common/trace.h"
#include "location/platform_features.h"
#include "runtime/store_text.h"
#include "slots/slot_numbering.h"

namespace orvex {
namespace {

struct RoleProperties {
    const char *active;
    const char *standby;
};

// Indexed by FRU code. CC and FC follow the RP; a BP has no standby
// property of its own, so its standby is read from "active-bp" too.
constexpr std::array<RoleProperties, ORVEX_FRU_COUNT> kRoleProperties = {{
    {"active-rp", "standby-rp"},  // RP
    {"active-fp", "standby-fp"},  // FP
    {"active-rp", "standby-rp"},  // CC (with redundant CCs)
    {nullptr, nullptr},           // none
    {"active-rp", "standby-rp"},  // FC
    {"active-bp", "active-bp"},   // BP
}};
static_assert(ORVEX_FRU_RP == 0 && ORVEX_FRU_FP == 1 && ORVEX_FRU_CC == 2 && ORVEX_FRU_NONE == 3 &&
                  ORVEX_FRU_FC == 4 && ORVEX_FRU_BP == 5,
              "kRoleProperties is indexed by FRU code");

// RP, FP and BP slots are numbered from 0 up to this chassis's count; the
// slot rules of CC and FC already follow the chassis.
bool numbered_from_zero(orvex_fru_t fru) {
    return fru == ORVEX_FRU_RP || fru == ORVEX_FRU_FP || fru == ORVEX_FRU_BP;
}

// What the resolutions' slot and bay rules would pass although this
// chassis lacks it: a pair slot beyond its count of the type, or a chassis
// out of range. A slot the slot rule refuses is left to that rule, which
// reports it in its own words.
bool platform_has_unit(const orvex_loc_t &loc) {
    if (!fru_valid(loc.fru)) return false;
    if (numbered_from_zero(loc.fru) && fru_slot_valid(loc.fru, loc.slotnum) &&
        loc.slotnum > slot_relative_end(loc.fru))
        return false;
    return loc.chassisnum == kLocalChassis || chassis_number_valid(loc.chassisnum);
}

}  // namespace

const char *mastership_property(orvex_fru_t fru, Role role) {
    PLATFORM_ASSERT(fru < kRoleProperties.size() && kRoleProperties[fru].active != nullptr);
    const RoleProperties &p = kRoleProperties[fru];
    return role == Role::kActive ? p.active : p.standby;
}

int read_mastership(orvex_propdir_ctx_t ctx, const char *property, char *object) {
    object[0] = '\0';
    return propdir_property_get_string(ctx, kMastershipObject, property, object,
                                       kMastershipValueSize);
}

int mastership_location(orvex_propdir_ctx_t ctx, const char *object, orvex_loc_t *loc) {
    orvex_loc_t parsed = *loc;
    int rc = propdir_location_from_object(ctx, object, &parsed);
    if (rc != 0) return rc;
    if (!platform_has_unit(parsed)) return EINVAL;
    *loc = parsed;
    return 0;
}

int read_mastership_location(orvex_propdir_ctx_t ctx, const char *property, orvex_role_t role,
                             orvex_loc_t *loc) {
    const char *word = role == ORVEX_ROLE_ACTIVE ? "active" : "standby";
    std::array<char, kMastershipValueSize> object{};
    int rc = read_mastership(ctx, property, object.data());
    if (rc != 0 || object[0] == '\0') {
        SVC_INFO("Failed to get global %s fru property (%d)", word, rc);
        return EAGAIN;
    }
    SVC_DEBUG("%s is %s", object.data(), word);
    rc = propdir_location_from_object(ctx, object.data(), loc);
    if (rc != 0) SVC_ERROR("Cannot convert object %s to a location (%d)", object.data(), rc);
    return rc;
}

const char *resolve_active_rp_property() {
    return platform_supports_multi_chassis() ? "global-active-rp" : "active-rp";
}

const char *resolve_standby_rp_property() {
    return platform_supports_multi_chassis() ? "global-standby-rp" : "standby-rp";
}

}  // namespace orvex
