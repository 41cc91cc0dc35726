/*
 * Service directory: service identifiers, their ports and accessors, the
 * dynamic port file of test runs and the reverse lookup from a port to its
 * service. Included by orvex_svcs.h.
 *
 * Identifier layout (bit 0 least significant):
 *   0-12 reserved-service index, 13-15 transport, 16-21 bay, 22-27 slot,
 *   28-31 FRU type, 32-47 offset of the answering entry in the services
 *   file, 48-53 peer instance id, 54 peer-instance flag, 63 reserved form.
 * ORVEX_SID_INVALID is the answer of every refused request;
 * ORVEX_SID_RESERVED_NRD and ORVEX_SID_RESERVED_ZEP_QUERY are the two
 * built-in services, answered without the services file.
 */
#ifndef ORVEX_SVCS_SERVICES_H
#define ORVEX_SVCS_SERVICES_H

#include "types.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORVEX_SID_RESERVED_NRD ((orvex_sid_t)0x8000000000000000ULL)
#define ORVEX_SID_RESERVED_ZEP_QUERY ((orvex_sid_t)0x8000000000000001ULL)

/* ---- Identifiers. ---- */

/* orvex_get_sid_ext with no peer instance (-1). */
ORVEX_API orvex_sid_t orvex_get_sid(const orvex_loc_t *loc, const char *name, orvex_ipct_t ipct,
                                    orvex_svcs_handle_t *handle, int *err);

/* Identifier of service `name` (at most 35 characters) over `ipct` at
 * `loc` (a record or ORVEX_LOC_LOCAL; not NULL), optionally for peer
 * instance 0..63 (-1: none). The result is also kept in the handle.
 * ORVEX_SID_INVALID on refusal; *err (when err is not NULL) receives 0,
 * EINVAL or the error of the local resolution. */
ORVEX_API orvex_sid_t orvex_get_sid_ext(const orvex_loc_t *loc, const char *name, orvex_ipct_t ipct,
                                        int8_t peer_inst_id, orvex_svcs_handle_t *handle, int *err);

/* ---- Ports. ---- */

/* Port record of `sid` into *out (cleared first). `handle` may be NULL only
 * for a reserved identifier. 0; EINVAL for a NULL out, a NULL handle, an
 * identifier that names no entry (or names one for a FRU type or transport
 * it does not serve), or a transport or placement that does not apply. */
ORVEX_API int orvex_sid_get_port(orvex_svcs_handle_t *handle, orvex_sid_t sid,
                                 orvex_svc_port_t *out);

/* Under dynamic launch, records pp->portname with pp->port in the dynamic
 * port file; otherwise does nothing and answers 0. Under dynamic launch an
 * unset ORVEX_SRVCONF_PORT_DYNAMIC or a file that cannot be opened stops
 * the process (fatal trace), as it does for the readers. The file is replaced
 * whole (a temporary "<file>.tmp" renamed over it, so its directory must be
 * writable), under an exclusive lock of "<file>.lock" beside it, made when
 * missing. EINVAL for a portname that is empty, not terminated within its
 * 64 bytes or holds white space or control characters; the errno of a lock
 * that cannot be taken or a file that cannot be replaced; EFBIG for a file
 * beyond 16 MiB. On every error the file is left as it was. `pp` must not
 * be NULL. */
ORVEX_API int orvex_sid_set_port(const orvex_svc_port_t *pp);

/* ---- Dynamic port file (test runs): lines "<name> %5d\n". ---- */

/* Port recorded for `name` in the file at `path` (first line that gives
 * one), or 0. A file that cannot be opened stops the process. */
ORVEX_API uint16_t orvex_parse_gen_port_dynamic_entry(const char *path, const char *name);

/* Name recorded for `port` in the file at `path`, in a 64-byte buffer of
 * the calling thread that the thread's next call overwrites; the empty
 * text when no line carries the port. A file that cannot be opened stops
 * the process. */
ORVEX_API char *orvex_parse_gen_port_dynamic_entry2(const char *path, int port);

/* ---- Accessors. 0, EINVAL, or the lookup's error; *out is written only
 * on success. ---- */

ORVEX_API int orvex_sid_get_owner(orvex_svcs_handle_t *handle, orvex_sid_t sid,
                                  orvex_proct_t *owner);
/* With a NULL handle, answers the identifier's own transport bits. */
ORVEX_API int orvex_sid_get_ipctype(orvex_svcs_handle_t *handle, orvex_sid_t sid,
                                    orvex_ipct_t *ipct);
ORVEX_API int orvex_sid_get_peer(orvex_svcs_handle_t *handle, orvex_sid_t sid, orvex_proct_t *peer);

/* ---- Reverse lookup. ---- */

/* Entry key of the first entry for `fru` whose port number is `port` (0:
 * none given) or whose port field is `portname` (may be NULL), into
 * name/len. 0; EINVAL when nothing matches, the file could not be loaded,
 * `fru` is not a FRU type, `len` is 0 or the key does not fit (then
 * `name` holds its first len - 1 characters). */
ORVEX_API int orvex_port_get_service_name(char *name, size_t len, orvex_fru_t fru, unsigned port,
                                          const char *portname);

#ifdef __cplusplus
}
#endif

#endif /* ORVEX_SVCS_SERVICES_H */
