// Boolean platform features: each answers 0 or 1 from a flag of the
// attribute store, read at every call.
#pragma once

namespace orvex {

int platform_is_distributed_serdes_mgr();
int platform_is_centralized_model();
int platform_is_pairmesh_virtual_enabled();
int platform_is_fixed_rp_switch();
// Fixed-RP switch with a BP FRU.
int platform_is_fixed_rp_and_bp_fru_enabled();
int platform_has_bp_fru();
int is_quadsup_pmx_mode_supported();
int platform_is_virtual_switch();
int platform_has_fm_bp();
int is_remote_chassis_ha();
int platform_has_redundant_cc();
int platform_has_redundant_switch();
// 1 when the platform has a BP FRU and the calling FRU is it.
int is_local_fru_bp();
// 1 on stacking or remote-chassis-HA platforms, never under dynamic launch
// nor, where the platform says so, for a process on a CC.
int platform_supports_multi_chassis();

}  // namespace orvex
