// features: the boolean platform features, as the library's predicates
// answer them for this process.
#include <string.h>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "orvexctl.h"
#include "output.h"

namespace orvexctl {
namespace {

// Prints one line for each boolean feature by walking a table that pairs an output key with a
// library predicate. The launch state of the BP's zepd is added last and by its own path, because
// that call can fail, while the predicates in the table only answer zero or nonzero.
struct Feature {
    const char *key;
    int (*answer)(void);
};

// The order here is the order of the output, and the keys are what scripts read from the JSON. A
// predicate that takes no arguments and returns int needs only a row.
constexpr Feature kFeatures[] = {
    {"multi_chassis", orvex_platform_supports_multi_chassis},
    {"remote_chassis_ha", orvex_is_remote_chassis_ha},
    {"redundant_switch", orvex_platform_has_redundant_switch},
    {"redundant_cc", orvex_platform_has_redundant_cc},
    {"centralized_forwarding", orvex_platform_is_centralized_model},
    {"distributed_serdes_mgr", orvex_platform_is_distributed_serdes_mgr},
    {"pairmesh_virtual", orvex_platform_is_pairmesh_virtual_enabled},
    {"quad_sup_pmx", orvex_is_quadsup_pmx_mode_supported},
    {"fixed_rp_switch", orvex_platform_is_fixed_rp_switch},
    {"fixed_rp_and_bp_fru", orvex_platform_is_fixed_rp_and_bp_fru_enabled},
    {"virtual_switch", orvex_platform_is_virtual_switch},
    {"bp_fru", orvex_platform_has_bp_fru},
    {"local_fru_is_bp", orvex_is_local_fru_bp},
    {"fm_bp", orvex_platform_has_fm_bp},
    {"four_tuple_scheme", orvex_is_4_tuple_scheme_enabled},
    {"four_tuple_interface_names", orvex_is_4_tuple_interface_name_scheme_enabled},
    {"eobc_dual_subnets", orvex_platform_is_eobc_dual_subnets},
    {"standby_zep", orvex_chassis_configured_for_standby_zep},
    {"software_standby_zep", orvex_chassis_configured_for_sw_standby_zep},
    {"zepd_bp_by_config", orvex_platform_is_zepd_bp_enabled_by_config},
};

// The BP's zepd launch state is read from the thread's chassis store,
// which creating a handle opens; "not known yet" is an answer too.
Json zepd_bp_launched() {
    service_handle();
    int launched = 0;
    const int rc = orvex_platform_is_zepd_bp_launched(&launched);
    // Gives a boolean when the state is known and an object with the error otherwise; run_features
    // tells the two apart by type.
    if (rc == 0) return launched != 0;
    return Json{{"error", strerror(rc)}, {"errno", rc}};
}

void run_features() {
    Fields fields;
    for (const Feature &f : kFeatures) fields.add(f.key, f.answer() != 0);
    const Json zepd = zepd_bp_launched();
    // In text, any error reads "not known yet"; the JSON form keeps the error's text and number.
    fields.add("zepd_bp_launched", zepd, zepd.is_boolean() ? json_text(zepd) : "not known yet");
    emit(fields);
}

}  // namespace

void register_feature_commands(CLI::App &app) {
    app.add_subcommand("features", "Boolean platform features, as this process sees them")
        ->callback(run_features);
}

}  // namespace orvexctl
