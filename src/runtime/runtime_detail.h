// Helpers shared by the service runtime's own files (start-up, handles,
// contexts, error messages). Not for the other subsystems.
#pragma once

#include <pthread.h>
#include <string.h>

#include "common/errno_text.h"
#include "common/trace.h"
#include "runtime/handle.h"
#include "runtime/thread_data.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEX_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ORVEX_LEAK_CHECKED 1
#endif
#if defined(ORVEX_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace orvex {

// Directory of the chassis property store; its per-chassis stores lie
// below it.
constexpr const char *kChassisPathEnv = "ORVEX_CHASSIS_PATH";

// Thread ids are printed with %p, as the platform's tools show them.
// pthread_t is an integer on some C libraries and a pointer on others, so
// it is copied bitwise rather than cast.
inline const void *thread_ptr(pthread_t thread) {
    static_assert(sizeof(pthread_t) <= sizeof(void *), "thread ids fit a pointer");
    void *ptr = nullptr;
    memcpy(&ptr, &thread, sizeof thread);
    return ptr;
}

inline const void *self_ptr() { return thread_ptr(pthread_self()); }

// Handles and saved locations are never released (there is no destroy
// operation); tell the leak checker so that it reports real leaks only.
inline void keep_for_process_lifetime(const void *block) {
#if defined(ORVEX_LEAK_CHECKED)
    __lsan_ignore_object(block);
#else
    (void)block;
#endif
}

// Installs `ctx` into an empty context field of thread_data: 0, EINVAL
// for none, EBUSY when the field is taken (it is left unchanged).
int install_thread_context(orvex_propdir_ctx_t *field, orvex_propdir_ctx_t ctx);

// The report of a thread without a global context: INVALID_PROPDIR and
// its error trace.
void report_missing_global_context();

// The thread's global context; reports and answers 0 when there is none.
orvex_propdir_ctx_t global_context_or_report(const thread_data *td);

}  // namespace orvex
