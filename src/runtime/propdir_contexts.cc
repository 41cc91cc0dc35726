// The calling thread's and the handles' property-store contexts.
#include "runtime/propdir_contexts.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common/chassis_limits.h"
#include "common/env.h"
#include "common/errno_text.h"
#include "common/trace.h"
#include "runtime/error_messages.h"
#include "runtime/handle.h"
#include "runtime/thread_data.h"
#include "runtime/thread_ids.h"

namespace orvex {
namespace {

// Keeps property-store contexts at several levels: one in each handle, a global and a chassis one
// in each thread, and a per-thread array indexed by chassis number that is filled on demand. The
// value 0 means "none" at every level. A lookup for a handle prefers the handle's own context and
// falls back to the thread's global one, which is reported when absent. The setters here fill a
// thread's global and chassis fields only while they are empty, whereas a handle's context can be
// replaced again and again. No lock is taken, since the state is reached through the calling
// thread's data or a handle meant for one thread.
constexpr const char *kLocalFruEnv = "ORVEX_FRU";
constexpr const char *kFruStoreDir = "propdir";
constexpr const char *kContextArrayType = "orvex_propdir_ctx_t";
// Room for the per-chassis store path, NUL included.
constexpr size_t kFruStorePathLen = 32;

// Makes the per-chassis array hold at least `count` entries, keeping the
// contexts it already holds. The chassis count can grow after the array
// was first allocated; an entry past the old end must not be indexed.
int ensure_context_array(thread_data *td, size_t count) {
    if (td->orvex_chassis_fru_type_propdir_ctx &&
        td->orvex_chassis_fru_type_propdir_ctx_count >= count)
        return 0;
    // Allocated before the old array is touched, so running out of memory leaves the old contexts
    // and count usable. New entries have to read as 0, since that marks a store not yet opened.
    auto *grown = static_cast<orvex_propdir_ctx_t *>(__tavlok_calloc(
        count, sizeof(orvex_propdir_ctx_t), kContextArrayType, ORVEX_SVCS_ALLOC_MODULE));
    if (!grown) {
        SVC_ERROR("failed to allocate memory for chassis/fru context");
        return ENOMEM;
    }
    // The old count is below `count` here, so the copy fits. Growing from 2 to 4 keeps entries 0
    // and 1 and leaves 2 and 3 empty. Pointers into the old array are dead after the free.
    if (orvex_propdir_ctx_t *old = td->orvex_chassis_fru_type_propdir_ctx) {
        memcpy(grown, old, td->orvex_chassis_fru_type_propdir_ctx_count * sizeof *old);
        __tavlok_free(old);
    }
    td->orvex_chassis_fru_type_propdir_ctx = grown;
    td->orvex_chassis_fru_type_propdir_ctx_count = count;
    return 0;
}

// Opens the local FRU type's store on `chassis` into *out.
int open_fru_store(int chassis, orvex_propdir_ctx_t *out) {
    const char *chassis_path = read_env(kChassisPathEnv);
    if (!chassis_path) {
        SVC_ERROR("Chassis path not found");
        return EINVAL;
    }
    const char *fru = read_env(kLocalFruEnv);
    if (!fru) {
        SVC_ERROR("Local FRU type not found");
        return EINVAL;
    }
    char path[kFruStorePathLen];
    const int n =
        snprintf(path, sizeof path, "%s/%d/%s/%s", chassis_path, chassis, fru, kFruStoreDir);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
        SVC_ERROR("Chassis FRU store path %s/%d/%s/%s passes %zu bytes", chassis_path, chassis, fru,
                  kFruStoreDir, sizeof path - 1);
        return EINVAL;
    }
    orvex_propdir_ctx_t ctx = 0;
    const int err = propdir_initialize(path, &ctx);
    if (err) {
        SVC_ERROR("propdir context for %s failed, reason %s", path, orvex_errno_text(err));
        return err;
    }
    *out = ctx;
    return 0;
}

}  // namespace

int install_thread_context(orvex_propdir_ctx_t *field, orvex_propdir_ctx_t ctx) {
    // Tested before the occupied check, so passing 0 gives EINVAL even for a taken field and can
    // never clear it.
    if (ctx == 0) return EINVAL;
    if (*field != 0) return EBUSY;
    *field = ctx;
    return 0;
}

void report_missing_global_context() {
    orvex::em_services_INVALID_PROPDIR(pthread_self());
    SVC_ERROR(
        "Thread %p attempts to access the global propdir without initializing its own "
        "service handle",
        self_ptr());
}

orvex_propdir_ctx_t global_context_or_report(const thread_data *td) {
    if (td->orvex_propdir_glob_ctx == 0) report_missing_global_context();
    // The report does not stop the caller, which still has to handle a 0 result.
    return td->orvex_propdir_glob_ctx;
}

orvex_propdir_ctx_t propdir_context() {
    return global_context_or_report(orvex_svcs_get_thread_data());
}

orvex_propdir_ctx_t propdir_context_to_use(const orvex_svcs_handle_t *handle) {
    if (handle) {
        orvex_svcs_check_owner(handle, "orvex_propdir_context_to_use failed the thread_check");
        // A handle created with context 0 lands in the fallback below, just as a null handle does.
        if (const orvex_propdir_ctx_t ctx = propdir_handle_context(handle)) return ctx;
    }
    return propdir_context();
}

orvex_propdir_ctx_t propdir_handle_context(const orvex_svcs_handle_t *handle) {
    if (!handle) {
        SVC_ERROR("orvex_propdir_handle_context: Invalid null services handle");
        return 0;
    }
    orvex_svcs_check_owner(handle, "orvex_propdir_handle_context failed the thread check");
    return handle->handle_ctx;
}

orvex_propdir_ctx_t propdir_handle_context_set(orvex_svcs_handle_t *handle,
                                               orvex_propdir_ctx_t ctx) {
    if (!handle) {
        SVC_ERROR("orvex_propdir_handle_context_set: Invalid null services handle");
        return 0;
    }
    orvex_svcs_check_owner(handle, "orvex_propdir_handle_context_set failed the thread check");
    // The previous context is handed back, not closed. Setting 0 is allowed and makes
    // propdir_context_to_use fall back to the thread's global context; a result of 0 can mean
    // either no earlier context or a null handle.
    const orvex_propdir_ctx_t previous = handle->handle_ctx;
    handle->handle_ctx = ctx;
    return previous;
}

int propdir_context_set(orvex_propdir_ctx_t ctx) {
    return install_thread_context(&orvex_svcs_get_thread_data()->orvex_propdir_glob_ctx, ctx);
}

int chassis_propdir_context_set(orvex_propdir_ctx_t ctx) {
    return install_thread_context(&orvex_svcs_get_thread_data()->orvex_chassis_propdir_ctx, ctx);
}

orvex_propdir_ctx_t get_chassis_propdir_context() {
    // Nothing is reported for 0, because a thread may run without a chassis context.
    return orvex_svcs_get_thread_data()->orvex_chassis_propdir_ctx;
}

int get_chassis_fru_propdir_context(const orvex_loc_t *loc, orvex_propdir_ctx_t *out) {
    if (!loc || loc == ORVEX_LOC_LOCAL || !out) return EINVAL;
    thread_data *td = orvex_svcs_get_thread_data();
    const int chassis = loc->chassisnum;
    // Every negative number selects the global context. The result is 0 even when that context is
    // missing, so *out may be 0 on success.
    if (chassis < 0) {
        *out = global_context_or_report(td);
        return 0;
    }
    const size_t count = max_chassis_count_per_pf();
    // The number is not negative here, so the cast keeps its value. With a count of 4, chassis 0
    // to 3 pass and 4 is refused.
    if (static_cast<size_t>(chassis) >= count) {
        SVC_ERROR("chassis number exceeds platform capacity %d", chassis);
        return EINVAL;
    }
    if (const int err = ensure_context_array(td, count)) return err;
    // Taken only after the array has been sized, since growing it moves the entries.
    orvex_propdir_ctx_t *entry = &td->orvex_chassis_fru_type_propdir_ctx[chassis];
    if (*entry == 0) {
        // Left empty on failure, so a later call tries again.
        if (const int err = open_fru_store(chassis, entry)) return err;
    }
    *out = *entry;
    return 0;
}

}  // namespace orvex
