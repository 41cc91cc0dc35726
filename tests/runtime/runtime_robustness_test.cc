// Hostile arguments at the service runtime: missing handles, records and
// texts are refused, never dereferenced.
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
#include "hostile_inputs.h"

namespace {

using namespace orvex_test;

// Passes null pointers, invalid FRU numbers and odd locations to the runtime on a simulated
// chassis and pins the result of each call. The second test raises seven messages with null or
// long texts while a Capture is alive, then checks what it recorded.
TEST(ApiRobustness, RuntimeRefusesMissingHandlesAndRecords) {
    SimChassis chassis("example");
    for (orvex_fru_t fru : kBadFrus) EXPECT_EQ(orvex_fru_valid(fru), 0) << fru;

    EXPECT_EQ(orvex_services_init(nullptr, nullptr, 0), EINVAL);
    orvex_svcs_handle_t *h = nullptr;
    const orvex_svcs_attr_t no_loc{nullptr, 0};
    EXPECT_EQ(orvex_services_init(&h, &no_loc, 0), EINVAL);
    // An update needs an existing handle, and h is still null here because the earlier calls were
    // refused.
    const orvex_svcs_attr_t update_nothing{ORVEX_LOC_LOCAL, ORVEX_SVCS_ATTR_UPDATE};
    EXPECT_EQ(orvex_services_init(&h, &update_nothing, 0), EINVAL);
    // With every bit set except the update bit, the call must still succeed and create a handle.
    const orvex_svcs_attr_t other_bits{ORVEX_LOC_LOCAL, ~ORVEX_SVCS_ATTR_UPDATE};
    ASSERT_EQ(orvex_services_init(&h, &other_bits, 0), 0);
    ASSERT_NE(h, nullptr);

    EXPECT_EQ(orvex_propdir_handle_context(nullptr), 0u);
    EXPECT_EQ(orvex_propdir_handle_context_set(nullptr, 1), 0u);
    // A null handle reads as context 0 above, but here it must still lead to a nonzero context.
    EXPECT_NE(orvex_propdir_context_to_use(nullptr), 0u);
    EXPECT_EQ(orvex_propdir_context_set(0), EINVAL);
    EXPECT_EQ(orvex_chassis_propdir_context_set(0), EINVAL);

    orvex_propdir_ctx_t out = 0;
    EXPECT_EQ(orvex_get_chassis_fru_propdir_context(nullptr, &out), EINVAL);
    EXPECT_EQ(orvex_get_chassis_fru_propdir_context(ORVEX_LOC_LOCAL, &out), EINVAL);
    for (const orvex_loc_t &loc : hostile_locations()) {
        SCOPED_TRACE(describe(loc));
        EXPECT_EQ(orvex_get_chassis_fru_propdir_context(&loc, nullptr), EINVAL);
        const int rc = orvex_get_chassis_fru_propdir_context(&loc, &out);
        // Negative chassis numbers must succeed and those above 2 must fail; for 0 to 2 either
        // result passes.
        if (loc.chassisnum < 0) {
            EXPECT_EQ(rc, 0);
        }
        if (loc.chassisnum > 2) {
            EXPECT_EQ(rc, EINVAL);
        }  // beyond the chassis count
    }
}

// A null text is raised as the empty text: no "%s" ever sees a null pointer.
TEST(ApiRobustness, ErrorMessagesTakeNullTexts) {
    SimChassis chassis("example");
    Capture capture;
    em_services_NOINIT(nullptr);
    em_services_NORESOLVE_LOCAL(nullptr);
    em_services_NORESOLVE_ACTIVE(nullptr);
    em_services_NORESOLVE_STANDBY(nullptr);
    em_services_INVALID_OWNERSHIP(nullptr, pthread_self(), pthread_self());
    em_services_INVALID_PROPDIR(pthread_self());
    em_services_NOINIT(kLong.c_str());
    // NOINIT was raised twice, but the kLong call gives a different text, so one match is
    // expected.
    EXPECT_EQ(capture.count_errmsg("NOINIT", "Error initializing services: "), 1);
    EXPECT_EQ(capture.count_errmsg("NORESOLVE_LOCAL", "Error resolving local FRU: "), 1);
    EXPECT_EQ(capture.count_errmsg("NORESOLVE_ACTIVE", "Error resolving active FRU: "), 1);
    EXPECT_EQ(capture.count_errmsg("NORESOLVE_STANDBY", "Error resolving standby FRU: "), 1);
    // One message per call, which also covers the two INVALID ones not matched by text.
    EXPECT_EQ(capture.errmsgs().size(), 7u);
}

}  // namespace
