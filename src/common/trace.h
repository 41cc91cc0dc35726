// Traces of module "services". The level test comes first so a disabled
// trace costs no formatting.
#pragma once

#include <stdint.h>
#include <stdlib.h>  // abort() of SVC_FATAL

#include "orvex_platform.h"
#include "orvex_svcs.h"  // the library's codes and records, for every unit that traces

#ifdef __cplusplus
extern "C" {
#endif

// Id of module "services", registered on the first trace: the id once it
// is set (an inline load, since every trace's level test needs it), or the
// registration.
extern uint16_t g_services_trace_module_id;
uint16_t orvex_svcs_register_trace_id(void);
static inline uint16_t orvex_svcs_trace_id(void) {
    const uint16_t id = __atomic_load_n(&g_services_trace_module_id, __ATOMIC_ACQUIRE);
    return id != 0 ? id : orvex_svcs_register_trace_id();
}

#ifdef __cplusplus
}

namespace orvex {

// Registers trace module "services" (again: the facility keeps one id).
void services_trace_init();

}  // namespace orvex
#endif

#define SVC_TRACE(level, ...)                                \
    do {                                                     \
        uint16_t svc_trace_id_ = orvex_svcs_trace_id();      \
        if (trace_level_enabled(svc_trace_id_, (level)))     \
            trace_emit(svc_trace_id_, (level), __VA_ARGS__); \
    } while (0)

#define SVC_ERROR(...) SVC_TRACE(TRACE_LEVEL_ERROR, __VA_ARGS__)
#define SVC_WARN(...) SVC_TRACE(TRACE_LEVEL_WARNING, __VA_ARGS__)
#define SVC_NOTICE(...) SVC_TRACE(TRACE_LEVEL_NOTICE, __VA_ARGS__)
#define SVC_INFO(...) SVC_TRACE(TRACE_LEVEL_INFO, __VA_ARGS__)
#define SVC_DEBUG(...) SVC_TRACE(TRACE_LEVEL_DEBUG, __VA_ARGS__)

// Fatal: level-0 trace, then abort.
#define SVC_FATAL(...)                                                     \
    do {                                                                   \
        trace_emit(orvex_svcs_trace_id(), TRACE_LEVEL_FATAL, __VA_ARGS__); \
        abort();                                                           \
    } while (0)

// Type-name module of the library's allocations.
#define ORVEX_SVCS_ALLOC_MODULE "orvex_svcs"
