// One-time start-up of the library and the per-thread record.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "common/errno_text.h"
#include "common/trace.h"
#include "runtime/lock.h"
#include "runtime/startup.h"
#include "runtime/thread_data.h"
#include "runtime/thread_ids.h"

namespace {

constexpr const char *kThreadDataType = "thread_data";

pthread_once_t g_startup_once = PTHREAD_ONCE_INIT;
pthread_key_t g_thread_data_key;

void terminate_or_die(orvex_propdir_ctx_t *field, const char *name) {
    if (*field == 0) return;
    const int err = propdir_terminate(*field);
    if (err) SVC_FATAL("Cannot terminate %s: %s", name, orvex_errno_text(err));
    *field = 0;
}

}  // namespace

extern "C" {

pthread_mutex_t svc_mutex = PTHREAD_MUTEX_INITIALIZER;

static void renew_svc_mutex_in_child() {
    // It guards no data, only serialises reads: a fresh one is sound.
    const pthread_mutex_t fresh = PTHREAD_MUTEX_INITIALIZER;
    svc_mutex = fresh;
}

// Destructor of the thread-data key. The per-chassis array is walked up
// to the size it was allocated with: the chassis count in the attribute
// store may have changed since, and reading it again could run past the
// array or leave contexts open.
void orvex_svcs_thread_data_free(void *record) {
    auto *td = static_cast<thread_data *>(record);
    // One context may have been installed as both: it is closed once.
    if (td->orvex_chassis_propdir_ctx == td->orvex_propdir_glob_ctx)
        td->orvex_chassis_propdir_ctx = 0;
    terminate_or_die(&td->orvex_propdir_glob_ctx, "orvex_propdir_glob_ctx");
    terminate_or_die(&td->orvex_chassis_propdir_ctx, "orvex_chassis_propdir_ctx");
    orvex_propdir_ctx_t *contexts = td->orvex_chassis_fru_type_propdir_ctx;
    for (size_t i = 0; contexts && i < td->orvex_chassis_fru_type_propdir_ctx_count; ++i) {
        if (contexts[i] == 0) continue;
        const int err = propdir_terminate(contexts[i]);
        if (err)
            SVC_FATAL("Cannot terminate orvex_chassis_fru_type_propdir_ctx[%d]: %s",
                      static_cast<int>(i), orvex_errno_text(err));
        contexts[i] = 0;
    }
    __tavlok_free(contexts);
    __tavlok_free(td);
}

void orvex_svcs_init_once() {
    const int err = pthread_key_create(&g_thread_data_key, orvex_svcs_thread_data_free);
    if (err) SVC_FATAL("pthread_key_create failed: %s", orvex_errno_text(err));

    orvex::start_service_directory();
    orvex::g_started.store(true, std::memory_order_release);
}

thread_data *orvex_svcs_get_thread_data() {
    orvex::ensure_started();

    if (void *existing = pthread_getspecific(g_thread_data_key))
        return static_cast<thread_data *>(existing);

    auto *td = static_cast<thread_data *>(
        __tavlok_calloc(1, sizeof(thread_data), kThreadDataType, ORVEX_SVCS_ALLOC_MODULE));
    if (!td) SVC_FATAL("Failed to allocated thread_data for orvex_svcs.");

    const int set_err = pthread_setspecific(g_thread_data_key, td);
    if (set_err) SVC_FATAL("pthread_setspecific failed: %s", orvex_errno_text(set_err));

    SVC_DEBUG("pthread: %p, thread_data: %p", orvex::self_ptr(), static_cast<void *>(td));
    return td;
}

}  // extern "C"

namespace orvex {

std::atomic<bool> g_started{false};

void run_startup_once() {
    const int once_err = pthread_once(&g_startup_once, orvex_svcs_init_once);
    if (once_err) SVC_FATAL("orvex_svcs_init_once failed: %s", orvex_errno_text(once_err));
}

namespace {

// At load: svc_mutex is exported, and a caller that locks it before any
// call of the library's own still gets a fresh one in a forked child.
__attribute__((constructor)) void guard_svc_mutex_across_fork() {
    pthread_atfork(nullptr, nullptr, renew_svc_mutex_in_child);
}

}  // namespace

}  // namespace orvex
