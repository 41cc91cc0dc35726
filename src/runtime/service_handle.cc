// Service handles: creation, update of the saved location, and the
// opening of the calling thread's property-store contexts.
#include "runtime/service_handle.h"

#include <errno.h>
#include <stdlib.h>

#include "common/env.h"
#include "common/errno_text.h"
#include "common/location_record.h"
#include "common/trace.h"
#include "runtime/error_messages.h"
#include "runtime/handle.h"
#include "runtime/propdir_contexts.h"
#include "runtime/thread_data.h"
#include "runtime/thread_ids.h"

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
namespace {

// Handles and saved locations are never released (there is no destroy
// operation); tell the leak checker so that it reports real leaks only.
void keep_for_process_lifetime(const void *block) {
#if defined(ORVEX_LEAK_CHECKED)
    __lsan_ignore_object(block);
#else
    (void)block;
#endif
}

constexpr const char *kHandleType = "orvex_svcs_handle_t";
constexpr const char *kLocationType = "orvex_loc_t";

// A private copy of the caller's location, or ORVEX_LOC_LOCAL when there
// is none to save; nullptr when memory is short.
orvex_loc_t *copy_location(const orvex_svcs_attr_t *attr) {
    if (!attr || attr->loc == ORVEX_LOC_LOCAL) return ORVEX_LOC_LOCAL;
    auto *copy = static_cast<orvex_loc_t *>(
        __tavlok_calloc(1, sizeof(orvex_loc_t), kLocationType, ORVEX_SVCS_ALLOC_MODULE));
    if (!copy) {
        SVC_ERROR("orvex_services_init: no memory for the saved location");
        return nullptr;
    }
    loc_copy(copy, attr->loc);
    keep_for_process_lifetime(copy);
    return copy;
}

void release_location(orvex_loc_t *loc) {
    if (loc != ORVEX_LOC_LOCAL) __tavlok_free(loc);
}

// The thread's global context is needed by every resolution; failing to
// open or install it leaves the thread unusable.
void open_global_context(thread_data *td) {
    orvex_propdir_ctx_t ctx = 0;
    const int err = propdir_initialize(nullptr, &ctx);
    if (err) SVC_FATAL("propdir initialization failed: %s (%d)", orvex_errno_text(err), err);
    const int set_err = install_thread_context(&td->orvex_propdir_glob_ctx, ctx);
    if (set_err)
        SVC_FATAL("propdir context setting failed: %s (%d)", orvex_errno_text(set_err), set_err);
}

// The chassis context is optional: a failure is reported and the field
// stays empty.
void open_chassis_context(thread_data *td) {
    const char *path = read_env(kChassisPathEnv);
    if (!path) return;
    orvex_propdir_ctx_t ctx = 0;
    const int err = propdir_initialize(path, &ctx);
    if (err) {
        SVC_ERROR("chassis propdir initialization failed: %s (%d)", orvex_errno_text(err), err);
        return;
    }
    td->orvex_chassis_propdir_ctx = ctx;
}

orvex_svcs_handle_t *create_handle(thread_data *td, orvex_propdir_ctx_t ctx) {
    if (ctx == 0 && td->orvex_propdir_glob_ctx == 0) open_global_context(td);
    if (td->orvex_chassis_propdir_ctx == 0) open_chassis_context(td);

    auto *handle = static_cast<orvex_svcs_handle_t *>(
        __tavlok_calloc(1, sizeof(orvex_svcs_handle_t), kHandleType, ORVEX_SVCS_ALLOC_MODULE));
    if (!handle) {
        SVC_ERROR("orvex_services_init: no memory for a service handle");
        return nullptr;
    }
    keep_for_process_lifetime(handle);
    handle->handle_ctx = ctx;
    handle->saved_loc = ORVEX_LOC_LOCAL;
    handle->owner_tid = pthread_self();

    if (td->orvex_propdir_glob_ctx == 0) report_missing_global_context();
    SVC_DEBUG("Thread %p created service handle %p with TSD %p and propdir %p", self_ptr(),
              static_cast<void *>(handle), static_cast<void *>(td),
              reinterpret_cast<void *>(td->orvex_propdir_glob_ctx));
    return handle;
}

void save_location(orvex_svcs_handle_t *handle, orvex_loc_t *copy) {
    if (copy == ORVEX_LOC_LOCAL) return;
    SVC_DEBUG("Saving location attribute");
    release_location(handle->saved_loc);
    handle->saved_loc = copy;
}

}  // namespace

int services_init(orvex_svcs_handle_t **handle, const orvex_svcs_attr_t *attr,
                  orvex_propdir_ctx_t ctx) {
    if (!handle) {
        SVC_ERROR("Invalid null services handle");
        return EINVAL;
    }
    if (attr && !attr->loc) {
        SVC_ERROR("orvex_services_init: null location attribute");
        return EINVAL;
    }
    const bool update = attr && (attr->flags & ORVEX_SVCS_ATTR_UPDATE);
    if (update && !*handle) {
        SVC_ERROR("orvex_services_init: no service handle to update");
        return EINVAL;
    }

    orvex::services_trace_init();
    thread_data *td = orvex_svcs_get_thread_data();

    orvex_loc_t *copy = copy_location(attr);
    if (!copy) return ENOMEM;

    if (update) {
        orvex_svcs_check_owner(*handle, "orvex_services_init failed the thread check");
    } else {
        orvex_svcs_handle_t *created = create_handle(td, ctx);
        if (!created) {
            release_location(copy);
            return ENOMEM;
        }
        *handle = created;
    }
    save_location(*handle, copy);
    return 0;
}

}  // namespace orvex
