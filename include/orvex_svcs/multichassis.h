/*
 * Multi-chassis systems: the global slot numbering across chassis, the
 * identity and roles of chassis, global resolution of the active and
 * standby units, the in-chassis standby state, interface names and
 * indices of BP-owned interfaces, and the launch state of the BP's
 * control process.
 *
 * Global slot numbers are signed 16-bit, -1 meaning no such slot. Every
 * figure is read afresh from the attribute store; nothing is cached.
 */
#ifndef ORVEX_SVCS_MULTICHASSIS_H
#define ORVEX_SVCS_MULTICHASSIS_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Global slot numbering ---- */

/* The attribute store's layout is checked at each call: when its blocks
 * would overlap or leave 16 bits, no number exists (an error trace; -1,
 * ORVEX_FRU_NONE, the empty location, a space of size 0). */

/* First and last global number of the block of `fru`; -1 for none (3)
 * and codes above 5. */
ORVEX_API int16_t orvex_global_slot_start(orvex_fru_t fru);
ORVEX_API int16_t orvex_global_slot_end(orvex_fru_t fru);
/* Size of the global space: one past its last number. */
ORVEX_API int16_t orvex_max_abs_slot_number(void);
/* Global number of a location, or -1 (also for a slot beyond its type's
 * count per chassis). `loc` must not be null. */
ORVEX_API int16_t orvex_global_location_to_absolute(const orvex_loc_t *loc);
/* FRU type whose range holds `g`; ORVEX_FRU_NONE when none does. */
ORVEX_API orvex_fru_t orvex_global_absolute_to_fru_type(int g);
/* Fills *loc (when non-null) with the location of global number `g`, or
 * the empty location when `g` belongs to no slot. */
ORVEX_API void orvex_global_absolute_to_location(int g, orvex_loc_t *loc);
/* First and last global number of `fru` on `chassis` (0xFFFF for none). */
ORVEX_API void orvex_get_virtual_slot_range(int16_t chassis, orvex_fru_t fru, uint16_t *first,
                                            uint16_t *last);
/* 1 when `vslot` lies within the range above, both ends included; 0 when
 * the range does not exist. */
ORVEX_API int orvex_is_vslot_in_range(int16_t chassis, orvex_fru_t fru, int vslot);
/* 1 when chassis, FRU type, slot and bay of *loc are all valid; 0 for
 * a null pointer. */
ORVEX_API int orvex_global_loc_valid(const orvex_loc_t *loc);
/* The 4-tuple schemes; never in force on the BP. */
ORVEX_API int orvex_is_4_tuple_scheme_enabled(void);
ORVEX_API int orvex_is_4_tuple_interface_name_scheme_enabled(void);

/* ---- Chassis identity ---- */

/* Local chassis number from the chassis store; -1 when unreadable. A
 * number that fails validation is returned after an error trace. */
ORVEX_API int16_t orvex_my_chassis_number(void);
/* Chassis of the global active RP from the global store; -1 when
 * unreadable. */
ORVEX_API int16_t orvex_active_chassis_number(void);
/* Store 1 or 0 in *member / *controller; 0 or an errno value. */
ORVEX_API int orvex_is_location_on_member_chassis(const orvex_loc_t *loc, int *member);
ORVEX_API int orvex_is_location_on_controller_chassis(const orvex_loc_t *loc, int *controller);
/* Reads `property` of the chassis of *loc into buf; 0, 22 or the store's
 * error (ENOSPC for a value that does not fit). */
ORVEX_API int orvex_location_get_chassis_property(const orvex_loc_t *loc, const char *property,
                                                  char *buf, size_t buflen);
/* RP slot that `chassis` reports, or -1. */
ORVEX_API int16_t orvex_global_chassis_get_rp_slot(int chassis);
/* 1 when the chassis runs a standby zepd (on a second RP, or in software
 * when ORVEX_DUAL_ZEP_REQUESTED is "1" on a single-RP chassis). */
ORVEX_API int orvex_chassis_configured_for_standby_zep(void);
ORVEX_API int orvex_chassis_configured_for_sw_standby_zep(void);

/* ---- Global resolution ---- */

ORVEX_API int orvex_resolve_global_active(orvex_svcs_handle_t *handle, orvex_fru_t fru,
                                          orvex_loc_t *loc);
ORVEX_API int orvex_resolve_global_standby(orvex_svcs_handle_t *handle, orvex_fru_t fru,
                                           orvex_loc_t *loc);
ORVEX_API int orvex_resolve_global_role(orvex_svcs_handle_t *handle, orvex_fru_t fru,
                                        orvex_role_t role, orvex_loc_t *loc);
/* The caller's own location with its chassis number. */
ORVEX_API int orvex_resolve_global_location(orvex_svcs_handle_t *handle, orvex_loc_t *loc);
/* The same with the cluster node number. */
ORVEX_API int orvex_resolve_node_location(orvex_svcs_handle_t *handle, orvex_loc_t *loc);
/* 1 when the calling FRU matches every criterion given; ORVEX_ROLE_NONE,
 * chassis -1 and a negative slot give none. *err (err may be null) must be
 * 0 on entry, else the call answers 0 at once; it receives the first error
 * met, EINVAL for an invalid `fru`. */
ORVEX_API int orvex_fru_is_local(orvex_role_t global_role, int chassis, orvex_fru_t fru,
                                 orvex_role_t role, int slot, int *err);
ORVEX_API int orvex_am_i_global_active(int *active);
ORVEX_API int orvex_is_location_on_global_active_chassis(const orvex_loc_t *loc, int *on);
/* 1 when the global active (standby) RP sits on `chassis` and `slot`;
 * numbers beyond 16 bits never match. */
ORVEX_API int orvex_is_switch_slot_global_active(int chassis, int slot);
ORVEX_API int orvex_is_switch_slot_global_standby(int chassis, int slot);

/* ---- In-chassis standby ---- */

/* Room `orvex_is_ics_online` needs in `state`: the longest known state
 * ("Not_Reachable") and its terminator. */
#define ORVEX_ICS_STATE_LEN 14

ORVEX_API int orvex_is_slot_ics(unsigned int chassis, unsigned int slot);
ORVEX_API int orvex_is_slot_ics_local(int slot);
/* 1 and the state word copied to `state` (ORVEX_ICS_STATE_LEN bytes) when
 * `slot` is the in-chassis standby of `chassis` in a known state. */
ORVEX_API int orvex_is_ics_online(unsigned int chassis, unsigned int slot, char *state);
/* Records in the store that the self test of `slot` was skipped. */
ORVEX_API void orvex_set_ics_post_skipped(int slot);

/* ---- Interface names and indices ---- */

/* Size of an interface-name buffer; the conversions refuse names that
 * would not fit it, terminator included. */
#define ORVEX_IF_NAME_LEN 64

ORVEX_API int orvex_if_idx_from_bp(uint64_t if_idx);
ORVEX_API int orvex_if_idx_from_rp(uint64_t if_idx);
ORVEX_API int orvex_rp_first_if_idx(void);
ORVEX_API int orvex_bp_first_if_idx(void);
/* Removes the chassis number: 1 when a name was written to `out`
 * (ORVEX_IF_NAME_LEN bytes, terminated), else 0. */
ORVEX_API int orvex_platform_convert_to_bp_owned_if_name(const char *ifname, char *out);
/* Inserts the local chassis number into the name of a BP-owned index:
 * 1 when a name was written to `out` (ORVEX_IF_NAME_LEN bytes,
 * terminated), else 0 (also when the chassis number is unknown). */
ORVEX_API int orvex_platform_modify_bp_owned_if_name(uint64_t if_idx, const char *ifname,
                                                     char *out);

/* ---- Launch state of the BP's zepd ---- */

ORVEX_API int orvex_platform_is_zepd_bp_enabled_by_config(void);
/* 0 with *launched set, 22 for a null pointer, 11 when not known yet. */
ORVEX_API int orvex_platform_is_zepd_bp_launched(int *launched);

#ifdef __cplusplus
}
#endif

#endif
