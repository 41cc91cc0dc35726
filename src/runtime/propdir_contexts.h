// The calling thread's and the handles' property-store contexts (0 means
// none).
#pragma once

#include "orvex_svcs.h"
#include "runtime/thread_data.h"

namespace orvex {

// Directory of the chassis property store; its per-chassis stores lie
// below it.
inline constexpr const char *kChassisPathEnv = "ORVEX_CHASSIS_PATH";

// The thread's global context; none is reported and answers 0.
orvex_propdir_ctx_t propdir_context();
// The handle's context when it has one, else the thread's global one.
orvex_propdir_ctx_t propdir_context_to_use(const orvex_svcs_handle_t *handle);
// The context given at the handle's creation; 0 for a null handle.
orvex_propdir_ctx_t propdir_handle_context(const orvex_svcs_handle_t *handle);
// Replaces the handle's context and answers the previous one.
orvex_propdir_ctx_t propdir_handle_context_set(orvex_svcs_handle_t *handle,
                                               orvex_propdir_ctx_t ctx);
// Install the thread's global / chassis context: 0; EINVAL for 0; EBUSY
// when one is installed already.
int propdir_context_set(orvex_propdir_ctx_t ctx);
int chassis_propdir_context_set(orvex_propdir_ctx_t ctx);
// The thread's chassis context, or 0.
orvex_propdir_ctx_t get_chassis_propdir_context();
// Context of the local FRU type's store on chassis loc->chassisnum (the
// thread's global one for -1), opened on first request and kept by the
// thread: 0, EINVAL, ENOMEM or the store's error; *out written on success.
int get_chassis_fru_propdir_context(const orvex_loc_t *loc, orvex_propdir_ctx_t *out);

// Installs `ctx` into an empty context field of thread_data: 0, EINVAL
// for none, EBUSY when the field is taken (it is left unchanged).
int install_thread_context(orvex_propdir_ctx_t *field, orvex_propdir_ctx_t ctx);

// The report of a thread without a global context: INVALID_PROPDIR and
// its error trace.
void report_missing_global_context();

// The thread's global context; reports and answers 0 when there is none.
orvex_propdir_ctx_t global_context_or_report(const thread_data *td);

}  // namespace orvex
