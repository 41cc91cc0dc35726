// The exported C functions of the texts.
#include "orvex_svcs.h"
#include "text/address_text.h"
#include "text/connection_path.h"
#include "text/interface_names.h"
#include "text/location_text.h"
#include "text/nvpair.h"
#include "text/slot_text.h"

extern "C" {

// ---- orvex_svcs/text.h: location, slot, bay and chassis text ----
ORVEX_API int orvex_location_to_str(const orvex_loc_t *loc, char *buf, int buflen) {
    // Each wrapper passes its arguments and result on unchanged, so null checks, ranges and error
    // codes are decided in the orvex functions; a rule changed there changes the C interface too.
    return orvex::location_to_str(loc, buf, buflen);
}
ORVEX_API int orvex_global_location_to_str(const orvex_loc_t *loc, char *buf, int buflen) {
    return orvex::global_location_to_str(loc, buf, buflen);
}
// The prefix sets the base, so "010" is slot 8 and "0x10" slot 16. A caller that passes err sets
// it to 0 first.
ORVEX_API int16_t orvex_string_to_slot(const char *text, int *err) {
    return orvex::string_to_slot(text, err);
}
ORVEX_API int16_t orvex_string_to_bay(const char *text, int *err) {
    return orvex::string_to_bay(text, err);
}
// Unlike in string_to_slot, err must not be null here; it needs no clearing, since success stores
// 0.
ORVEX_API void orvex_slot_to_string(char *buf, unsigned buflen, int slot, int *err) {
    orvex::slot_to_string(buf, buflen, slot, err);
}
// The bay is narrowed to 16 bits at the call, before its range is checked, so callers holding a
// wider number check it themselves.
ORVEX_API void orvex_bay_to_string(char *buf, unsigned buflen, int16_t bay, int *err) {
    orvex::bay_to_string(buf, buflen, bay, err);
}
// No length is passed: buf must hold ORVEX_ANYSLOT_STR_LEN bytes. The result is buf itself and
// lives only as long as it.
ORVEX_API char *orvex_anyslot_to_string(int slot, const char *prefix, char *buf) {
    return orvex::anyslot_to_string(slot, prefix, buf);
}
// The buffer comes before the location here, the reverse of the location_to_str functions.
ORVEX_API int orvex_loc_get_chassis_string(char *buf, int buflen, const orvex_loc_t *loc) {
    return orvex::loc_get_chassis_string(buf, buflen, loc);
}
ORVEX_API int orvex_location_to_str_scheme(const orvex_loc_t *loc, char *buf, int buflen) {
    return orvex::location_to_str_scheme(loc, buf, buflen);
}
ORVEX_API int orvex_location_to_nv_scheme(const orvex_loc_t *loc, locsvcs_nvlist_t *list) {
    return orvex::location_to_nv_scheme(loc, list);
}

// ---- orvex_svcs/text.h: name-value pairs and lists ----
ORVEX_API void locsvcs_free_nvpair(locsvcs_nvpair_t *pair) { orvex::locsvcs_free_nvpair(pair); }
// The qualifier is needed: the C++ function has the same name, and an unqualified call would find
// this wrapper and recurse.
ORVEX_API void locsvcs_free_nvlist(locsvcs_nvlist_t *list) { orvex::locsvcs_free_nvlist(list); }
ORVEX_API int locsvcs_get_value_nvvalue_string(const locsvcs_nvpair_t *pair, char *buf,
                                               unsigned buflen) {
    return orvex::locsvcs_get_value_nvvalue_string(pair, buf, buflen);
}

// ---- orvex_svcs/text.h: connection path names ----
ORVEX_API void construct_canonical_connection_path_name(int count, const char *domain,
                                                        orvex_loc_t **locs, char *out,
                                                        size_t outlen, int *err) {
    orvex::construct_canonical_connection_path_name(count, domain, locs, out, outlen, err);
}

// ---- orvex_svcs/addr.h: address texts ----
ORVEX_API int orvex_str_to_ether(uint8_t *mac, const char *text) {
    return orvex::str_to_ether(mac, text);
}
// No size is passed for addr, so the caller provides room for the larger family, 16 bytes for
// IPv6.
ORVEX_API int string_to_ipaddr(const char *text, void *addr, uint8_t *family) {
    return orvex::string_to_ipaddr(text, addr, family);
}

// ---- orvex_svcs/multichassis.h: interface indices and names ----
ORVEX_API int orvex_if_idx_from_bp(uint64_t if_idx) { return orvex::if_idx_from_bp(if_idx); }
ORVEX_API int orvex_if_idx_from_rp(uint64_t if_idx) { return orvex::if_idx_from_rp(if_idx); }
ORVEX_API int orvex_rp_first_if_idx(void) { return orvex::rp_first_if_idx(); }
ORVEX_API int orvex_bp_first_if_idx(void) { return orvex::bp_first_if_idx(); }
// Nothing tells the callee how large out is; the caller sizes it for the longest name.
ORVEX_API int orvex_platform_convert_to_bp_owned_if_name(const char *ifname, char *out) {
    return orvex::platform_convert_to_bp_owned_if_name(ifname, out);
}
ORVEX_API int orvex_platform_modify_bp_owned_if_name(uint64_t if_idx, const char *ifname,
                                                     char *out) {
    return orvex::platform_modify_bp_owned_if_name(if_idx, ifname, out);
}

}  // extern "C"
