// The exported C functions of the service directory: each hands its
// arguments to its C++ counterpart.
#include "directory/get_sid.h"
#include "directory/port_resolution.h"
#include "directory/port_to_service.h"
#include "directory/sid_accessors.h"

// ---- orvex_svcs/services.h ----

ORVEX_API orvex_sid_t orvex_get_sid(const orvex_loc_t *loc, const char *name, orvex_ipct_t ipct,
                                    orvex_svcs_handle_t *handle, int *err) {
    // The return value carries the sid, so err is the separate channel for failures. Nothing is
    // tested here, null pointers included; any such handling belongs in the C++ counterpart.
    return orvex::get_sid(loc, name, ipct, handle, err);
}

// Unlike the get_sid slots of the backend tables, this call resolves ORVEX_LOC_LOCAL.
ORVEX_API orvex_sid_t orvex_get_sid_ext(const orvex_loc_t *loc, const char *name, orvex_ipct_t ipct,
                                        int8_t peer_inst_id, orvex_svcs_handle_t *handle,
                                        int *err) {
    return orvex::get_sid_ext(loc, name, ipct, peer_inst_id, handle, err);
}

// The sid accessors take the handle first, whereas the lookups above take it after the search
// arguments.
ORVEX_API int orvex_sid_get_port(orvex_svcs_handle_t *handle, orvex_sid_t sid,
                                 orvex_svc_port_t *out) {
    return orvex::sid_get_port(handle, sid, out);
}

ORVEX_API int orvex_sid_get_owner(orvex_svcs_handle_t *handle, orvex_sid_t sid,
                                  orvex_proct_t *owner) {
    return orvex::sid_get_owner(handle, sid, owner);
}

ORVEX_API int orvex_sid_get_ipctype(orvex_svcs_handle_t *handle, orvex_sid_t sid,
                                    orvex_ipct_t *ipct) {
    return orvex::sid_get_ipctype(handle, sid, ipct);
}

ORVEX_API int orvex_sid_get_peer(orvex_svcs_handle_t *handle, orvex_sid_t sid,
                                 orvex_proct_t *peer) {
    // Owner and peer share the type orvex_proct_t, so the compiler would not notice if
    // sid_get_owner were called here instead.
    return orvex::sid_get_peer(handle, sid, peer);
}

// Takes no handle or sid: the service is described by fru, port and portname, and the text goes
// into the caller's own buffer.
ORVEX_API int orvex_port_get_service_name(char *name, size_t len, orvex_fru_t fru, unsigned port,
                                          const char *portname) {
    return orvex::port_get_service_name(name, len, fru, port, portname);
}
