/*
 * Private header of the service runtime: per-thread state, the service
 * handle, the trace helpers and the hooks the subsystems share. Not
 * installed.
 */
#ifndef ORVEX_SERVICES_INTERNAL_H
#define ORVEX_SERVICES_INTERNAL_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "orvex_platform.h"
#include "orvex_svcs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Per-thread record; reached only by its own thread. Owns every nonzero
 * context in it and the per-chassis array. */
typedef struct thread_data {
    orvex_propdir_ctx_t orvex_propdir_glob_ctx;
    orvex_propdir_ctx_t orvex_chassis_propdir_ctx;
    orvex_propdir_ctx_t *orvex_chassis_fru_type_propdir_ctx;
    /* Entries allocated in the array above; teardown and lookups never
     * index past it, whatever the attribute store says later. */
    size_t orvex_chassis_fru_type_propdir_ctx_count;
} thread_data;

/* The service handle (opaque in the public header). */
struct orvex_svcs_handle {
    orvex_loc_t *saved_loc; /* private copy, or ORVEX_LOC_LOCAL */
    orvex_propdir_ctx_t handle_ctx;
    orvex_sid_t last_sid;
    orvex_sid_t lookup_sid;
    char lookup_name[64];
    orvex_svc_port_t lookup_port;
    orvex_ipct_t lookup_ipct;
    orvex_proct_t lookup_owner;
    uint32_t lookup_peer;
    pthread_t owner_tid;
};

/* Per-FRU-type bounds of the mapped services file (codes 0..5). */
typedef struct orvex_svc_fru_index {
    uint16_t start;
    uint16_t end;
} orvex_svc_fru_index_t;

extern orvex_svc_fru_index_t orvex_svc_fru_index[ORVEX_FRU_COUNT];

/* Tables chosen by start-up. */
extern const orvex_services_vft_t default_services_vft;
extern const orvex_services_vft_t dynamic_services_vft;

/* Runs start-up once and returns the calling thread's record; never NULL
 * (failures are fatal). */
thread_data *orvex_svcs_get_thread_data(void);

/* Ownership check of handle-taking operations: reports a foreign thread
 * (error message and two traces), never refuses. `op_trace` is the
 * operation's own trace text, e.g. "orvex_get_sid_ext failed the thread
 * check". */
void orvex_svcs_check_owner(const orvex_svcs_handle_t *handle, const char *op_trace);

/* Text of an errno value; thread-safe. */
const char *orvex_errno_text(int err);

/* Traces of module "services". The level test comes first so a disabled
 * trace costs no formatting. */
uint16_t orvex_svcs_trace_id(void);

#define SVC_TRACE(level, ...)                                            \
    do {                                                                 \
        uint16_t svc_trace_id_ = orvex_svcs_trace_id();                  \
        if (trace_level_enabled(svc_trace_id_, (level)))                 \
            trace_emit(svc_trace_id_, (level), __VA_ARGS__);             \
    } while (0)

#define SVC_ERROR(...) SVC_TRACE(TRACE_LEVEL_ERROR, __VA_ARGS__)
#define SVC_WARN(...) SVC_TRACE(TRACE_LEVEL_WARNING, __VA_ARGS__)
#define SVC_NOTICE(...) SVC_TRACE(TRACE_LEVEL_NOTICE, __VA_ARGS__)
#define SVC_INFO(...) SVC_TRACE(TRACE_LEVEL_INFO, __VA_ARGS__)
#define SVC_DEBUG(...) SVC_TRACE(TRACE_LEVEL_DEBUG, __VA_ARGS__)

/* Fatal: level-0 trace, then abort. */
#define SVC_FATAL(...)                                                   \
    do {                                                                 \
        trace_emit(orvex_svcs_trace_id(), TRACE_LEVEL_FATAL, __VA_ARGS__); \
        abort();                                                         \
    } while (0)

/* Allocation tags. */
#define ORVEX_SVCS_ALLOC_MODULE "orvex_svcs"

#ifdef __cplusplus
}
#endif

#endif /* ORVEX_SERVICES_INTERNAL_H */
