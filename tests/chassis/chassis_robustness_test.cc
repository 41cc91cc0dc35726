// Hostile numbers and store values at the multi-chassis queries: global
// numbers never wrap into another type's block, store values are refused
// rather than cut into numbers.
#include <arpa/inet.h>
#include <errno.h>
#include <limits.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostile_inputs.h"
#include "multichassis_world.h"

namespace {

using namespace orvex_test;

using MultiChassisRobustness = mc_test::TwoChassisTest;

// Every answer is -1 or a number of the record's own FRU type: no sum may
// wrap into another type's block, or below -1.
TEST_F(MultiChassisRobustness, GlobalNumbersNeverWrap) {
    // One more than the highest number in use, so valid answers run from 0 to size - 1.
    const int16_t size = orvex_max_abs_slot_number();
    for (orvex_fru_t fru : kAllFrus) {
        // A type that is not valid has no block, so both of its bounds must read -1 and not some
        // number that a caller could add to.
        if (!orvex_fru_valid(fru)) {
            EXPECT_EQ(orvex_global_slot_start(fru), -1);
            EXPECT_EQ(orvex_global_slot_end(fru), -1);
        }
        // The same list serves as chassis and as slot, so each extreme is paired with each other
        // one. A sum that stays in range for one large field alone is thus also tried with a
        // second one.
        for (int16_t chassis : kFields) {
            for (int16_t slot : kFields) {
                const orvex_loc_t loc{fru, slot, 0, chassis, 0};
                SCOPED_TRACE(describe(loc));
                const int16_t g = orvex_global_location_to_absolute(&loc);
                // Being below size is not enough: a wrapped or overlong sum can still land inside
                // the space, in a neighbour's block. Converting the number back to its type
                // catches that.
                EXPECT_TRUE(g == -1 ||
                            (g >= 0 && g < size && orvex_global_absolute_to_fru_type(g) == fru))
                    << g;
            }
            // The two range calls have no expected values here. They only have to return for any
            // input, also when the caller passes no place for the bounds.
            uint16_t first = 0, last = 0;
            orvex_get_virtual_slot_range(chassis, fru, &first, &last);
            orvex_get_virtual_slot_range(chassis, fru, nullptr, nullptr);
            // Clearing the lowest bit leaves 0 for the answers 0 and 1 alone. An answer of 2 stays
            // 2 and -1 becomes -2, so both would fail.
            for (int v : kNumbers) EXPECT_EQ(orvex_is_vslot_in_range(chassis, fru, v) & ~1, 0);
        }
    }
    // Any int may be asked about, and the type that comes back is either none or a valid one.
    for (int g : kNumbers) {
        const orvex_fru_t fru = orvex_global_absolute_to_fru_type(g);
        EXPECT_TRUE(fru == ORVEX_FRU_NONE || orvex_fru_valid(fru)) << g;
        orvex_loc_t loc{};
        // With a null record or ORVEX_LOC_LOCAL there is nothing to fill, and the calls must still
        // return.
        orvex_global_absolute_to_location(g, &loc);
        orvex_global_absolute_to_location(g, nullptr);
        orvex_global_absolute_to_location(g, ORVEX_LOC_LOCAL);
    }
    // This query has no error code, so a missing location is answered as not valid.
    EXPECT_EQ(orvex_global_loc_valid(nullptr), 0);
    EXPECT_EQ(orvex_global_loc_valid(ORVEX_LOC_LOCAL), 0);
    for (const orvex_loc_t &loc : hostile_locations())
        EXPECT_EQ(orvex_global_loc_valid(&loc) & ~1, 0) << describe(loc);
}

TEST_F(MultiChassisRobustness, ChassisQueriesRefuseMissingArguments) {
    // One flag is shared by all the refused calls of the loop and checked once after it, so a
    // write by any of them would show.
    int flag = 7;
    // A null pointer and ORVEX_LOC_LOCAL both count as no location here. The casts give the braced
    // list one element type, which its deduction needs.
    for (const orvex_loc_t *missing : {static_cast<const orvex_loc_t *>(nullptr),
                                       static_cast<const orvex_loc_t *>(ORVEX_LOC_LOCAL)}) {
        EXPECT_EQ(orvex_is_location_on_member_chassis(missing, &flag), EINVAL);
        EXPECT_EQ(orvex_is_location_on_controller_chassis(missing, &flag), EINVAL);
        EXPECT_EQ(orvex_is_location_on_global_active_chassis(missing, &flag), EINVAL);
        char buf[8];
        EXPECT_EQ(orvex_location_get_chassis_property(missing, "rp_slot", buf, sizeof buf), EINVAL);
    }
    EXPECT_EQ(flag, 7);
    EXPECT_EQ(orvex_am_i_global_active(nullptr), EINVAL);
    EXPECT_EQ(orvex_platform_is_zepd_bp_launched(nullptr), EINVAL);
    orvex_loc_t loc{};
    for (orvex_loc_t *missing : {static_cast<orvex_loc_t *>(nullptr), ORVEX_LOC_LOCAL}) {
        // A null handle is accepted by the resolvers, so the EINVAL comes from the missing record
        // and not from the handle.
        EXPECT_EQ(orvex_resolve_global_location(nullptr, missing), EINVAL);
        EXPECT_EQ(orvex_resolve_node_location(nullptr, missing), EINVAL);
        for (orvex_fru_t fru : kAllFrus) {
            EXPECT_EQ(orvex_resolve_global_active(nullptr, fru, missing), EINVAL);
            EXPECT_EQ(orvex_resolve_global_standby(nullptr, fru, missing), EINVAL);
            EXPECT_EQ(orvex_resolve_global_role(nullptr, fru, 5, missing), EINVAL);
        }
    }
    // Here the record is real and only the type is bad, which separates this refusal from the one
    // above.
    for (orvex_fru_t fru : kBadFrus) {
        EXPECT_EQ(orvex_resolve_global_active(nullptr, fru, &loc), EINVAL);
        EXPECT_EQ(orvex_resolve_global_standby(nullptr, fru, &loc), EINVAL);
    }
    const orvex_loc_t rp = mc_test::make_loc(ORVEX_FRU_RP, 0, 0, 1);
    for (const orvex_loc_t &l : {rp}) {
        // The reverse of the first loop: the location is good and the place for the answer is
        // missing.
        EXPECT_EQ(orvex_is_location_on_member_chassis(&l, nullptr), EINVAL);
        EXPECT_EQ(orvex_is_location_on_controller_chassis(&l, nullptr), EINVAL);
        EXPECT_EQ(orvex_is_location_on_global_active_chassis(&l, nullptr), EINVAL);
        EXPECT_EQ(orvex_location_get_chassis_property(&l, nullptr, nullptr, 0), EINVAL);
        // One byte has room for the terminator only. The call must report ENOSPC and still leave a
        // terminated string behind.
        Block one(1);
        EXPECT_EQ(orvex_location_get_chassis_property(&l, "chassis_role", one.get(), 1), ENOSPC);
        EXPECT_TRUE(one.terminated());
        for (const std::string &property : hostile_texts()) {
            Block buf(32);
            // Which error comes back is left open; only a success for a property with such a name
            // would be wrong.
            EXPECT_NE(orvex_location_get_chassis_property(&l, property.c_str(), buf.get(), 32), 0);
        }
    }
}

// A yes/no query answers 0 or 1 on success and leaves its out-slot alone
// on failure.
void expect_flag_or_untouched(int (*query)(const orvex_loc_t *, int *), const orvex_loc_t &loc) {
    // 7 is neither answer, so a query that writes 0 and then fails is caught just like one that
    // writes 1.
    int flag = 7;
    if (query(&loc, &flag) == 0) {
        EXPECT_TRUE(is_flag(flag)) << flag;
    } else {
        EXPECT_EQ(flag, 7);
    }
}

// Success or failure is mostly left open for these inputs. What is checked is the form of the
// answer: flags stay 0 or 1, strings are terminated and slots are in range.
TEST_F(MultiChassisRobustness, ChassisQueriesOfExtremeNumbers) {
    for (const orvex_loc_t &loc : hostile_locations()) {
        SCOPED_TRACE(describe(loc));
        // The three queries share one signature, so a single helper can check them all.
        for (auto query :
             {orvex_is_location_on_member_chassis, orvex_is_location_on_controller_chassis,
              orvex_is_location_on_global_active_chassis})
            expect_flag_or_untouched(query, loc);
        Block buf(32);
        // Only a success promises a string, so the buffer is not looked at after a failure.
        if (orvex_location_get_chassis_property(&loc, "rp_slot", buf.get(), 32) == 0) {
            EXPECT_TRUE(buf.terminated());
        }
        char state[ORVEX_ICS_STATE_LEN];
        // Without a state buffer the answer is 0. The casts turn a negative field into a huge
        // unsigned one, for example -1 into UINT_MAX, which the query must cope with as well.
        EXPECT_EQ(orvex_is_ics_online(static_cast<unsigned>(loc.chassisnum),
                                      static_cast<unsigned>(loc.slotnum), nullptr),
                  0);
        EXPECT_TRUE(is_flag(orvex_is_ics_online(static_cast<unsigned>(loc.chassisnum),
                                                static_cast<unsigned>(loc.slotnum), state)));
    }
    for (int n : kNumbers) {
        const int16_t slot = orvex_global_chassis_get_rp_slot(n);
        // The RP slots of a chassis are 0 and 1; -1 stands for no slot.
        EXPECT_TRUE(slot == -1 || (slot >= 0 && slot < 2)) << n;
        for (int m : kNumbers) {
            EXPECT_EQ(orvex_is_switch_slot_global_active(n, m) & ~1, 0);
            EXPECT_EQ(orvex_is_switch_slot_global_standby(n, m) & ~1, 0);
            EXPECT_TRUE(
                is_flag(orvex_is_slot_ics(static_cast<unsigned>(n), static_cast<unsigned>(m))));
        }
        EXPECT_TRUE(is_flag(orvex_is_slot_ics_local(n)));
        // Nothing is returned that could be checked; the call just has to survive the number.
        orvex_set_ics_post_skipped(n);
    }
    for (orvex_role_t global_role : {0u, 2u, 0xFFFFFFFFu}) {
        for (orvex_fru_t fru : kAllFrus) {
            for (int n : kNumbers) {
                // err must be 0 before the call, because an error already in it changes the
                // answer, as the EIO step below shows. The number n is used both as chassis and as
                // slot.
                int err = 0;
                EXPECT_EQ(orvex_fru_is_local(global_role, n, fru, 0xFFFFFFFFu, n, &err) & ~1, 0);
                // The return value alone cannot tell "not local" from "bad type"; err makes the
                // difference.
                if (!orvex_fru_valid(fru)) {
                    EXPECT_EQ(err, EINVAL);
                }
                EXPECT_EQ(orvex_fru_is_local(global_role, n, fru, 1, n, nullptr) & ~1, 0);
                // An error left from an earlier step wins: the answer is 0 and err keeps EIO
                // instead of being cleared or replaced.
                err = EIO;
                EXPECT_EQ(orvex_fru_is_local(global_role, n, fru, 0, n, &err), 0);
                EXPECT_EQ(err, EIO);
            }
        }
    }
}

// Store values are another process's writing: long, binary or out of
// range, they are refused, never cut into a number.
TEST_F(MultiChassisRobustness, HostileStoreValues) {
    // The two stores the in-chassis standby code opens itself.
    pexa_sim_set("PEXAKEY_CHASSIS_ATTRS_QUAD_SUP_PMX_MODE", "true");
    const std::string root = process_.sysroot();
    std::filesystem::create_directories(root + "/tmp/cc/propdir/post/1");
    // An ofstream creates a file but not its directory, so this path must exist before the slot
    // file is written in the loop.
    std::filesystem::create_directories(root + "/tmp/chassis/local/RPR/ic_standby");
    for (const std::string &value : hostile_texts()) {
        // The trace gives the length and not the text, since the values may be long or binary.
        SCOPED_TRACE("value of " + std::to_string(value.size()) + " bytes");
        // One value goes into all these properties at once, so whichever of them a query below
        // reads, it meets the hostile text.
        for (const char *rel :
             {"my_chassis_number", "1/chassis_role", "1/rp_slot", "mastership/global-active-rp",
              "mastership/global-standby-rp", "bootstrap_launch_zepd_bp", "1/RPR/ic_standby/slot",
              "1/RPR/ic_standby/state", "cluster_mgr/node_num"})
            copy_.set(1, rel, value);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the first query. The string is written at its full length, zero bytes
        // included.
        std::ofstream(root + "/tmp/chassis/local/RPR/ic_standby/slot") << value;
        char state[ORVEX_ICS_STATE_LEN] = "unchanged";
        for (int n : kNumbers) {
            EXPECT_EQ(orvex_is_ics_online(1, static_cast<unsigned>(n), state) & ~1, 0);
            EXPECT_EQ(orvex_is_slot_ics_local(n) & ~1, 0);
            orvex_set_ics_post_skipped(n);
        }
        // The buffer began as a terminated string and must still hold a terminator within its own
        // size, whatever state text was stored. The bounded search avoids reading past the array
        // if it does not.
        EXPECT_TRUE(memchr(state, '\0', sizeof state) != nullptr);
        // An empty number reads as none; no hostile object names a chassis.
        if (value.empty()) {
            EXPECT_EQ(orvex_my_chassis_number(), -1);
        }
        EXPECT_EQ(orvex_active_chassis_number(), -1);
        const int16_t rp_slot = orvex_global_chassis_get_rp_slot(1);
        EXPECT_TRUE(rp_slot >= -1 && rp_slot < 2) << rp_slot;
        const orvex_loc_t one = mc_test::make_loc(ORVEX_FRU_RP, 0, 0, 1);
        expect_flag_or_untouched(orvex_is_location_on_member_chassis, one);
        orvex_loc_t loc{};
        // Both mastership records hold the hostile text, so neither unit may be resolved, whatever
        // the text is.
        EXPECT_NE(orvex_resolve_global_active(nullptr, ORVEX_FRU_RP, &loc), 0);
        EXPECT_NE(orvex_resolve_global_standby(nullptr, ORVEX_FRU_RP, &loc), 0);
        int launched = 0;
        EXPECT_EQ(orvex_platform_is_zepd_bp_launched(&launched), EAGAIN);
        // From here the environment carries the text too, so the checks above ran without these
        // variables. As a C string it ends at the first zero byte, unlike the value written to the
        // slot file.
        orvex_test::ScopedEnv chassis_num("ORVEX_CHASSIS_NUM", value.c_str());
        orvex_test::ScopedEnv node("BOOTFW_CLUSTER_NODE_ID", value.c_str());
        orvex_test::ScopedEnv zep("ORVEX_DUAL_ZEP_REQUESTED", value.c_str());
        // Success is allowed, because the node lookup may get by without these values, but the
        // record it fills must then name a valid type.
        if (orvex_resolve_node_location(nullptr, &loc) == 0) {
            EXPECT_TRUE(orvex_fru_valid(loc.fru)) << describe(loc);
        }
        // On failure the caller is told "not active" or nothing.
        int flag = 7;
        const int rc = orvex_am_i_global_active(&flag);
        EXPECT_TRUE(rc == 0 ? is_flag(flag) : (flag == 0 || flag == 7)) << rc << " " << flag;
        EXPECT_EQ(orvex_chassis_configured_for_sw_standby_zep() & ~1, 0);
    }
}

}  // namespace
