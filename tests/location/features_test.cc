// Platform feature predicates on a simulated chassis.
#include <gtest/gtest.h>

#include "chassis_sim.h"

namespace {

using orvex_test::Capture;
using orvex_test::SimChassis;

// Checks the platform predicates by writing attribute values and environment variables into a
// simulated chassis and comparing the int each predicate returns with the expected 0 or 1. A row
// here ties one predicate to the attribute that must drive it, for the cross-check in which that
// flag is set against the rest. The later tests cover answers that combine two attributes or also
// depend on where the caller runs. Each test rewrites values on a single chassis between calls, so
// a predicate must see a change made within the same process.
struct FlagCase {
    const char *name;
    int (*predicate)(void);
    const char *key;
};

constexpr FlagCase kSingleFlags[] = {
    {"distributed_serdes_mgr", orvex_platform_is_distributed_serdes_mgr,
     "PEXAKEY_CHASSIS_ATTRS_SERDES_MGR_DIST"},
    {"centralized_model", orvex_platform_is_centralized_model,
     "PEXAKEY_CHASSIS_ATTRS_CENTRALIZED_FORWARDING"},
    {"pairmesh_virtual", orvex_platform_is_pairmesh_virtual_enabled,
     "PEXAKEY_CHASSIS_ATTRS_PAIRMESH_VIRTUAL_MODE"},
    {"fixed_rp_switch", orvex_platform_is_fixed_rp_switch, "PEXAKEY_CHASSIS_ATTRS_SINGLE_IOMD_CC"},
    {"has_bp_fru", orvex_platform_has_bp_fru, "PEXAKEY_CHASSIS_ATTRS_BP_FRU"},
    {"quadsup_pmx", orvex_is_quadsup_pmx_mode_supported, "PEXAKEY_CHASSIS_ATTRS_QUAD_SUP_PMX_MODE"},
    {"virtual_switch", orvex_platform_is_virtual_switch, "PEXAKEY_CHASSIS_ATTRS_VIRTUAL_SWITCH"},
    {"fm_bp", orvex_platform_has_fm_bp, "PEXAKEY_CHASSIS_ATTRS_FMBP_PRESENT"},
    {"remote_chassis_ha", orvex_is_remote_chassis_ha, "PEXAKEY_CHASSIS_ATTRS_REMOTE_CHASSIS_HA"},
    {"redundant_cc", orvex_platform_has_redundant_cc, "PEXAKEY_CHASSIS_ATTRS_REDUNDANT_CCS"},
    {"redundant_switch", orvex_platform_has_redundant_switch, "PEXAKEY_CHASSIS_ATTRS_STACKING"},
};

// Each answers its own flag, and only it: every other flag is set the
// opposite way.
TEST(Features, EachPredicateAnswersItsFlag) {
    SimChassis chassis("example");
    for (const FlagCase &c : kSingleFlags) {
        for (bool value : {true, false}) {
            // This loop also writes c.key with the opposite value, so the write of c.key has to
            // come after it. For "fm_bp" with value true, all eleven keys become "false" first and
            // then the FMBP key alone "true"; a predicate reading a neighbour's key would return
            // 0.
            for (const FlagCase &other : kSingleFlags)
                chassis.set_attr(other.key, value ? "false" : "true");
            chassis.set_attr(c.key, value ? "true" : "false");
            EXPECT_EQ(c.predicate(), value ? 1 : 0) << c.name << " " << value;
        }
    }
}

TEST(Features, FixedRpAndBpNeedsBoth) {
    SimChassis chassis("example");
    const struct {
        const char *fixed, *bp;
        int expected;
    } cases[] = {
        {"false", "true", 0}, {"true", "false", 0}, {"true", "true", 1}, {"false", "false", 0}};
    for (const auto &c : cases) {
        chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_SINGLE_IOMD_CC", c.fixed);
        chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_BP_FRU", c.bp);
        EXPECT_EQ(orvex_platform_is_fixed_rp_and_bp_fru_enabled(), c.expected)
            << c.fixed << "/" << c.bp;
        // The plain BP predicate must not inherit the combined condition: in the row false/true
        // the call above gives 0 and this one gives 1.
        EXPECT_EQ(orvex_platform_has_bp_fru(), std::string(c.bp) == "true" ? 1 : 0);
    }
}

TEST(Features, MultiChassisFromStackingOrRemoteHa) {
    SimChassis chassis("example");
    const struct {
        const char *stacking, *ha;
        int expected;
    } cases[] = {
        {"false", "false", 0}, {"false", "true", 1}, {"true", "false", 1}, {"true", "true", 1}};
    for (const auto &c : cases) {
        chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_STACKING", c.stacking);
        chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_REMOTE_CHASSIS_HA", c.ha);
        EXPECT_EQ(orvex_platform_supports_multi_chassis(), c.expected) << c.stacking << c.ha;
    }
    // A dynamic launch is never multi-chassis.
    chassis.set_env("ORVEX_DYNAMIC_LAUNCH", "1");
    // The last row left both flags "true", which gave 1 in the loop, so only the variable can
    // account for the 0 here.
    EXPECT_EQ(orvex_platform_supports_multi_chassis(), 0);
}

TEST(Features, MultiChassisAsksWhereTheCallerRuns) {
    SimChassis chassis("example");
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_STACKING", "true");
    // With this flag set, stacking alone no longer settles the answer: the local FRU counts too.
    // On the same attributes a CC gets 0 and an RP gets 1.
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_MULTI_CHASSIS_LOCAL_CC", "true");
    // The environment describes the local FRU only when slot and FRU are both set, so the slot is
    // needed here although its number is not checked.
    chassis.set_env("ORVEX_SLOT_LOCAL", "1");
    chassis.set_env("ORVEX_FRU_LOCAL", "ORVEX_FRU_CC");
    EXPECT_EQ(orvex_platform_supports_multi_chassis(), 0);
    chassis.set_env("ORVEX_FRU_LOCAL", "ORVEX_FRU_RP");
    EXPECT_EQ(orvex_platform_supports_multi_chassis(), 1);

    // A local FRU that cannot be resolved gives 0 with an error trace, even though stacking is
    // still "true". The 22 in the text is EINVAL on Linux.
    chassis.set_env("ORVEX_FRU_LOCAL", "ORVEX_FRU_XX");
    Capture capture;
    EXPECT_EQ(orvex_platform_supports_multi_chassis(), 0);
    EXPECT_EQ(capture.count_trace(TRACE_LEVEL_ERROR, "Failed to get local FRU CC location: 22"), 1);
}

TEST(Features, LocalFruBp) {
    SimChassis chassis("example");
    chassis.set_env("ORVEX_SLOT_LOCAL", "0");
    chassis.set_env("ORVEX_FRU_LOCAL", "ORVEX_FRU_BP");
    EXPECT_EQ(orvex_is_local_fru_bp(), 1);
    chassis.set_env("ORVEX_FRU_LOCAL", "ORVEX_FRU_RP");
    EXPECT_EQ(orvex_is_local_fru_bp(), 0);

    chassis.set_env("ORVEX_FRU_LOCAL", "bogus");
    {
        Capture capture;
        EXPECT_EQ(orvex_is_local_fru_bp(), 0);
        EXPECT_EQ(capture.count_trace(TRACE_LEVEL_ERROR, "Failed to get local FRU BP location: 22"),
                  1);
    }
    // Without a BP FRU nothing is resolved.
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_BP_FRU", "false");
    // ORVEX_FRU_LOCAL still holds "bogus", so an attempt to resolve it would trace an error as
    // above. No trace at all shows that the BP flag is tested first.
    Capture capture;
    EXPECT_EQ(orvex_is_local_fru_bp(), 0);
    EXPECT_EQ(capture.traces().size(), 0u);
}

}  // namespace
