// Boolean platform features: each a flag of the attribute store, answered
// as read. The multi-chassis and BP tests also ask where the caller runs.
#include "location/platform_features.h"

#include "common/pexa_keys.h"
#include "common/trace.h"
#include "location/resolve_local.h"

namespace orvex {

using attr::flag;
using attr::local_flag;

namespace {

// Type of the calling FRU; false, after an error trace naming the type the
// caller tests for, when it cannot be resolved.
bool resolve_local_fru(const char *tested, orvex_fru_t *fru) {
    orvex_loc_t loc;
    int rc = resolve_local(nullptr, &loc);
    if (rc != 0) {
        SVC_ERROR("Failed to get local FRU %s location: %d", tested, rc);
        return false;
    }
    *fru = loc.fru;
    return true;
}

int as_int(bool value) { return value ? 1 : 0; }

}  // namespace

int platform_is_distributed_serdes_mgr() { return as_int(flag(key::kSerdesMgrDist)); }
int platform_is_centralized_model() { return as_int(local_flag(key::kCentralizedForwarding)); }
int platform_is_pairmesh_virtual_enabled() { return as_int(local_flag(key::kPairmeshVirtualMode)); }
int platform_is_fixed_rp_switch() { return as_int(local_flag(key::kSingleIomdCc)); }
int platform_is_fixed_rp_and_bp_fru_enabled() {
    return as_int(local_flag(key::kSingleIomdCc) && flag(key::kBpFru));
}
int platform_has_bp_fru() { return as_int(flag(key::kBpFru)); }
int is_quadsup_pmx_mode_supported() { return as_int(local_flag(key::kQuadSupPmxMode)); }
int platform_is_virtual_switch() { return as_int(flag(key::kVirtualSwitch)); }
int platform_has_fm_bp() { return as_int(flag(key::kFmbpPresent)); }
int is_remote_chassis_ha() { return as_int(flag(key::kRemoteChassisHa)); }
int platform_has_redundant_cc() { return as_int(local_flag(key::kRedundantCcs)); }
int platform_has_redundant_switch() { return as_int(local_flag(key::kStacking)); }

int is_local_fru_bp() {
    if (!flag(key::kBpFru)) return 0;
    orvex_fru_t fru;
    return as_int(resolve_local_fru("BP", &fru) && fru == ORVEX_FRU_BP);
}

// A dynamic (test) launch is never multi-chassis. Where the platform says
// so, a process on a CC sees one chassis; so does one whose FRU is unknown.
int platform_supports_multi_chassis() {
    if (env_is_orvex_dynamic_launch()) return 0;
    if (flag(key::kMultiChassisLocalCc)) {
        orvex_fru_t fru;
        if (!resolve_local_fru("CC", &fru) || fru == ORVEX_FRU_CC) return 0;
    }
    if (flag(key::kStacking)) return 1;
    return as_int(flag(key::kRemoteChassisHa));
}

}  // namespace orvex
