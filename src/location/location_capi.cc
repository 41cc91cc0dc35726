// The exported C functions of location/: each calls its C++ core in namespace
// orvex, which validates the arguments.
#include "location/board_texts.h"
#include "location/cc_active.h"
#include "location/mastership.h"
#include "location/platform_features.h"
#include "location/resolve_active_standby.h"
#include "location/resolve_bay.h"
#include "location/resolve_local.h"
#include "orvex_svcs.h"

extern "C" {

// ---- orvex_svcs/location.h ----
ORVEX_API uint8_t orvex_get_local_sup_slot(void) { return orvex::get_local_sup_slot(); }
// A variable of 7 characters needs a buflen of 8: with 7 the result is EINVAL and buf stays empty,
// while a CPLD text that long is cut to 6 characters and still gives 0.
ORVEX_API int orvex_board_subtype_str(char *buf, size_t buflen) {
    return orvex::board_subtype_str(buf, buflen);
}
ORVEX_API int orvex_board_vtype_str(char *buf, size_t buflen) {
    return orvex::board_vtype_str(buf, buflen);
}
// A result of 0 also covers an active RP that cannot be resolved, so it does not prove the CC is
// standby. For a redundant consolidated pair starting at slot 20, active RP slot 1 makes slot 21
// active, as 21 - 20 = 1.
ORVEX_API int orvex_is_cc_active(int slot) { return orvex::is_cc_active(slot); }
ORVEX_API const char *orvex_resolve_active_rp_property(void) {
    return orvex::resolve_active_rp_property();
}
ORVEX_API const char *orvex_resolve_standby_rp_property(void) {
    return orvex::resolve_standby_rp_property();
}
// An environment slot or bay is written to *loc before it is validated, so the record counts only
// when 0 is returned.
ORVEX_API int orvex_resolve_active(orvex_svcs_handle_t *handle, orvex_fru_t fru, orvex_loc_t *loc) {
    return orvex::resolve_active(handle, fru, loc);
}
// Where the standby is derived as the active unit's partner, active slot 0 gives 1 and 1 gives 0;
// slot 2 gives EINVAL.
ORVEX_API int orvex_resolve_standby(orvex_svcs_handle_t *handle, orvex_fru_t fru,
                                    orvex_loc_t *loc) {
    return orvex::resolve_standby(handle, fru, loc);
}
// A role other than active or standby gives EINVAL before the FRU code is asserted and without
// raising an error message.
ORVEX_API int orvex_resolve_role(orvex_svcs_handle_t *handle, orvex_fru_t fru, orvex_role_t role,
                                 orvex_loc_t *loc) {
    return orvex::resolve_role(handle, fru, role, loc);
}
ORVEX_API int orvex_resolve_bay(int32_t *bay) { return orvex::resolve_bay(bay); }
ORVEX_API int orvex_resolve_local(orvex_svcs_handle_t *handle, orvex_loc_t *loc) {
    return orvex::resolve_local(handle, loc);
}

// ---- orvex_svcs/traits.h ----
ORVEX_API int orvex_platform_is_distributed_serdes_mgr(void) {
    return orvex::platform_is_distributed_serdes_mgr();
}
ORVEX_API int orvex_platform_is_centralized_model(void) {
    return orvex::platform_is_centralized_model();
}
ORVEX_API int orvex_platform_is_pairmesh_virtual_enabled(void) {
    return orvex::platform_is_pairmesh_virtual_enabled();
}
ORVEX_API int orvex_platform_is_fixed_rp_switch(void) {
    return orvex::platform_is_fixed_rp_switch();
}
ORVEX_API int orvex_platform_is_fixed_rp_and_bp_fru_enabled(void) {
    return orvex::platform_is_fixed_rp_and_bp_fru_enabled();
}
ORVEX_API int orvex_platform_has_bp_fru(void) { return orvex::platform_has_bp_fru(); }
ORVEX_API int orvex_is_quadsup_pmx_mode_supported(void) {
    return orvex::is_quadsup_pmx_mode_supported();
}
ORVEX_API int orvex_platform_is_virtual_switch(void) { return orvex::platform_is_virtual_switch(); }
ORVEX_API int orvex_platform_has_fm_bp(void) { return orvex::platform_has_fm_bp(); }
ORVEX_API int orvex_is_remote_chassis_ha(void) { return orvex::is_remote_chassis_ha(); }
ORVEX_API int orvex_platform_has_redundant_cc(void) { return orvex::platform_has_redundant_cc(); }
ORVEX_API int orvex_platform_has_redundant_switch(void) {
    return orvex::platform_has_redundant_switch();
}
// The platform flag is tested first, so without a BP FRU no local resolution runs; a failed
// resolution also answers 0.
ORVEX_API int orvex_is_local_fru_bp(void) { return orvex::is_local_fru_bp(); }
ORVEX_API int orvex_platform_supports_multi_chassis(void) {
    return orvex::platform_supports_multi_chassis();
}

}  // extern "C"
