// The attribute store's numbers feed the library's own arithmetic: with
// every key at an extreme value, no query may overflow, index past a
// table or answer outside its documented range.
#include <arpa/inet.h>
#include <errno.h>
#include <limits.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chassis_sim.h"
#include "hostile_inputs.h"

namespace {

using namespace orvex_test;

// An address of the plan (first octet 10, network order) or 0 for none.
bool in_plan(uint32_t net) { return net == 0 || (ntohl(net) >> 24) == 10; }

// Every key the example chassis sets, and the flags and address octets it
// leaves out, at one value: 0 (as if absent), the highest values, or the
// sign bit of each width.
std::string extreme_attribute_store(const std::string &value) {
    // If the example file can't be opened, the loop below adds nothing and the text holds just the
    // fixed keys appended after it.
    std::string text;
    std::ifstream example(orvex_test::data_path("chassis/example/pexa.conf"));
    // Keeps the key up to its first space and swaps the rest for the value, so "PEXAKEY_X 4"
    // becomes "PEXAKEY_X 0x80". Lines that don't start with PEXAKEY_ are dropped.
    for (std::string line; std::getline(example, line);)
        if (line.rfind("PEXAKEY_", 0) == 0)
            text += line.substr(0, line.find(' ')) + " " + value + "\n";
    // Names stand here without their common prefix, which the loop body adds. A key that the
    // example also sets would appear twice, but with the same value, so the order of the two parts
    // doesn't matter.
    for (const char *key :
         {"CLUSTER_ADDR_NODE_BASE", "CLUSTER_ADDR_YVAL", "CLUSTER_ADDR_ZVAL",
          "EOBC_RP_SLOT_BASED_IP", "FMBP_PRESENT", "FOUR_TUPLE_BACKEND",
          "FOUR_TUPLE_INTERFACE_NAME", "LOCAL_IP_XVAL_VELA", "ORVEX_LOC_BAY_RP_FOR_FC",
          "PAIRMESH_VIRTUAL_MODE", "QUAD_SUP_PMX_MODE", "REDUNDANT_RPS", "SINGLE_IOMD_CC",
          "VIRTUAL_SWITCH", "ZEPD_BP_BY_CONFIG"})
        text += std::string("PEXAKEY_CHASSIS_ATTRS_") + key + " " + value + "\n";
    return text;
}

// The store's numbers feed the library's own arithmetic: at their
// extremes no sum, product or table index may overflow.
TEST(ApiRobustness, QueriesOfAnExtremeAttributeStore) {
    // Read as signed numbers of their own width, 0x80 is -128, 0x8000 is -32768, and 0xFFFFFFFF in
    // 32 bits is -1.
    for (const char *value : {"0", "0xFFFFFFFF", "0x80", "0x8000", "0x80000000"}) {
        SCOPED_TRACE(value);
        SimChassis chassis("example");
        // The file and the variable naming it must be in place before the reload, and the reload
        // before the first query, or a pass could answer from the previous value.
        chassis.write("pexa.conf", extreme_attribute_store(value));
        chassis.set_env("ORVEX_PEXA_FILE", (chassis.root() + "/pexa.conf").c_str());
        chassis.set_env("ORVEX_FRU_LOCAL", "ORVEX_FRU_RP");
        chassis.set_env("ORVEX_SLOT_LOCAL", "0");
        pexa_sim_reload();
        // The bound is unsigned, so a negative count fails as well: -1 compares as 4294967295.
        for (auto query :
             {orvex_chassis_max_rps_pf, orvex_chassis_max_fps_pf, orvex_chassis_max_ccs_pf,
              orvex_chassis_max_fcs_pf, orvex_chassis_max_bps_pf, orvex_max_chassis_count_per_pf})
            EXPECT_LE(query(), 510u);
        // Only the form of the answer is checked, not which one it is. Masking out bit 0 leaves
        // zero for 0 and 1 alone; 2 leaves 2, and -1 leaves -2.
        for (auto predicate : {orvex_platform_is_distributed_serdes_mgr,
                               orvex_platform_is_centralized_model,
                               orvex_platform_is_pairmesh_virtual_enabled,
                               orvex_platform_is_fixed_rp_switch,
                               orvex_platform_is_fixed_rp_and_bp_fru_enabled,
                               orvex_platform_has_bp_fru,
                               orvex_is_quadsup_pmx_mode_supported,
                               orvex_platform_is_virtual_switch,
                               orvex_platform_has_fm_bp,
                               orvex_is_remote_chassis_ha,
                               orvex_platform_has_redundant_cc,
                               orvex_platform_has_redundant_switch,
                               orvex_is_local_fru_bp,
                               orvex_platform_supports_multi_chassis,
                               orvex_platform_is_eobc_dual_subnets,
                               orvex_is_4_tuple_scheme_enabled,
                               orvex_is_4_tuple_interface_name_scheme_enabled,
                               orvex_chassis_configured_for_standby_zep,
                               orvex_chassis_configured_for_sw_standby_zep,
                               orvex_platform_is_zepd_bp_enabled_by_config})
            EXPECT_EQ(predicate() & ~1, 0);
        EXPECT_NE(orvex_resolve_active_rp_property(), nullptr);
        EXPECT_NE(orvex_resolve_standby_rp_property(), nullptr);
        // Starts at -1 so that the expected maximum is -1 when no type has a slot. It is int16_t
        // because std::max needs both arguments of one type.
        int16_t relative_end_max = -1;
        for (orvex_fru_t fru : {ORVEX_FRU_RP, ORVEX_FRU_FP, ORVEX_FRU_CC, ORVEX_FRU_BP})
            relative_end_max = std::max(relative_end_max, orvex_slot_relative_end(fru));
        EXPECT_EQ(orvex_slot_relative_end_max(), relative_end_max);
        services_trace_init();
        // A null handle returns from the whole test body, so the remaining values are not tried
        // either.
        ASSERT_NE(chassis.handle(), nullptr);
        EXPECT_NE(orvex_propdir_context(), 0u);
        for (orvex_fru_t fru : kAllFrus) {
            SCOPED_TRACE("fru " + std::to_string(fru));
            const int16_t start = orvex_slot_start(fru);
            const int16_t end_real = orvex_slot_end_real(fru);
            // A type the store rules out must give the empty answers; end_real is not checked for
            // valid types.
            if (!orvex_fru_valid(fru)) {
                EXPECT_EQ(end_real, -1);
                EXPECT_EQ(orvex_global_slot_end(fru), -1);
                EXPECT_EQ(orvex_chassis_fru_type_max_bays(fru), 0u);
            }
            for (int n : kNumbers) {
                SCOPED_TRACE("number " + std::to_string(n));
                // An absolute slot lies in its type's block and reads back.
                const int16_t abs = orvex_slot_absolute(fru, n);
                // -1 is a refusal and skips the reverse lookups. Reading back catches truncation:
                // if n = 65536 were cut to slot 0, it would read back as 0 and fail.
                EXPECT_TRUE(abs == -1 || (abs >= start && orvex_fru_absolute(abs) == fru &&
                                          orvex_slot_relative(abs) == n))
                    << abs;
                EXPECT_TRUE(is_flag(orvex_fru_slot_valid(fru, n)));
                EXPECT_TRUE(is_flag(orvex_fru_bay_valid(fru, n)));
                // The first argument keeps only the low 16 bits while the last keeps all of n, so
                // 65536 is passed as 0 and as 65536.
                EXPECT_TRUE(is_flag(orvex_is_vslot_in_range(static_cast<int16_t>(n), fru, n)));
                const orvex_loc_t loc{fru, static_cast<int16_t>(n), 0, static_cast<int16_t>(n), 0};
                // A global number is -1 or one of the record's own type.
                const int16_t g = orvex_global_location_to_absolute(&loc);
                // The upper limit comes from the library under the same extreme store, so it moves
                // with the value under test.
                EXPECT_TRUE(g == -1 || (g >= 0 && g < orvex_max_abs_slot_number() &&
                                        orvex_global_absolute_to_fru_type(g) == fru))
                    << g;
                EXPECT_TRUE(in_plan(orvex_get_role_addr(1, loc, 1)));
                EXPECT_TRUE(in_plan(orvex_get_pri_roleaddr(fru, static_cast<int16_t>(n))));
            }
        }
        for (int n : kNumbers) {
            SCOPED_TRACE("number " + std::to_string(n));
            const int16_t rel = orvex_slot_relative(n);
            EXPECT_TRUE(rel >= -1) << rel;
            EXPECT_TRUE(is_flag(orvex_is_cc_active(n)));
            orvex_loc_t loc{};
            // Called just to run with this number: its outcome is not checked, and loc is reused
            // by the next call.
            orvex_global_absolute_to_location(n, &loc);
            // The cast turns negative numbers into large ones, -1 into 0xFFFFFFFF; an unknown
            // number may fail, but only with one of the listed codes.
            const int rc = orvex_get_fru_location(static_cast<uint32_t>(n), &loc);
            EXPECT_TRUE(rc == 0 || rc == EINVAL || rc == ENOENT || rc == EAGAIN) << rc;
            char buf[ORVEX_ANYSLOT_STR_LEN];
            // Compares addresses, not text: the call must return the caller's own buffer.
            EXPECT_EQ(orvex_anyslot_to_string(n, "", buf), buf);
            // The search is bounded by the buffer size, since strlen would run past the end if the
            // terminator were missing.
            EXPECT_TRUE(memchr(buf, '\0', sizeof buf) != nullptr);
        }
    }
}

}  // namespace
