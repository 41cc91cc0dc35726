// Registration of trace module "services" and the id every trace carries.
#include "common/trace.h"

namespace {

constexpr const char *kTraceModuleName = "services";

// Whatever the trace facility keeps for the module; the library never
// reads it.
trace_module_reg_t g_trace_registration;

}  // namespace

extern "C" {
uint16_t g_services_trace_module_id;
}

namespace orvex {

void services_trace_init() {
    trace_register_module(kTraceModuleName, &g_services_trace_module_id, &g_trace_registration);
}

}  // namespace orvex

extern "C" {

// Registers lazily, so traces emitted before any call of
// orvex_services_init still carry the module's id. The id is written
// atomically by the facility and read atomically here: threads may race
// their first trace.
uint16_t orvex_svcs_register_trace_id() {
    orvex::services_trace_init();
    return __atomic_load_n(&g_services_trace_module_id, __ATOMIC_ACQUIRE);
}

}  // extern "C"
