// Chassis identity: the own chassis number, the chassis of the global
// active RP, chassis roles and RP slots, all read from the property store
// at each call.
#include "chassis/chassis_identity.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "chassis/global_numbering.h"
#include "common/chassis_limits.h"
#include "common/errno_text.h"
#include "common/fru_names.h"
#include "common/limits.h"
#include "common/pexa_keys.h"
#include "common/trace.h"
#include "location/mastership.h"
#include "runtime/propdir_contexts.h"

namespace orvex {
namespace {

constexpr const char *kOwnChassisProperty = "my_chassis_number";
constexpr const char *kGlobalActiveRpProperty = "global-active-rp";
constexpr const char *kChassisRoleProperty = "chassis_role";
constexpr const char *kRpSlotProperty = "rp_slot";
constexpr const char *kMemberRole = "member";
constexpr const char *kControllerRole = "controller";
constexpr int kDecimal = 10;

bool location_usable(const orvex_loc_t *loc) { return loc != nullptr && loc != ORVEX_LOC_LOCAL; }

// Reads `property` of the object of `chassis` in the chassis store: EINVAL
// without a context or for a chassis number that fails validation.
int read_chassis_property(int chassis, const char *property, char *buf, size_t size) {
    const orvex_propdir_ctx_t ctx = chassis_context();
    char object[kStoreTextLen];
    if (ctx == 0 || !chassis_number_valid(chassis) || !chassis_object_name(chassis, object)) {
        if (buf != nullptr && size > 0) buf[0] = '\0';
        return EINVAL;
    }
    return read_store_text(ctx, object, property, buf, size);
}

// Steps shared by the role tests: EINVAL for a missing pointer, "no" for
// the local chassis (-1), which has no role object; both leave *answered
// set and the result final. Otherwise the result of reading the role
// into `role`.
int read_chassis_role(const orvex_loc_t *loc, int *flag, char (&role)[kStoreTextLen],
                      bool *answered) {
    role[0] = '\0';
    *answered = true;
    if (!location_usable(loc) || flag == nullptr) return EINVAL;
    if (loc->chassisnum == kLocalChassis) {
        *flag = 0;
        return 0;
    }
    *answered = false;
    return read_chassis_property(loc->chassisnum, kChassisRoleProperty, role, sizeof role);
}

// Signed decimal number at the start of the text, what follows it ignored;
// false for text that does not begin with one or whose number does not
// fit an int.
bool parse_signed_decimal(const char *text, int *value) {
    char *end = nullptr;
    errno = 0;
    const long parsed = strtol(text, &end, kDecimal);
    if (end == text || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
    *value = static_cast<int>(parsed);
    return true;
}

void trace_global_active_location(const orvex_loc_t &loc) {
    const char *name = fru_to_string(loc.fru);
    if (global_loc_valid(&loc)) {
        SVC_INFO("Resolved global active location %d/%s/%d/%d", loc.chassisnum, name, loc.slotnum,
                 loc.baynum);
    } else {
        SVC_ERROR("Resolved global active location %d/%s/%d/%d is invalid", loc.chassisnum, name,
                  loc.slotnum, loc.baynum);
    }
}

}  // namespace

int read_own_chassis_number(int16_t *number, char (&text)[kStoreTextLen]) {
    text[0] = '\0';
    const orvex_propdir_ctx_t ctx = chassis_context();
    if (ctx == 0) {
        SVC_ERROR("No chassis propdir context while resolving global location");
        return EINVAL;
    }
    const int err = read_store_text(ctx, kStoreRootObject, kOwnChassisProperty, text);
    if (err != 0 || text[0] == '\0') {
        SVC_INFO("Failed to get chassis number property (%d)", err);
        return EAGAIN;
    }
    *number = chassis_number_from_text(text);
    return 0;
}

int16_t my_chassis_number() {
    int16_t number = kLocalChassis;
    char text[kStoreTextLen];
    if (read_own_chassis_number(&number, text) != 0) return kLocalChassis;
    if (!chassis_number_valid(number)) {
        SVC_ERROR("Unable to resolve chassis ID from propdir value %s", text);
        return number;
    }
    SVC_INFO("Resolved location %d/%d/%s/%d/%d", 0, number, fru_to_string(ORVEX_FRU_NONE), kNoSlot,
             kNoBay);
    return number;
}

int16_t active_chassis_number() {
    orvex_loc_t loc{ORVEX_FRU_NONE, kNoSlot, kNoBay, kLocalChassis, 0};
    // Reports a missing global context itself; the read then fails.
    const orvex_propdir_ctx_t ctx = propdir_context();
    SVC_DEBUG("Resolving global active chassis %s from propdir", kGlobalActiveRpProperty);
    const int err = read_mastership_location(ctx, kGlobalActiveRpProperty, ORVEX_ROLE_ACTIVE, &loc);
    if (err == EAGAIN) return kLocalChassis;
    if (err == 0) trace_global_active_location(loc);
    return loc.chassisnum;
}

int is_location_on_member_chassis(const orvex_loc_t *loc, int *member) {
    bool answered = false;
    char role[kStoreTextLen];
    const int err = read_chassis_role(loc, member, role, &answered);
    if (answered) return err;
    SVC_DEBUG("Obtained chassis %d property[%s]: %s; status: (%s)", loc->chassisnum,
              kChassisRoleProperty, role, orvex_errno_text(err));
    if (err != 0) {
        SVC_ERROR("Failed to get role property for chassis %d, reason (%s)", loc->chassisnum,
                  orvex_errno_text(err));
        return err;
    }
    *member = strcmp(role, kMemberRole) == 0 ? 1 : 0;
    SVC_DEBUG("Is Member? %d. property[%s]: %s; status: (%s)", *member, kMemberRole, role,
              orvex_errno_text(0));
    return 0;
}

int is_location_on_controller_chassis(const orvex_loc_t *loc, int *controller) {
    bool answered = false;
    char role[kStoreTextLen];
    const int err = read_chassis_role(loc, controller, role, &answered);
    if (answered) return err;
    if (err != 0) {
        SVC_ERROR("Failed to get chassis role property (%d)", err);
        return err;
    }
    *controller = strcmp(role, kControllerRole) == 0 ? 1 : 0;
    return 0;
}

int location_get_chassis_property(const orvex_loc_t *loc, const char *property, char *buf,
                                  size_t buflen) {
    if (!location_usable(loc) || property == nullptr || buf == nullptr || buflen == 0) {
        return EINVAL;
    }
    return read_chassis_property(loc->chassisnum, property, buf, buflen);
}

int16_t global_chassis_get_rp_slot(int chassis) {
    char text[kStoreTextLen];
    if (read_chassis_property(chassis, kRpSlotProperty, text, sizeof text) != 0) return kNoSlot;
    const int count = static_cast<int>(attr::u8(key::kNumSlotsRp));
    int slot = kNoSlot;
    if (!parse_signed_decimal(text, &slot)) return kNoSlot;
    if (slot < 0) {
        SVC_ERROR("orvex chassis %d get rp slot %d below 0", chassis, slot);
        return kNoSlot;
    }
    if (slot >= count) {
        SVC_ERROR("orvex chassis %d get rp slot %d over max rp %d (1-base)", chassis, slot, count);
        return kNoSlot;
    }
    SVC_NOTICE("orvex chassis %d get rp slot %d", chassis, slot);
    return static_cast<int16_t>(slot);
}

}  // namespace orvex
