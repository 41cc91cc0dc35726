// Boolean platform features: each a flag of the attribute store, answered
// as read. The multi-chassis and BP tests also ask where the caller runs.
#include "common/trace.h"
#include "common/pexa_keys.h"

using orvex::attr::flag;
using orvex::attr::local_flag;
namespace key = orvex::key;

namespace {

// Type of the calling FRU; false, after an error trace naming the type the
// caller tests for, when it cannot be resolved.
bool resolve_local_fru(const char *tested, orvex_fru_t *fru) {
    orvex_loc_t loc;
    int rc = orvex_resolve_local(nullptr, &loc);
    if (rc != 0) {
        SVC_ERROR("Failed to get local FRU %s location: %d", tested, rc);
        return false;
    }
    *fru = loc.fru;
    return true;
}

int as_int(bool value) { return value ? 1 : 0; }

}  // namespace

extern "C" {

int orvex_platform_is_distributed_serdes_mgr(void) { return as_int(flag(key::kSerdesMgrDist)); }
int orvex_platform_is_centralized_model(void) {
    return as_int(local_flag(key::kCentralizedForwarding));
}
int orvex_platform_is_pairmesh_virtual_enabled(void) {
    return as_int(local_flag(key::kPairmeshVirtualMode));
}
int orvex_platform_is_fixed_rp_switch(void) { return as_int(local_flag(key::kSingleIomdCc)); }
int orvex_platform_is_fixed_rp_and_bp_fru_enabled(void) {
    return as_int(local_flag(key::kSingleIomdCc) && flag(key::kBpFru));
}
int orvex_platform_has_bp_fru(void) { return as_int(flag(key::kBpFru)); }
int orvex_is_quadsup_pmx_mode_supported(void) { return as_int(local_flag(key::kQuadSupPmxMode)); }
int orvex_platform_is_virtual_switch(void) { return as_int(flag(key::kVirtualSwitch)); }
int orvex_platform_has_fm_bp(void) { return as_int(flag(key::kFmbpPresent)); }
int orvex_is_remote_chassis_ha(void) { return as_int(flag(key::kRemoteChassisHa)); }
int orvex_platform_has_redundant_cc(void) { return as_int(local_flag(key::kRedundantCcs)); }
int orvex_platform_has_redundant_switch(void) { return as_int(local_flag(key::kStacking)); }

int orvex_is_local_fru_bp(void) {
    if (!flag(key::kBpFru)) return 0;
    orvex_fru_t fru;
    return as_int(resolve_local_fru("BP", &fru) && fru == ORVEX_FRU_BP);
}

// A dynamic (test) launch is never multi-chassis. Where the platform says
// so, a process on a CC sees one chassis; so does one whose FRU is unknown.
int orvex_platform_supports_multi_chassis(void) {
    if (env_is_orvex_dynamic_launch()) return 0;
    if (flag(key::kMultiChassisLocalCc)) {
        orvex_fru_t fru;
        if (!resolve_local_fru("CC", &fru) || fru == ORVEX_FRU_CC) return 0;
    }
    if (flag(key::kStacking)) return 1;
    return as_int(flag(key::kRemoteChassisHa));
}

}  // extern "C"
