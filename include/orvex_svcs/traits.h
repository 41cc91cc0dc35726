/*
 * Platform traits: boolean features of the hardware model. Each answers 0
 * or 1 and reads the attribute store at every call.
 */
#ifndef ORVEX_SVCS_TRAITS_H
#define ORVEX_SVCS_TRAITS_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Feature predicates ---- */

ORVEX_API int orvex_platform_is_distributed_serdes_mgr(void);
ORVEX_API int orvex_platform_is_centralized_model(void);
ORVEX_API int orvex_platform_is_pairmesh_virtual_enabled(void);
ORVEX_API int orvex_platform_is_fixed_rp_switch(void);
/* Fixed-RP switch with a BP FRU. */
ORVEX_API int orvex_platform_is_fixed_rp_and_bp_fru_enabled(void);
ORVEX_API int orvex_platform_has_bp_fru(void);
ORVEX_API int orvex_is_quadsup_pmx_mode_supported(void);
ORVEX_API int orvex_platform_is_virtual_switch(void);
ORVEX_API int orvex_platform_has_fm_bp(void);
ORVEX_API int orvex_is_remote_chassis_ha(void);
ORVEX_API int orvex_platform_has_redundant_cc(void);
ORVEX_API int orvex_platform_has_redundant_switch(void);
/* 1 when the platform has a BP FRU and the calling FRU is it. */
ORVEX_API int orvex_is_local_fru_bp(void);
/* 1 on stacking or remote-chassis-HA platforms, never under dynamic launch
 * nor, where the platform says so, for a process on a CC. */
ORVEX_API int orvex_platform_supports_multi_chassis(void);

#ifdef __cplusplus
}
#endif

#endif
