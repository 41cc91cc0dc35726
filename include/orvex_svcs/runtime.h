/*
 * Service runtime: the location record helpers, start-up and trace
 * registration, the library's error messages, service handles and the
 * property-store contexts of the calling thread. Included by orvex_svcs.h.
 */
#ifndef ORVEX_SVCS_RUNTIME_H
#define ORVEX_SVCS_RUNTIME_H

#include "types.h"

#include <pthread.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Location record. Both pointers must point to records. ---- */

/* Copies all five fields. */
ORVEX_API void orvex_loc_copy(orvex_loc_t *dst, const orvex_loc_t *src);
/* 1 when all five fields are equal, else 0. */
ORVEX_API int orvex_loc_equal(const orvex_loc_t *a, const orvex_loc_t *b);
/* 1 for RP, FP, CC, FC and BP; 0 for ORVEX_FRU_NONE and codes from 6 on. */
ORVEX_API int orvex_fru_valid(orvex_fru_t fru);

/* ---- Process-wide objects. ---- */

/* Held while local resolution publishes what the CPLD gave (the files are
 * read before it) and around the store reads of active and standby
 * resolution; default (non-recursive) attributes. A forked child gets it
 * fresh (unlocked), whoever held it in the parent. */
ORVEX_API extern pthread_mutex_t svc_mutex;
/* Module id of trace module "services"; 0 until it is registered. */
ORVEX_API extern uint16_t g_services_trace_module_id;
/* Service-directory backend table chosen at start-up. */
ORVEX_API extern const orvex_services_vft_t *orvex_services_vft;
/* Backend over the legacy services file; never chosen by the library. */
ORVEX_API extern const orvex_services_vft_t legacy_services_vft;

/* Registers trace module "services". */
ORVEX_API void services_trace_init(void);

/* ---- Error messages of facility "SERVICES". ---- */

ORVEX_API extern const orvex_errmsg_desc_t msg_SERVICES_NOINIT;
ORVEX_API extern const orvex_errmsg_desc_t msg_SERVICES_NORESOLVE_LOCAL;
ORVEX_API extern const orvex_errmsg_desc_t msg_SERVICES_NORESOLVE_ACTIVE;
ORVEX_API extern const orvex_errmsg_desc_t msg_SERVICES_NORESOLVE_STANDBY;
ORVEX_API extern const orvex_errmsg_desc_t msg_SERVICES_INVALID_OWNERSHIP;
ORVEX_API extern const orvex_errmsg_desc_t msg_SERVICES_INVALID_PROPDIR;

/* Each raise passes its descriptor and arguments to the facility; raising
 * never changes the caller's outcome. */
ORVEX_API void em_services_NOINIT(const char *text);
ORVEX_API void em_services_NORESOLVE_LOCAL(const char *text);
ORVEX_API void em_services_NORESOLVE_ACTIVE(const char *fru_enum_name);
ORVEX_API void em_services_NORESOLVE_STANDBY(const char *fru_enum_name);
ORVEX_API void em_services_INVALID_OWNERSHIP(const orvex_svcs_handle_t *handle, pthread_t owner,
                                             pthread_t caller);
ORVEX_API void em_services_INVALID_PROPDIR(pthread_t thread);

/* ---- Service handles. ---- */

/* Creates a handle owned by the calling thread (or, with
 * ORVEX_SVCS_ATTR_UPDATE in attr->flags, updates the saved location of
 * *handle) and opens the thread's property-store contexts.
 * 0; EINVAL for a null handle; ENOMEM when memory for the handle or the
 * saved location cannot be had.
 * The process's first call maps the services file: when that file cannot
 * be opened or mapped (missing, not a regular file, empty), or the global
 * property store cannot be opened, the library stops the process (a fatal
 * trace, then abort) rather than answer without its directory.
 * Handles are never freed: a handle lives until the process ends. */
ORVEX_API int orvex_services_init(orvex_svcs_handle_t **handle, const orvex_svcs_attr_t *attr,
                                  orvex_propdir_ctx_t ctx);

/* ---- Property-store contexts (0 means none). ---- */

/* The thread's global context; none is reported and answers 0. */
ORVEX_API orvex_propdir_ctx_t orvex_propdir_context(void);
/* The handle's context when it has one, else the thread's global one. */
ORVEX_API orvex_propdir_ctx_t orvex_propdir_context_to_use(const orvex_svcs_handle_t *handle);
/* The context given at the handle's creation. */
ORVEX_API orvex_propdir_ctx_t orvex_propdir_handle_context(const orvex_svcs_handle_t *handle);
/* Replaces the handle's context; answers the previous one. */
ORVEX_API orvex_propdir_ctx_t orvex_propdir_handle_context_set(orvex_svcs_handle_t *handle,
                                                               orvex_propdir_ctx_t ctx);
/* Install the thread's global / chassis context, owned by the thread from
 * then on: 0; EINVAL for 0; EBUSY when one is installed already. */
ORVEX_API int orvex_propdir_context_set(orvex_propdir_ctx_t ctx);
ORVEX_API int orvex_chassis_propdir_context_set(orvex_propdir_ctx_t ctx);
/* The thread's chassis context, or 0. */
ORVEX_API orvex_propdir_ctx_t orvex_get_chassis_propdir_context(void);
/* Context of the local FRU type's store on chassis loc->chassisnum (the
 * thread's global context, or 0, for -1), opened on first request and
 * kept by the thread: 0, EINVAL, ENOMEM or the store's error; *out is
 * written only on success. */
ORVEX_API int orvex_get_chassis_fru_propdir_context(const orvex_loc_t *loc,
                                                    orvex_propdir_ctx_t *out);

#ifdef __cplusplus
}
#endif

#endif /* ORVEX_SVCS_RUNTIME_H */
