// The ownership check of every handle-taking operation: a foreign thread
// is reported, never refused.
#include "common/trace.h"
#include "runtime/error_messages.h"
#include "runtime/handle.h"
#include "runtime/thread_ids.h"

extern "C" void orvex_svcs_check_owner(const orvex_svcs_handle_t *handle, const char *op_trace) {
    if (!handle) return;
    const pthread_t caller = pthread_self();
    if (pthread_equal(handle->owner_tid, caller)) return;
    orvex::em_services_INVALID_OWNERSHIP(handle, handle->owner_tid, caller);
    SVC_ERROR("Service handle %p has invalid ownership (%p, %p)", static_cast<const void *>(handle),
              orvex::thread_ptr(handle->owner_tid), orvex::thread_ptr(caller));
    if (op_trace) SVC_ERROR("%s", op_trace);
}
