// The exported C functions of common/: each calls its C++ core in namespace
// orvex, which validates the arguments.
#include "common/chassis_limits.h"
#include "common/fru_names.h"
#include "common/ipct_names.h"
#include "common/location_record.h"
#include "common/location_sort.h"
#include "common/proct_table.h"
#include "common/role_names.h"
#include "common/trace.h"
#include "orvex_svcs.h"

extern "C" {

// ---- orvex_svcs/names.h ----
ORVEX_API const char *orvex_fru_to_enumstring(orvex_fru_t fru, int *err) {
    return orvex::fru_to_enumstring(fru, err);
}
ORVEX_API const char *orvex_fru_to_shortstring(orvex_fru_t fru, int *err) {
    return orvex::fru_to_shortstring(fru, err);
}
ORVEX_API const char *orvex_fru_to_longstring(orvex_fru_t fru, int *err) {
    return orvex::fru_to_longstring(fru, err);
}
ORVEX_API const char *orvex_fru_to_abbrupperstring(orvex_fru_t fru, int *err) {
    return orvex::fru_to_abbrupperstring(fru, err);
}
ORVEX_API const char *orvex_fru_to_abbrccstring(orvex_fru_t fru, int *err) {
    return orvex::fru_to_abbrccstring(fru, err);
}
ORVEX_API const char *orvex_fru_to_string(orvex_fru_t fru) { return orvex::fru_to_string(fru); }
ORVEX_API orvex_fru_t orvex_enumstring_to_fru(const char *text, int *err) {
    return orvex::enumstring_to_fru(text, err);
}
ORVEX_API orvex_fru_t orvex_shortstring_to_fru(const char *text, int *err) {
    return orvex::shortstring_to_fru(text, err);
}
ORVEX_API orvex_fru_t orvex_longstring_to_fru(const char *text, int *err) {
    return orvex::longstring_to_fru(text, err);
}
ORVEX_API orvex_fru_t orvex_string_to_fru(const char *text) { return orvex::string_to_fru(text); }
ORVEX_API int orvex_ipct_valid(orvex_ipct_t ipct) { return orvex::ipct_valid(ipct); }
ORVEX_API const char *orvex_ipct_to_str(orvex_ipct_t ipct) { return orvex::ipct_to_str(ipct); }
ORVEX_API const char *orvex_ipct_to_shortstring(orvex_ipct_t ipct) {
    return orvex::ipct_to_shortstring(ipct);
}
ORVEX_API orvex_ipct_t orvex_string_to_ipct(const char *text, int *err) {
    return orvex::string_to_ipct(text, err);
}
ORVEX_API int orvex_ipct_is_oipc(orvex_ipct_t ipct) { return orvex::ipct_is_oipc(ipct); }
ORVEX_API orvex_proct_t orvex_owner_string_to_proct(const char *text, int *err) {
    return orvex::owner_string_to_proct(text, err);
}
ORVEX_API int orvex_role_valid(orvex_role_t role) { return orvex::role_valid(role); }
ORVEX_API const char *orvex_role_to_string(orvex_role_t role, int *err) {
    return orvex::role_to_string(role, err);
}
ORVEX_API orvex_role_t orvex_string_to_role(const char *text, int *err) {
    return orvex::string_to_role(text, err);
}

// ---- orvex_svcs/runtime.h ----
ORVEX_API void orvex_loc_copy(orvex_loc_t *dst, const orvex_loc_t *src) {
    orvex::loc_copy(dst, src);
}
ORVEX_API int orvex_loc_equal(const orvex_loc_t *a, const orvex_loc_t *b) {
    return orvex::loc_equal(a, b);
}
ORVEX_API int orvex_fru_valid(orvex_fru_t fru) { return orvex::fru_valid(fru); }
ORVEX_API void services_trace_init(void) { orvex::services_trace_init(); }

// ---- orvex_svcs/slots.h ----
ORVEX_API unsigned int orvex_chassis_max_rps_pf(void) { return orvex::chassis_max_rps_pf(); }
ORVEX_API unsigned int orvex_chassis_max_fps_pf(void) { return orvex::chassis_max_fps_pf(); }
ORVEX_API unsigned int orvex_chassis_max_ccs_pf(void) { return orvex::chassis_max_ccs_pf(); }
ORVEX_API unsigned int orvex_chassis_max_fcs_pf(void) { return orvex::chassis_max_fcs_pf(); }
ORVEX_API unsigned int orvex_chassis_max_bps_pf(void) { return orvex::chassis_max_bps_pf(); }
ORVEX_API unsigned int orvex_max_chassis_count_per_pf(void) {
    return orvex::max_chassis_count_per_pf();
}
ORVEX_API uint32_t orvex_chassis_max_pfus(void) { return orvex::chassis_max_pfus(); }
ORVEX_API uint32_t orvex_max_slots_per_pf(void) { return orvex::max_slots_per_pf(); }
ORVEX_API uint32_t orvex_chassis_max_ccs_real(void) { return orvex::chassis_max_ccs_real(); }
ORVEX_API int orvex_chassis_number_valid(int chassis) {
    return orvex::chassis_number_valid(chassis);
}
ORVEX_API uint32_t orvex_get_chassis_max_pads_per_cc(void) {
    return orvex::get_chassis_max_pads_per_cc();
}
ORVEX_API int orvex_is_cc_consolidated(int slot) { return orvex::is_cc_consolidated(slot); }

// ---- orvex_svcs/text.h ----
ORVEX_API int orvex_location_sort(orvex_loc_t *locs, int n, unsigned *order,
                                  orvex_loc_compare_fn compare) {
    return orvex::location_sort(locs, n, order, compare);
}

}  // extern "C"
