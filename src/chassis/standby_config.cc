// Whether this chassis runs a standby instance of zepd: on its second RP,
// or in software on a single-RP chassis when the launcher asks for it.
#include "chassis/standby_config.h"

#include <string.h>

#include "common/env.h"
#include "common/pexa_keys.h"
#include "common/trace.h"

namespace orvex {
namespace {

constexpr const char *kDualZepEnv = "ORVEX_DUAL_ZEP_REQUESTED";
constexpr const char *kRequested = "1";

bool chassis_has_second_rp() { return attr::u8(key::kNumSlotsRp) > 1; }

bool dual_zep_requested() {
    const char *value = lookup_env(kDualZepEnv);
    return value != nullptr && strcmp(value, kRequested) == 0;
}

}  // namespace

int chassis_configured_for_standby_zep() {
    if (chassis_has_second_rp()) return 1;
    return dual_zep_requested() ? 1 : 0;
}

int chassis_configured_for_sw_standby_zep() {
    // With a second RP the standby runs there, not in software.
    if (chassis_has_second_rp()) return 0;
    return dual_zep_requested() ? 1 : 0;
}

}  // namespace orvex
