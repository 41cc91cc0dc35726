/*
 * Location resolution within one chassis: the calling FRU, the board's
 * CPLD texts, and the active and standby units of a FRU type.
 */
#ifndef ORVEX_SVCS_LOCATION_H
#define ORVEX_SVCS_LOCATION_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The calling FRU ---- */

/* Fills *loc with the calling FRU: from the handle's saved location, else
 * from ORVEX_FRU_LOCAL/ORVEX_SLOT_LOCAL (with ORVEX_BAY_LOCAL and
 * ORVEX_CHASSIS_LOCAL), else from the CPLD attribute files (read first,
 * then published with svc_mutex held). handle may be NULL. 0 or an errno
 * value (EINVAL for a slot, bay or chassis number beyond 16 bits); every
 * failure raises NORESOLVE_LOCAL. */
ORVEX_API int orvex_resolve_local(orvex_svcs_handle_t *handle, orvex_loc_t *loc);

/* Low 8 bits of the CPLD slot number; 0 when it cannot be read. */
ORVEX_API uint8_t orvex_get_local_sup_slot(void);

/* Board subtype text: BOARD_SUBTYPE, else the CPLD "board_subtype". buf is
 * emptied first; EINVAL when the variable does not fit buflen. */
ORVEX_API int orvex_board_subtype_str(char *buf, size_t buflen);

/* Board variant text: BOARD_VTYPE, else the CPLD "board_vtype". buf is
 * emptied first; ENOMEM when the variable does not fit buflen. */
ORVEX_API int orvex_board_vtype_str(char *buf, size_t buflen);

/* ---- Active and standby units ---- */

/* Location of the active unit of `fru` (RP, FP, CC, FC or BP): from
 * ORVEX_SLOT_ACTIVE/ORVEX_BAY_ACTIVE, else from the "mastership" object of
 * the property store (svc_mutex held). 0, EAGAIN when the store cannot be
 * read, EINVAL for invalid data, or the store's conversion error. Another
 * FRU code is outside the contract: the platform's assertion routine
 * stops the process (here and in the two calls below). */
ORVEX_API int orvex_resolve_active(orvex_svcs_handle_t *handle, orvex_fru_t fru, orvex_loc_t *loc);

/* Location of the standby unit of `fru`; results as orvex_resolve_active.
 * Uses ORVEX_SLOT_STANDBY/ORVEX_BAY_STANDBY, else the store: on FP, CC
 * with redundant CCs, or FP with a distributed serdes manager the standby
 * is the partner (slot 0 <-> 1) of the active unit, EINVAL when the
 * chassis lacks that slot. A chassis's one BP is its own standby. */
ORVEX_API int orvex_resolve_standby(orvex_svcs_handle_t *handle, orvex_fru_t fru, orvex_loc_t *loc);

/* Role 0: orvex_resolve_active; role 1: orvex_resolve_standby; else EINVAL. */
ORVEX_API int orvex_resolve_role(orvex_svcs_handle_t *handle, orvex_fru_t fru, orvex_role_t role,
                                 orvex_loc_t *loc);

/* Mastership property names of the active and standby RP
 * ("global-active-rp"/"global-standby-rp" on multi-chassis platforms). */
ORVEX_API const char *orvex_resolve_active_rp_property(void);
ORVEX_API const char *orvex_resolve_standby_rp_property(void);

/* 1 when the CC in `slot` (or, with centralized forwarding, this board) is
 * the active one, else 0. */
ORVEX_API int orvex_is_cc_active(int slot);

/* Stores the local bay (ORVEX_BAY_LOCAL) in *bay and returns the
 * bay-is-global flag (SR_BAY_IS_GLOBAL). Both are read once per process;
 * a missing variable or a negative bay ends the process. */
ORVEX_API int orvex_resolve_bay(int32_t *bay);

#ifdef __cplusplus
}
#endif

#endif
