// The exported C functions of runtime/: each calls its C++ core in namespace
// orvex, which validates the arguments.
#include "orvex_svcs.h"
#include "runtime/error_messages.h"
#include "runtime/propdir_contexts.h"
#include "runtime/service_handle.h"

extern "C" {

// ---- orvex_svcs/runtime.h ----
ORVEX_API void em_services_NOINIT(const char *text) { orvex::em_services_NOINIT(text); }
ORVEX_API void em_services_NORESOLVE_LOCAL(const char *text) {
    // The orvex:: qualifier is essential in these wrappers: without it the name would find the
    // exported function itself and recurse without end.
    orvex::em_services_NORESOLVE_LOCAL(text);
}
ORVEX_API void em_services_NORESOLVE_ACTIVE(const char *fru_enum_name) {
    orvex::em_services_NORESOLVE_ACTIVE(fru_enum_name);
}
ORVEX_API void em_services_NORESOLVE_STANDBY(const char *fru_enum_name) {
    orvex::em_services_NORESOLVE_STANDBY(fru_enum_name);
}
ORVEX_API void em_services_INVALID_OWNERSHIP(const orvex_svcs_handle_t *handle, pthread_t owner,
                                             pthread_t caller) {
    // Thread ids pass through as pthread_t; the core turns them into pointers for printing.
    orvex::em_services_INVALID_OWNERSHIP(handle, owner, caller);
}
ORVEX_API void em_services_INVALID_PROPDIR(pthread_t thread) {
    orvex::em_services_INVALID_PROPDIR(thread);
}
ORVEX_API orvex_propdir_ctx_t orvex_propdir_context(void) { return orvex::propdir_context(); }
ORVEX_API orvex_propdir_ctx_t orvex_propdir_context_to_use(const orvex_svcs_handle_t *handle) {
    // A null handle is accepted and selects the calling thread's global context.
    return orvex::propdir_context_to_use(handle);
}
ORVEX_API orvex_propdir_ctx_t orvex_propdir_handle_context(const orvex_svcs_handle_t *handle) {
    return orvex::propdir_handle_context(handle);
}
ORVEX_API orvex_propdir_ctx_t orvex_propdir_handle_context_set(orvex_svcs_handle_t *handle,
                                                               orvex_propdir_ctx_t ctx) {
    // Returns the replaced context, so a caller can restore it later with a second call.
    return orvex::propdir_handle_context_set(handle, ctx);
}
ORVEX_API int orvex_propdir_context_set(orvex_propdir_ctx_t ctx) {
    // Acts on the calling thread alone; other threads must install their own context.
    return orvex::propdir_context_set(ctx);
}
ORVEX_API int orvex_chassis_propdir_context_set(orvex_propdir_ctx_t ctx) {
    return orvex::chassis_propdir_context_set(ctx);
}
ORVEX_API orvex_propdir_ctx_t orvex_get_chassis_propdir_context(void) {
    return orvex::get_chassis_propdir_context();
}
ORVEX_API int orvex_get_chassis_fru_propdir_context(const orvex_loc_t *loc,
                                                    orvex_propdir_ctx_t *out) {
    // On an error code *out is left as it was, so callers must test the result before reading it.
    return orvex::get_chassis_fru_propdir_context(loc, out);
}
ORVEX_API int orvex_services_init(orvex_svcs_handle_t **handle, const orvex_svcs_attr_t *attr,
                                  orvex_propdir_ctx_t ctx) {
    // A new handle is stored through `handle`. With ORVEX_SVCS_ATTR_UPDATE in the flags, *handle
    // must already hold one, `ctx` is not used, and only the saved location can change.
    return orvex::services_init(handle, attr, ctx);
}

}  // extern "C"
