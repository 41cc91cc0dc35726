// Reverse lookup: the entry key that carries a port number or an endpoint
// name on a FRU type.
#include <errno.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "services_world.h"

namespace {

using orvex_test::Capture;
using orvex_test::expect_service_names;
using orvex_test::ServiceNameCase;
using orvex_test::ServicesWorld;

constexpr int kDebug = TRACE_LEVEL_DEBUG;

// Its long line carries, past the 131 characters a line walk copies, text
// that reads like an entry of its own; its last text is too short to be an
// entry.
std::string reverse_fixture() {
    const std::string long_head = "long__ripc ripc 7500 : OPROC_NRD fixed rp : ";
    return std::string(
               "# services of the reverse lookup\n"
               "#hidden-cc__ripc ripc 7000 : OPROC_NRD per_bay cc : commented out : :\n"
               "hub-cc__ripc ripc 7000 : OPROC_NRD per_bay cc : : :\n"
               "rponly__ripc ripc 7100 : OPROC_NRD fixed rp : : :\n"
               "fponly-fp__ripc ripc 7100 : OPROC_NRD fixed fp : : :\n"
               "anyfru__cipc cipc 7200 : : : :\n"
               "\n"
               "hub__lipc lipc hubsock : OPROC_NRD per_bay rp : : :\n"
               "broken\n"
               "hub-fp__ripc ripc 7300 : OPROC_NRD fixed fp : : :\n") +
           long_head + std::string(131 - long_head.size(), '.') + "tail__ripc ripc 7600 : : : :\n" +
           "lonely x";
}

TEST(PortGetServiceName, FindsTheFirstEntryForTheFru) {
    ServicesWorld world;
    world.use_text(reverse_fixture());
    ASSERT_NE(world.handle(), nullptr);
    const ServiceNameCase cases[] = {
        {ORVEX_FRU_CC, 7000, nullptr, 0, "hub-cc__ripc"},
        {ORVEX_FRU_CC, 7006, nullptr, EINVAL, ""},  // a computed per-bay port is not in the file
        {ORVEX_FRU_FP, 7100, nullptr, 0, "fponly-fp__ripc"},
        {ORVEX_FRU_RP, 7100, nullptr, 0, "rponly__ripc"},
        {ORVEX_FRU_FC, 7200, nullptr, 0, "anyfru__cipc"},  // no second section: any FRU type
        {ORVEX_FRU_RP, 0, "hubsock", 0, "hub__lipc"},
        {ORVEX_FRU_RP, 0, "hubsock-b3", EINVAL, ""},
        {ORVEX_FRU_RP, 9999, "hubsock", 0, "hub__lipc"},
        {ORVEX_FRU_FP, 0, nullptr, EINVAL, ""},
        {ORVEX_FRU_RP, 7600, nullptr, EINVAL, ""},  // the tail of a long line is no entry
        {ORVEX_FRU_RP, 7500, nullptr, 0, "long__ripc"},
        {ORVEX_FRU_NONE, 7000, nullptr, EINVAL, ""},
        {6, 7000, nullptr, EINVAL, ""},
    };
    expect_service_names(cases);
}

TEST(PortGetServiceName, TracesAndSmallBuffers) {
    ServicesWorld world;
    world.use_text(reverse_fixture());
    ASSERT_NE(world.handle(), nullptr);
    Capture capture;
    char name[64];
    EXPECT_EQ(orvex_port_get_service_name(name, sizeof name, ORVEX_FRU_RP, 0, nullptr), EINVAL);
    EXPECT_EQ(capture.count_trace(kDebug, "Reached end of service configuration file"), 1);
    EXPECT_EQ(capture.count_trace(kDebug, "Init: conversions: 2, line: lonely x"), 1);
    // A line without its colons reads on into the next one.
    EXPECT_EQ(capture.count_trace(TRACE_LEVEL_ERROR,
                                  "invalid termination after service name broken, conversion 4"),
              1);

    char small[5] = "zzzz";
    EXPECT_EQ(orvex_port_get_service_name(small, sizeof small, ORVEX_FRU_FP, 7300, nullptr),
              EINVAL);
    EXPECT_STREQ(small, "hub-");
    EXPECT_EQ(capture.count_trace(kDebug, "Service name 'hub-' too long"), 1);

    char exact[13];
    EXPECT_EQ(orvex_port_get_service_name(exact, sizeof exact, ORVEX_FRU_FP, 7300, nullptr), 0);
    EXPECT_STREQ(exact, "hub-fp__ripc");

    char untouched[4] = "abc";
    EXPECT_EQ(orvex_port_get_service_name(untouched, 0, ORVEX_FRU_FP, 7300, nullptr), EINVAL);
    EXPECT_STREQ(untouched, "abc");
    EXPECT_EQ(orvex_port_get_service_name(nullptr, 8, ORVEX_FRU_FP, 7300, nullptr), EINVAL);
}

// A reverse lookup allocates nothing, with traces on or off: it answers
// from what the load built.
TEST(PortGetServiceName, AllocatesNothingWhateverTheTraceLevel) {
    ServicesWorld world;
    world.use_text(reverse_fixture());
    ASSERT_NE(world.handle(), nullptr);
    for (int level : {TRACE_LEVEL_ERROR, TRACE_LEVEL_DEBUG}) {
        trace_sim_set_level(level);
        const uint64_t allocations = tavlok_sim_alloc_count();
        char name[64] = "";
        EXPECT_EQ(orvex_port_get_service_name(name, sizeof name, ORVEX_FRU_CC, 7000, nullptr), 0);
        EXPECT_STREQ(name, "hub-cc__ripc");
        EXPECT_EQ(tavlok_sim_alloc_count(), allocations) << level;
    }
    trace_sim_set_level(-1);
}

TEST(PortGetServiceName, RunsStartUpOnAProcessFirstCall) {
    ServicesWorld world;
    world.use_text(reverse_fixture());
    char name[64];
    EXPECT_EQ(orvex_port_get_service_name(name, sizeof name, ORVEX_FRU_CC, 7000, nullptr), 0);
    EXPECT_STREQ(name, "hub-cc__ripc");
}

}  // namespace
