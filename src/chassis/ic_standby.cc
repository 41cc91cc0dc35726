// In-chassis standby (quad-supervisor PMX mode): which RP slot stands by
// inside its chassis, whether it is online, and the record of a skipped
// self test, the only value the library ever writes to a store.
#include "chassis/ic_standby.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "common/errno_text.h"
#include "common/trace.h"
#include "common/trusted_path.h"
#include "location/platform_features.h"
#include "runtime/store_text.h"

namespace orvex {
namespace {

constexpr const char *kLocalChassisStore = "/tmp/chassis/local";
constexpr const char *kCcStore = "/tmp/cc/propdir";
constexpr const char *kIcsGroup = "RPR";
constexpr const char *kIcsObject = "ic_standby";
constexpr const char *kSlotProperty = "slot";
constexpr const char *kStateProperty = "state";
constexpr const char *kPostObject = "post";
constexpr const char *kPostStatusProperty = "post_status";
constexpr char kPostSkipped[] = "skipped";
constexpr size_t kStateTextLen = 64;
constexpr size_t kPostObjectLen = 64;
constexpr size_t kStorePathLen = PATH_MAX;

struct IcsState {
    const char *word;
    size_t size;  // with the terminator
};
// Only the leading bytes are compared; the bare word is what callers get.
constexpr IcsState kIcsStates[] = {{"Ready", sizeof "Ready"},
                                   {"Not_Reachable", sizeof "Not_Reachable"}};
static_assert(sizeof "Not_Reachable" == ORVEX_ICS_STATE_LEN, "state buffer fits every word");

// A store below /tmp, opened for one call and closed when it ends. Anyone
// may create paths below /tmp: the store, and the objects and properties
// read or written in it, are used only when trusted (common/trusted_path).
class ScopedStore {
public:
    explicit ScopedStore(const char *fixed_path) {
        // A store that is no directory here may still open: a server's
        // store is only named by the path. Its entries are checked anyway.
        const int err = trusted_tmp_dir(fixed_path, path_, sizeof path_);
        if (err != 0 && err != ENOENT) return;
        orvex_propdir_ctx_t ctx = 0;
        if (propdir_initialize(path_, &ctx) == 0) ctx_ = ctx;
    }
    ~ScopedStore() {
        if (ctx_ != 0) (void)propdir_terminate(ctx_);
    }
    ScopedStore(const ScopedStore &) = delete;
    ScopedStore &operator=(const ScopedStore &) = delete;
    orvex_propdir_ctx_t ctx() const { return ctx_; }

    // False, traced, when `object` (a directory of the store) or, when
    // given, its `property` (a file in it) could have been planted or
    // changed by another user; the whole path from /tmp down is checked
    // again, so a store directory that appeared since the opening is
    // judged too. What does not exist is left to the store, which reports
    // it as always.
    bool entry_trusted(const char *object, const char *property) const {
        char dir[kStorePathLen];
        char file[kStorePathLen];
        int n = snprintf(dir, sizeof dir, "%s/%s", path_, object);
        if (n < 0 || static_cast<size_t>(n) >= sizeof dir) return false;
        if (property != nullptr) {
            n = snprintf(file, sizeof file, "%s/%s", dir, property);
            if (n < 0 || static_cast<size_t>(n) >= sizeof file) return false;
        }
        const int err = check_trusted_tmp_entry(dir, property != nullptr ? file : nullptr);
        if (err == 0 || err == ENOENT) return true;
        SVC_WARN("Not using %s: %s (%d)", property != nullptr ? file : dir, trust_refusal_text(err),
                 err);
        return false;
    }

private:
    char path_[kStorePathLen] = {};
    orvex_propdir_ctx_t ctx_ = 0;
};

// "<chassis>/RPR/ic_standby" of the chassis store; present or traced.
bool ics_object(unsigned int chassis, char (&object)[kStoreTextLen]) {
    const int n = snprintf(object, sizeof object, "%u/%s/%s", chassis, kIcsGroup, kIcsObject);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof object) return false;
    if (propdir_object_present(chassis_context(), object) != 0) {
        SVC_ERROR("ICS: %s ic_standby object not present", object);
        return false;
    }
    return true;
}

bool local_ics_object(char (&object)[kStoreTextLen]) {
    const int n = snprintf(object, sizeof object, "%s/%s", kIcsGroup, kIcsObject);
    return n > 0 && static_cast<size_t>(n) < sizeof object;
}

const IcsState *known_state(const char *text) {
    for (const IcsState &state : kIcsStates) {
        if (strncmp(text, state.word, state.size - 1) == 0) return &state;
    }
    return nullptr;
}

}  // namespace

int is_slot_ics(unsigned int chassis, unsigned int slot) {
    char object[kStoreTextLen];
    if (!ics_object(chassis, object)) return 0;
    uint32_t recorded = 0;
    if (propdir_property_get_uint32(chassis_context(), object, kSlotProperty, &recorded) != 0) {
        SVC_ERROR("Failed to get ICS slot");
        return 0;
    }
    return recorded == slot ? 1 : 0;
}

int is_slot_ics_local(int slot) {
    if (!is_quadsup_pmx_mode_supported()) return 0;
    ScopedStore store(kLocalChassisStore);
    if (store.ctx() == 0) {
        SVC_ERROR("propdir_initialize failed");
        return 0;
    }
    char object[kStoreTextLen];
    int32_t recorded = 0;
    if (!local_ics_object(object) || !store.entry_trusted(object, kSlotProperty) ||
        propdir_property_get_int32(store.ctx(), object, kSlotProperty, &recorded) != 0) {
        SVC_ERROR("Propdir get ic_standby property failed");
        return 0;
    }
    if (recorded != slot) return 0;
    SVC_NOTICE("RP slot %d is ICS-RPR", slot);
    return 1;
}

int is_ics_online(unsigned int chassis, unsigned int slot, char *state) {
    if (state == nullptr || !is_slot_ics(chassis, slot)) return 0;
    char object[kStoreTextLen];
    if (!ics_object(chassis, object)) return 0;
    char text[kStateTextLen];
    if (read_store_text(chassis_context(), object, kStateProperty, text) != 0) {
        SVC_ERROR("ICS : Failed to get ic_standby Property");
        return 0;
    }
    const IcsState *known = known_state(text);
    if (known == nullptr) return 0;
    memcpy(state, known->word, known->size);
    return 1;
}

void set_ics_post_skipped(int slot) {
    if (!is_quadsup_pmx_mode_supported()) {
        SVC_DEBUG("Not in Quad SUP PMX mode");
        return;
    }
    ScopedStore store(kCcStore);
    if (store.ctx() == 0) {
        SVC_ERROR("propdir_initialize failed");
        return;
    }
    char object[kPostObjectLen];
    const int n = snprintf(object, sizeof object, "%s/%d", kPostObject, slot);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof object) return;
    if (!store.entry_trusted(object, nullptr)) return;
    // The record is the platform's: only an existing object is written.
    const int present = propdir_object_present(store.ctx(), object);
    if (present != 0) {
        SVC_ERROR("propdir object not present: %s/%d error:%s \n", kPostObject, slot,
                  orvex_errno_text(present));
        return;
    }
    const size_t len = sizeof kPostSkipped - 1;
    const int err =
        propdir_property_set_existing(store.ctx(), object, kPostStatusProperty, kPostSkipped, &len);
    if (err != 0) SVC_ERROR("Unable to set POST STATUS property: %s", orvex_errno_text(err));
}

}  // namespace orvex
