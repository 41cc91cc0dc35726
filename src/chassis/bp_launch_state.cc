// Whether the BP's own zepd is launched: definite from the platform
// attributes, or from the chassis store once another part of the
// platform has recorded the configuration's decision there.
#include "chassis/bp_launch_state.h"

#include <errno.h>
#include <string.h>

#include "common/pexa_keys.h"
#include "common/trace.h"
#include "location/platform_features.h"
#include "runtime/store_text.h"

namespace orvex {
namespace {

constexpr const char *kLaunchProperty = "bootstrap_launch_zepd_bp";
// Both values are compared with their terminator, so "1\n" is neither.
constexpr char kLaunched[] = "1";
constexpr char kNotLaunched[] = "0";

enum class LaunchValue { kYes, kNo, kUnknown };

LaunchValue classify(const char *value) {
    if (memcmp(value, kLaunched, sizeof kLaunched) == 0) return LaunchValue::kYes;
    if (memcmp(value, kNotLaunched, sizeof kNotLaunched) == 0) return LaunchValue::kNo;
    return LaunchValue::kUnknown;
}

// The recorded decision: 0 with *launched set, else EAGAIN (traced).
int read_launch_property(int *launched) {
    const orvex_propdir_ctx_t ctx = chassis_context();
    if (ctx == 0) {
        SVC_ERROR("zepd bp launched: FALSE, failed to get propdir context");
        return EAGAIN;
    }
    const int present = propdir_property_present(ctx, kStoreRootObject, kLaunchProperty);
    if (present != 0) {
        SVC_NOTICE("zepd_bp launched: FALSE, bootstrap_launch_zepd_bp propdir property missing %d",
                   present);
        return EAGAIN;
    }
    // Zeroed with one byte kept back, so the value is always terminated.
    char value[kStoreTextLen] = {};
    size_t len = sizeof value - 1;
    const int err = propdir_property_get(ctx, kStoreRootObject, kLaunchProperty, value, &len);
    if (err != 0) {
        SVC_ERROR("Could not get propdir property bootstrap_launch_zepd_bp, %d", err);
        return EAGAIN;
    }
    switch (classify(value)) {
        case LaunchValue::kYes:
            SVC_NOTICE(
                "zepd_bp launched:  bootstrap_launch_zepd_bp propdir property present and set "
                "to TRUE");
            *launched = 1;
            return 0;
        case LaunchValue::kNo:
            SVC_NOTICE(
                "zepd_bp launched:  bootstrap_launch_zepd_bp propdir property present and set "
                "to FALSE");
            *launched = 0;
            return 0;
        case LaunchValue::kUnknown: break;
    }
    SVC_NOTICE(
        "Couldn't get the valid value for bootstrap_launch_zepd_bp need retry  val = %s "
        "len = %d",
        value, static_cast<int>(len));
    return EAGAIN;
}

}  // namespace

int platform_is_zepd_bp_enabled_by_config() {
    return pexa_get_boolean(nullptr, key::kZepdBpByConfig, 0);
}

int platform_is_zepd_bp_launched(int *launched) {
    if (launched == nullptr) {
        SVC_NOTICE("NULL pointer received.");
        return EINVAL;
    }
    if (!platform_has_bp_fru()) {
        SVC_NOTICE("zepd bp launched: FALSE, platform does not support BP FRU");
        *launched = 0;
        return 0;
    }
    if (!platform_is_zepd_bp_enabled_by_config()) {
        SVC_NOTICE("zepd bp launched: TRUE, platform does not need explicit NGPMX config");
        *launched = 1;
        return 0;
    }
    return read_launch_property(launched);
}

}  // namespace orvex
