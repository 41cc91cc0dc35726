// Interface index ranges of the BP and the RP, the chassis number in the
// names of BP-owned interfaces, and the launch state of the BP's zepd.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "multichassis_world.h"
#include "orvex_svcs.h"
#include "test_support.h"

using mc_test::ModelCopy;
using mc_test::PlacedProcess;
using orvex_test::Capture;

namespace {

// Checks which interface indices belong to the BP and which to the RP, how the chassis number is
// put into or taken out of interface names, and how the launch state of the BP's zepd is derived.
// The fixture places a process on chassis 1 of a copied model; tests then change simulated
// attributes or chassis properties and call the functions again, so the answers must follow the
// current settings. Name conversions go through helpers that use a prefilled, guarded buffer,
// which makes refusals and overruns visible.
constexpr const char *kBpFruKey = "PEXAKEY_CHASSIS_ATTRS_BP_FRU";
constexpr const char *kByConfigKey = "PEXAKEY_CHASSIS_ATTRS_ZEPD_BP_BY_CONFIG";
// No expected name begins with this character, which is what lets the first byte of a buffer show
// that nothing was written.
constexpr char kFill = 'X';
constexpr size_t kGuardLen = 8;

// An interface-name buffer that is not zeroed, with guard bytes behind.
struct NameBuffer {
    std::vector<char> bytes = std::vector<char>(ORVEX_IF_NAME_LEN + kGuardLen, kFill);
    char *data() { return bytes.data(); }
    std::string text() const { return std::string(bytes.data()); }
    bool intact() const {
        for (size_t i = ORVEX_IF_NAME_LEN; i < bytes.size(); ++i)
            if (bytes[i] != kFill) return false;
        return true;
    }
    // An empty result still counts as written, because its terminator replaces the first fill
    // byte.
    bool untouched() const { return bytes[0] == kFill && intact(); }
};

// A process on chassis 1 of the two-chassis model (BP FRU, zepd of the
// BP launched by configuration).
class InterfaceNames : public ::testing::Test {
protected:
    // The handle must be open before a test asks for chassis properties. A failed assertion here
    // keeps the test body from running.
    void SetUp() override {
        process_ = std::make_unique<PlacedProcess>(mc_test::Placement{model_.path(), 1});
        ASSERT_NE(process_->open_handle(), nullptr);
    }
    // Returns a marker instead of a text when nothing was written, since reading an unterminated
    // fill pattern as a string would run past the buffer.
    std::string convert(const std::string &name, int *result) {
        NameBuffer out;
        *result = orvex_platform_convert_to_bp_owned_if_name(name.c_str(), out.data());
        EXPECT_TRUE(out.intact());
        return out.untouched() ? "<untouched>" : out.text();
    }
    std::string modify(uint64_t idx, const std::string &name, int *result) {
        NameBuffer out;
        *result = orvex_platform_modify_bp_owned_if_name(idx, name.c_str(), out.data());
        EXPECT_TRUE(out.intact());
        return out.untouched() ? "<untouched>" : out.text();
    }
    // Declared before the process because the placement uses its path, and because members are
    // destroyed in reverse order, so the process goes away while its model still exists.
    ModelCopy model_{"two-chassis"};
    std::unique_ptr<PlacedProcess> process_;
};

TEST_F(InterfaceNames, IndexOwners) {
    struct Case {
        uint64_t idx;
        // With a BP present, 2 to 1022 belong to the BP and everything above 1024 to the RP; 0, 1,
        // 1023 and 1024 belong to neither. The last index would look like 5, a BP index, if it
        // were cut to 32 bits.
        int bp, rp;
    } const cases[] = {{0, 0, 0},    {1, 0, 0},    {2, 1, 0},    {1022, 1, 0},
                       {1023, 0, 0}, {1024, 0, 0}, {1025, 0, 1}, {(1ull << 32) + 5, 0, 1}};
    for (const Case &c : cases) {
        EXPECT_EQ(orvex_if_idx_from_bp(c.idx), c.bp) << c.idx;
        EXPECT_EQ(orvex_if_idx_from_rp(c.idx), c.rp) << c.idx;
    }
    EXPECT_EQ(orvex_rp_first_if_idx(), 1024);
    EXPECT_EQ(orvex_bp_first_if_idx(), 1);
    // Without a BP the RP owns every index tried, 0 included, and the two first-index answers
    // change with it. The table is reused for its indices only.
    pexa_sim_set(kBpFruKey, "false");
    for (const Case &c : cases) {
        EXPECT_EQ(orvex_if_idx_from_bp(c.idx), 0) << c.idx;
        EXPECT_EQ(orvex_if_idx_from_rp(c.idx), 1) << c.idx;
    }
    EXPECT_EQ(orvex_rp_first_if_idx(), 1);
    EXPECT_EQ(orvex_bp_first_if_idx(), 0);
}

// Exactly two characters go, starting at the first digit, whatever the second one is:
// "Ethernet10/1" loses "10" and keeps the slash, and "Vlan2x" loses "2x". In "Vlan2" the digit is
// the last character, so only that one can go. Names without a digit and names of the Port-channel
// kind are copied unchanged, and a result may have at most 63 characters.
TEST_F(InterfaceNames, ChassisNumberIsRemoved) {
    struct Case {
        std::string name;
        int result;
        std::string out;
    } const cases[] = {
        {"Ethernet1/0/1", 1, "Ethernet0/1"},
        {"Ethernet10/1", 1, "Ethernet/1"},
        {"Loopback", 1, "Loopback"},
        {"Port-channel5", 1, "Port-channel5"},
        {"Vlan2x", 1, "Vlan"},
        {"Vlan2", 1, "Vlan"},
        {"7/1", 1, "1"},
        {std::string(63, 'a'), 1, std::string(63, 'a')},
        {std::string(64, 'a'), 0, "<untouched>"},
        {"Port-channel" + std::string(52, '1'), 0, "<untouched>"},
        // Two characters are dropped: 65 in, 63 out still fits.
        {"E1/" + std::string(62, '0'), 1, "E" + std::string(62, '0')},
        {"E1/" + std::string(63, '0'), 0, "<untouched>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int result = -1;
        EXPECT_EQ(convert(c.name, &result), c.out);
        EXPECT_EQ(result, c.result);
    }
}

// The chassis number and a slash go in front of the first digit, or at the end when there is none.
// That adds two characters, so 61 are the most a BP-owned name may have, while a name that is only
// copied may have 63. Indices outside the BP range and Port-channel names are copied.
TEST_F(InterfaceNames, ChassisNumberIsInsertedForBpIndices) {
    struct Case {
        uint64_t idx;
        std::string name;
        int result;
        std::string out;
    } const cases[] = {
        {5, "Ethernet0/1", 1, "Ethernet1/0/1"},
        {2, "Loopback", 1, "Loopback1/"},
        {1022, "0/3", 1, "1/0/3"},
        {1023, "Ethernet0/1", 1, "Ethernet0/1"},
        {1ull << 32 | 5, "Ethernet0/1", 1, "Ethernet0/1"},
        {5, "Port-channel5", 1, "Port-channel5"},
        {5, std::string(61, 'e'), 1, std::string(61, 'e') + "1/"},
        {5, std::string(62, 'e'), 0, "<untouched>"},
        {1023, std::string(63, 'e'), 1, std::string(63, 'e')},
        {1023, std::string(64, 'e'), 0, "<untouched>"},
        {5, "Port-channel" + std::string(52, '1'), 0, "<untouched>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + " at " + std::to_string(c.idx));
        int result = -1;
        EXPECT_EQ(modify(c.idx, c.name, &result), c.out);
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(InterfaceNames, ConversionsAreInversesForOneDigitChassis) {
    int result = 0;
    // The insertion adds "1/" and the removal takes away two characters from the first digit on,
    // which is the same "1/", so the original name returns.
    const std::string with = modify(7, "TenGigE0/0/0/1", &result);
    EXPECT_EQ(with, "TenGigE1/0/0/0/1");
    EXPECT_EQ(convert(with, &result), "TenGigE0/0/0/1");
}

TEST_F(InterfaceNames, WithoutTheBpFlagNamesStay) {
    pexa_sim_set(kBpFruKey, "false");
    int result = 0;
    EXPECT_EQ(modify(5, "Ethernet0/1", &result), "Ethernet0/1");
    EXPECT_EQ(result, 1);
    // The length limit also applies to a plain copy: 64 characters leave no room for the
    // terminator.
    EXPECT_EQ(modify(5, std::string(64, 'e'), &result), "<untouched>");
    EXPECT_EQ(result, 0);
}

// The one-digit form cannot carry chassis 10 and above: without its
// separator "Ethernet120/1" would read as chassis 1, slot 20. Refused
// instead of answered wrong.
TEST_F(InterfaceNames, TwoDigitChassisIsRefused) {
    model_.set(1, "my_chassis_number", "12");
    Capture capture;
    int result = -1;
    EXPECT_EQ(modify(5, "Ethernet0/1", &result), "<untouched>");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(capture.count_trace(TRACE_LEVEL_ERROR,
                                  "interface name Ethernet0/1: chassis 12 does not fit its "
                                  "one-digit form"),
              1);
    model_.set(1, "my_chassis_number", "9");
    EXPECT_EQ(modify(5, "Ethernet0/1", &result), "Ethernet9/0/1");
    EXPECT_EQ(result, 1);
}

TEST_F(InterfaceNames, UnknownChassisIsRefused) {
    model_.remove(1, "my_chassis_number");
    // Starts at a value the function does not return, so the 0 checked below must come from the
    // call.
    int result = -1;
    EXPECT_EQ(modify(5, "Ethernet0/1", &result), "<untouched>");
    EXPECT_EQ(result, 0);
    // Names that need no chassis are still copied.
    EXPECT_EQ(modify(1023, "Ethernet0/1", &result), "Ethernet0/1");
    EXPECT_EQ(result, 1);
}

TEST_F(InterfaceNames, EmptyNames) {
    Capture capture;
    NameBuffer out;
    EXPECT_EQ(orvex_platform_convert_to_bp_owned_if_name("", out.data()), 0);
    EXPECT_EQ(orvex_platform_modify_bp_owned_if_name(5, "", out.data()), 0);
    EXPECT_EQ(orvex_platform_convert_to_bp_owned_if_name(nullptr, out.data()), 0);
    EXPECT_EQ(orvex_platform_modify_bp_owned_if_name(5, nullptr, out.data()), 0);
    EXPECT_TRUE(out.untouched());
    // The four calls above share one trace, for empty and null names alike. The calls with a null
    // output follow this count and so stay out of it.
    EXPECT_EQ(capture.count_trace(TRACE_LEVEL_ERROR, "interface name is NULL\n"), 4);
    EXPECT_EQ(orvex_platform_convert_to_bp_owned_if_name("Eth0", nullptr), 0);
    EXPECT_EQ(orvex_platform_modify_bp_owned_if_name(5, "Eth0", nullptr), 0);
}

// The settings are consulted in steps. Without a BP FRU the answer is 0, and with launching by
// configuration off it is 1, both regardless of the stored property. Only with both on does the
// property decide, and then it must be exactly "0" or "1"; other content or a removed property
// gives EAGAIN and leaves the output unwritten.
TEST_F(InterfaceNames, BpZepdLaunchState) {
    struct Case {
        const char *bp_fru;
        const char *by_config;
        const char *value;  // nullptr: property removed
        int rc;
        int launched;  // -7: not written
    } const cases[] = {
        {"false", "true", "1", 0, 0},
        {"true", "false", "0", 0, 1},
        {"true", "true", "1", 0, 1},
        {"true", "true", "0", 0, 0},
        {"true", "true", "1\n", EAGAIN, -7},
        {"true", "true", "yes", EAGAIN, -7},
        {"true", "true", nullptr, EAGAIN, -7},
        {"true", "true", "111111111111111111111111111111111111", EAGAIN, -7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.bp_fru) + "/" + c.by_config + "/" + (c.value ? c.value : "-"));
        if (c.value) {
            model_.set(1, "bootstrap_launch_zepd_bp", c.value);
        } else {
            model_.remove(1, "bootstrap_launch_zepd_bp");
        }
        // Both attributes are set on each pass because the values of the previous row would
        // otherwise still apply.
        pexa_sim_set(kBpFruKey, c.bp_fru);
        pexa_sim_set(kByConfigKey, c.by_config);
        int launched = -7;
        EXPECT_EQ(orvex_platform_is_zepd_bp_launched(&launched), c.rc);
        EXPECT_EQ(launched, c.launched);
    }
    EXPECT_EQ(orvex_platform_is_zepd_bp_enabled_by_config(), 1);
}

TEST_F(InterfaceNames, BpZepdLaunchTraces) {
    Capture capture;
    pexa_sim_set(kBpFruKey, "false");
    // The null pointer is refused even with the BP flag off, where the answer would not depend on
    // the stored property.
    EXPECT_EQ(orvex_platform_is_zepd_bp_launched(nullptr), EINVAL);
    EXPECT_EQ(capture.count_trace(TRACE_LEVEL_NOTICE, "NULL pointer received."), 1);
    pexa_sim_set(kBpFruKey, "true");
    model_.set(1, "bootstrap_launch_zepd_bp", "1\n");
    int launched = -7;
    EXPECT_EQ(orvex_platform_is_zepd_bp_launched(&launched), EAGAIN);
    // The length of 2 counts the newline: the value is compared as stored, without trimming, which
    // is why "1\n" is not taken for "1".
    EXPECT_EQ(capture.count_trace(TRACE_LEVEL_NOTICE,
                                  "Couldn't get the valid value for bootstrap_launch_zepd_bp need "
                                  "retry  val = 1\n len = 2"),
              1);
}

// Sets up its own process instead of using the fixture, because the chassis path has to be
// withdrawn before the handle is opened.
TEST(BpZepdLaunch, NoChassisContextMeansRetry) {
    PlacedProcess process("two-chassis", 1);
    process.set("ORVEX_CHASSIS_PATH", nullptr);
    ASSERT_NE(process.open_handle(), nullptr);
    Capture capture;
    int launched = -7;
    EXPECT_EQ(orvex_platform_is_zepd_bp_launched(&launched), EAGAIN);
    EXPECT_EQ(launched, -7);
    EXPECT_EQ(capture.count_trace(TRACE_LEVEL_ERROR,
                                  "zepd bp launched: FALSE, failed to get propdir context"),
              1);
    // Without a BP FRU the store is not needed.
    pexa_sim_set(kBpFruKey, "false");
    EXPECT_EQ(orvex_platform_is_zepd_bp_launched(&launched), 0);
    EXPECT_EQ(launched, 0);
}

}  // namespace
