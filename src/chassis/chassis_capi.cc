// The exported C functions of chassis/: each calls its C++ core in namespace
// orvex, which validates the arguments.
#include "chassis/bp_launch_state.h"
#include "chassis/chassis_identity.h"
#include "chassis/global_predicates.h"
#include "chassis/global_resolution.h"
#include "chassis/ic_standby.h"
#include "chassis/standby_config.h"
#include "orvex_svcs.h"

extern "C" {

// ---- orvex_svcs/multichassis.h ----
ORVEX_API int orvex_platform_is_zepd_bp_enabled_by_config(void) {
    return orvex::platform_is_zepd_bp_enabled_by_config();
}
// The value arrives through the pointer and the return is only a status, so a caller has to see 0
// before it reads *launched.
ORVEX_API int orvex_platform_is_zepd_bp_launched(int *launched) {
    return orvex::platform_is_zepd_bp_launched(launched);
}
// Only an unreadable or empty store entry gives -1. A number that fails validation is traced and
// still returned, so a caller that indexes by chassis must validate the result itself.
ORVEX_API int16_t orvex_my_chassis_number(void) { return orvex::my_chassis_number(); }
// A global active location that turns out invalid is only traced; its chassis number is still
// returned.
ORVEX_API int16_t orvex_active_chassis_number(void) { return orvex::active_chassis_number(); }
// For chassis -1 this answers 0 in *member without touching the store. When the store read fails,
// *member is not written, so test the return value first.
ORVEX_API int orvex_is_location_on_member_chassis(const orvex_loc_t *loc, int *member) {
    return orvex::is_location_on_member_chassis(loc, member);
}
// The role text must equal "controller" exactly. A chassis with another role text answers 0 here,
// and may answer 0 to the member test too.
ORVEX_API int orvex_is_location_on_controller_chassis(const orvex_loc_t *loc, int *controller) {
    return orvex::is_location_on_controller_chassis(loc, controller);
}
// Unlike the role tests, this has no shortcut for chassis -1: the number goes straight to
// validation.
ORVEX_API int orvex_location_get_chassis_property(const orvex_loc_t *loc, const char *property,
                                                  char *buf, size_t buflen) {
    return orvex::location_get_chassis_property(loc, property, buf, buflen);
}
// Slots count from 0 although the limit is a count: with 2 RP slots, a recorded "1" is returned
// and "2" gives -1.
ORVEX_API int16_t orvex_global_chassis_get_rp_slot(int chassis) {
    return orvex::global_chassis_get_rp_slot(chassis);
}
// *err is read as well as written: a nonzero value on entry makes the call return 0 at once, so
// set it to 0 before each use. A returned 0 means "no match" only while *err is still 0.
ORVEX_API int orvex_fru_is_local(orvex_role_t global_role, int chassis, orvex_fru_t fru,
                                 orvex_role_t role, int slot, int *err) {
    return orvex::fru_is_local(global_role, chassis, fru, role, slot, err);
}
// The own chassis comes from the environment here, not from the store that orvex_my_chassis_number
// reads, so the two can disagree.
ORVEX_API int orvex_am_i_global_active(int *active) { return orvex::am_i_global_active(active); }
ORVEX_API int orvex_is_location_on_global_active_chassis(const orvex_loc_t *loc, int *on) {
    return orvex::is_location_on_global_active_chassis(loc, on);
}
// An active RP that cannot be resolved also gives 0, so 0 does not prove that the slot is not the
// active one.
ORVEX_API int orvex_is_switch_slot_global_active(int chassis, int slot) {
    return orvex::is_switch_slot_global_active(chassis, slot);
}
ORVEX_API int orvex_is_switch_slot_global_standby(int chassis, int slot) {
    return orvex::is_switch_slot_global_standby(chassis, slot);
}
ORVEX_API int orvex_resolve_global_active(orvex_svcs_handle_t *handle, orvex_fru_t fru,
                                          orvex_loc_t *loc) {
    return orvex::resolve_global_active(handle, fru, loc);
}
ORVEX_API int orvex_resolve_global_standby(orvex_svcs_handle_t *handle, orvex_fru_t fru,
                                           orvex_loc_t *loc) {
    return orvex::resolve_global_standby(handle, fru, loc);
}
ORVEX_API int orvex_resolve_global_role(orvex_svcs_handle_t *handle, orvex_fru_t fru,
                                        orvex_role_t role, orvex_loc_t *loc) {
    return orvex::resolve_global_role(handle, fru, role, loc);
}
ORVEX_API int orvex_resolve_global_location(orvex_svcs_handle_t *handle, orvex_loc_t *loc) {
    return orvex::resolve_global_location(handle, loc);
}
ORVEX_API int orvex_resolve_node_location(orvex_svcs_handle_t *handle, orvex_loc_t *loc) {
    return orvex::resolve_node_location(handle, loc);
}
ORVEX_API int orvex_is_slot_ics(unsigned int chassis, unsigned int slot) {
    return orvex::is_slot_ics(chassis, slot);
}
ORVEX_API int orvex_is_slot_ics_local(int slot) { return orvex::is_slot_ics_local(slot); }
ORVEX_API int orvex_is_ics_online(unsigned int chassis, unsigned int slot, char *state) {
    return orvex::is_ics_online(chassis, slot, state);
}
ORVEX_API void orvex_set_ics_post_skipped(int slot) { orvex::set_ics_post_skipped(slot); }
ORVEX_API int orvex_chassis_configured_for_standby_zep(void) {
    return orvex::chassis_configured_for_standby_zep();
}
ORVEX_API int orvex_chassis_configured_for_sw_standby_zep(void) {
    return orvex::chassis_configured_for_sw_standby_zep();
}

}  // extern "C"
