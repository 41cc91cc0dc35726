// The service handle (opaque in the public header) and the ownership check
// of every handle-taking operation.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include "orvex_platform.h"
#include "orvex_svcs.h"

#ifdef __cplusplus
extern "C" {
#endif

struct orvex_svcs_handle {
    orvex_loc_t *saved_loc;  // private copy, or ORVEX_LOC_LOCAL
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

// Reports a foreign thread (error message and two traces), never refuses.
// `op_trace` is the operation's own trace text, e.g. "orvex_get_sid_ext
// failed the thread check".
void orvex_svcs_check_owner(const orvex_svcs_handle_t *handle, const char *op_trace);

#ifdef __cplusplus
}
#endif
