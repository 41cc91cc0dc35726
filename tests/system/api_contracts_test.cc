// Documented caller contracts: arguments the header forbids stop the
// process through the platform's assertion routine.
#include <arpa/inet.h>
#include <errno.h>
#include <limits.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chassis_sim.h"

namespace {

using namespace orvex_test;

// Each EXPECT_DEATH runs its statement in a child process and matches the child's stderr, so the
// calls cannot disturb one another and the parent goes on after each. A call that returned
// normally would fail the test.
TEST(ApiRobustnessDeathTest, DocumentedContractsStopTheProcess) {
    // This style runs the test binary again for each death statement, so the child does not
    // inherit a fork of a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SimChassis chassis("example");
    orvex_loc_t loc{};
    char buf[8];
    int err = 0;
    EXPECT_DEATH(orvex_loc_copy(&loc, nullptr), "assertion failed");
    EXPECT_DEATH(orvex_loc_copy(ORVEX_LOC_LOCAL, &loc), "assertion failed");
    EXPECT_DEATH(orvex_loc_equal(&loc, ORVEX_LOC_LOCAL), "assertion failed");
    EXPECT_DEATH(orvex_loc_equal(nullptr, &loc), "assertion failed");
    EXPECT_DEATH(orvex_board_subtype_str(nullptr, 8), "assertion failed");
    EXPECT_DEATH(orvex_board_vtype_str(buf, 0), "assertion failed");
    EXPECT_DEATH(orvex_resolve_active(nullptr, ORVEX_FRU_NONE, &loc), "assertion failed");
    EXPECT_DEATH(orvex_resolve_standby(nullptr, 0xFFFFFFFFu, &loc), "assertion failed");
    EXPECT_DEATH(orvex_sid_set_port(nullptr), "assertion failed");
    // The location is null here; the local record has to be asked for with ORVEX_LOC_LOCAL.
    EXPECT_DEATH(orvex_get_sid(nullptr, "hub", ORVEX_IPCT_RIPC, nullptr, &err), "assertion failed");
    EXPECT_DEATH(orvex_bay_to_string(buf, sizeof buf, 1, nullptr), "assertion failed");
    EXPECT_DEATH(
        construct_canonical_connection_path_name(0, "d", nullptr, buf, sizeof buf, nullptr),
        "assertion failed");
}

}  // namespace
