// The calling thread's record: its property-store contexts. Reached only by
// its own thread; created on the thread's first call, after start-up.
#pragma once

#include <stddef.h>

#include "orvex_platform.h"
#include "orvex_svcs.h"

#ifdef __cplusplus
extern "C" {
#endif

// Owns every nonzero context in it and the per-chassis array.
typedef struct thread_data {
    orvex_propdir_ctx_t orvex_propdir_glob_ctx;
    orvex_propdir_ctx_t orvex_chassis_propdir_ctx;
    orvex_propdir_ctx_t *orvex_chassis_fru_type_propdir_ctx;
    // Entries allocated in the array above; teardown and lookups never
    // index past it, whatever the attribute store says later.
    size_t orvex_chassis_fru_type_propdir_ctx_count;
} thread_data;

// Runs start-up once and returns the calling thread's record; never NULL
// (failures are fatal).
thread_data *orvex_svcs_get_thread_data(void);

#ifdef __cplusplus
}
#endif
