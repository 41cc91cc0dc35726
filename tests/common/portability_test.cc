// Answers that must not depend on the target's word sizes: the same
// expectations hold on x86_64 and on the 32-bit ARM target (armhf preset,
// run under qemu-arm), where long, size_t and time_t are 32 bits wide.
// Identifier packing, address byte order and the number conversions of
// texts, files and the environment are pinned here bit for bit.
#include <arpa/inet.h>
#include <errno.h>
#include <limits.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "orvex_svcs.h"
#include "test_support.h"

namespace {

using orvex_test::ScopedEnv;
using orvex_test::TempDir;

constexpr size_t kHubOffset = 0x123;
constexpr int kNoPeer = -1;

// Services file whose hub-fp__ripc entry starts at offset 0x123, as in the
// identifier layout's reference example.
class PortabilitySidTest : public ::testing::Test {
protected:
    PortabilitySidTest()
        : conf_("ORVEX_SRVCONF_PATH", write_file().c_str()),
          dynamic_("ORVEX_DYNAMIC_LAUNCH", nullptr),
          sysroot_("ORVEX_SYSROOT", dir_.path().c_str()) {}

    std::string write_file() {
        std::string padding = "#";
        padding.append(kHubOffset - 2, '-');
        padding += "\n";
        return dir_.write(
            "global.service.conf",
            padding +
                "hub-fp__ripc ripc 7010 : OPROC_NRD fixed fp : : :\n"
                "wrap-fp__ripc ripc 65534 : OPROC_NRD fixed fp : : :\n"
                "big-fp__cipc cipc 70000 : OPROC_NRD fixed fp : : :\n"
                "huge-fp__cipc cipc 4294967297 : OPROC_NRD fixed fp : : :\n"
                "sock-fp__lipc lipc sock : OPROC_NRD fixed fp : : group g mode 0660 :\n");
    }

    void SetUp() override {
        dir_.write("etc/orvex/pexa.conf",
                   orvex_test::read_file(std::string(ORVEX_EXAMPLES_DIR) +
                                         "/single-chassis/etc/orvex/pexa.conf"));
        dir_.mkdir("run/orvex/propdir");
        ASSERT_EQ(orvex_services_init(&h_, nullptr, 0), 0);
    }

    orvex_sid_t sid(const char *name, orvex_ipct_t ipct, int slot, int bay, int peer) {
        const orvex_loc_t loc{ORVEX_FRU_FP, static_cast<int16_t>(slot), static_cast<int16_t>(bay),
                              -1, 0};
        int err = -1;
        const orvex_sid_t s =
            orvex_get_sid_ext(&loc, name, ipct, static_cast<int8_t>(peer), h_, &err);
        EXPECT_EQ(err, s == ORVEX_SID_INVALID ? EINVAL : 0) << name;
        return s;
    }

    TempDir dir_;
    ScopedEnv conf_, dynamic_, sysroot_;
    orvex_svcs_handle_t *h_ = nullptr;
};

TEST_F(PortabilitySidTest, IdentifierBitsAreTheSameOnEveryTarget) {
    EXPECT_EQ(sid("hub", ORVEX_IPCT_RIPC, 2, 1, kNoPeer), 0x0000012310812000ull);
    EXPECT_EQ(sid("hub", ORVEX_IPCT_RIPC, 2, 1, 5), 0x0045012310812000ull);
    EXPECT_EQ(sid("hub", ORVEX_IPCT_RIPC, 2, 1, 63), 0x007F012310812000ull);
    // Slot and bay beyond their 6 bits are refused, not cut to another's.
    EXPECT_EQ(sid("hub", ORVEX_IPCT_RIPC, 64 + 2, 64 + 1, kNoPeer), ORVEX_SID_INVALID);
    EXPECT_EQ(sid("hub", ORVEX_IPCT_RIPC, 2, 1, 64), ORVEX_SID_INVALID);

    // The transport comes back from the identifier's own bits.
    orvex_ipct_t ipct = ORVEX_IPCT_NOT_FOUND;
    ASSERT_EQ(orvex_sid_get_ipctype(nullptr, 0x0000012310812000ull, &ipct), 0);
    EXPECT_EQ(ipct, ORVEX_IPCT_RIPC);
}

TEST_F(PortabilitySidTest, PortsNeverWrapAtSixteenBits) {
    orvex_svc_port_t rec{};
    // Fixed RIPC adds the slot; a sum beyond 16 bits is refused, never
    // wrapped into some other service's port.
    EXPECT_EQ(orvex_sid_get_port(h_, sid("wrap", ORVEX_IPCT_RIPC, 1, 0, kNoPeer), &rec), 0);
    EXPECT_EQ(rec.port, 65535u);
    EXPECT_EQ(orvex_sid_get_port(h_, sid("wrap", ORVEX_IPCT_RIPC, 3, 0, kNoPeer), &rec), EINVAL);
    // A port field beyond 16 bits is refused on every target, also beyond
    // 32 bits, where a 32-bit unsigned long would saturate.
    EXPECT_EQ(orvex_sid_get_port(h_, sid("big", ORVEX_IPCT_CIPC, 0, 0, kNoPeer), &rec), EINVAL);
    EXPECT_EQ(orvex_sid_get_port(h_, sid("huge", ORVEX_IPCT_CIPC, 0, 0, kNoPeer), &rec), EINVAL);
    // Octal mode text.
    ASSERT_EQ(orvex_sid_get_port(h_, sid("sock", ORVEX_IPCT_LIPC, 0, 0, kNoPeer), &rec), 0);
    EXPECT_EQ(rec.mode, 0660);
    EXPECT_STREQ(rec.portname, "sock");
}

// Addresses: network order means the first octet in the lowest-addressed
// byte, whatever the host's byte order; host order puts it in the top 8
// bits of the value.
TEST(PortabilityAddress, ByteOrderOfEveryFormIsFixed) {
    ScopedEnv dynamic("ORVEX_DYNAMIC_LAUNCH", nullptr);
    ScopedEnv sysroot("ORVEX_SYSROOT",
                      (std::string(ORVEX_EXAMPLES_DIR) + "/single-chassis").c_str());
    orvex_svcs_handle_t *h = nullptr;
    ASSERT_EQ(orvex_services_init(&h, nullptr, 0), 0);  // the store that names the active RP

    const uint32_t baddr = orvex_get_slot_baddr(1);
    const uint8_t want_baddr[4] = {10, 0, 255, 255};
    EXPECT_EQ(memcmp(&baddr, want_baddr, sizeof want_baddr), 0);
    EXPECT_EQ(ntohl(baddr), 0x0A00FFFFu);

    // FP slot 0 of chassis 2 (the example is not multi-chassis, the EOBC
    // form has no such precondition).
    const orvex_loc_t fp{ORVEX_FRU_FP, 0, 0, 2, 0};
    const uint32_t chassis_addr = orvex_get_slot_addr_for_eobc_v2(0, &fp);
    const uint8_t want_chassis[4] = {10, 130, 2, 0};
    EXPECT_EQ(memcmp(&chassis_addr, want_chassis, sizeof want_chassis), 0);

    // Active RP in slot 0, distributed model: RP slot 1 is 10.0.1.1.
    const orvex_loc_t rp1{ORVEX_FRU_RP, 1, -1, -1, 0};
    const uint32_t net = orvex_get_slot_addr(1, rp1, 0);
    const uint8_t want_rp1[4] = {10, 0, 1, 1};
    EXPECT_EQ(memcmp(&net, want_rp1, sizeof want_rp1), 0);
    uint32_t host = 0;
    ASSERT_EQ(orvex_location_get_addr(&rp1, &host), 0);
    EXPECT_EQ(host, 0x0A000101u);

    orvex_loc_t back{};
    ASSERT_EQ(orvex_get_fru_location(host, &back), 0);
    EXPECT_EQ(back.fru, ORVEX_FRU_RP);
    EXPECT_EQ(back.slotnum, 1);

    uint8_t bytes[16] = {};
    uint8_t family = 0;
    ASSERT_EQ(string_to_ipaddr("10.0.1.2", bytes, &family), 0);
    const uint8_t want_text[4] = {10, 0, 1, 2};
    EXPECT_EQ(family, 1);
    EXPECT_EQ(memcmp(bytes, want_text, sizeof want_text), 0);
}

// Slot and bay texts: numbers beyond 32 bits must give the answer of a
// 64-bit conversion on every target; a sign is refused (an unsigned
// conversion would read -65535, or -4294967295 with a 32-bit long, as 1).
TEST(PortabilityNumbers, SlotAndBayTextsIgnoreTheWidthOfLong) {
    struct Case {
        const char *text;
        int16_t value;
        int err;
    } const cases[] = {
        {"32767", 32767, 0},
        {"0x7fff", 32767, 0},
        {"077777", 32767, 0},
        {"32768", -1, ERANGE},
        {"4294967295", -1, ERANGE},
        {"4294967296", -1, ERANGE},
        {"4294967297", -1, ERANGE},
        {"0x100000001", -1, ERANGE},
        {"18446744073709551615", -1, ERANGE},
        {"18446744073709551616", -1, ERANGE},
        {"-1", -1, EINVAL},
        {"-4294967295", -1, EINVAL},
        {"-4294967296", -1, EINVAL},
        {"-18446744073709551615", -1, EINVAL},
        {"-0", -1, EINVAL},
    };
    for (const Case &c : cases) {
        int err = 0;
        EXPECT_EQ(orvex_string_to_slot(c.text, &err), c.value) << c.text;
        EXPECT_EQ(err, c.err) << c.text;
        err = 0;
        EXPECT_EQ(orvex_string_to_bay(c.text, &err), c.value) << c.text;
        EXPECT_EQ(err, c.err) << c.text;
    }
}

// Dynamic port file numbers: 1 to 65535 are ports; a larger number is no
// port, whatever the width of long (cut to 16 bits, 70000 would be 4464
// and 4294967297 would be 1: other services' ports).
TEST(PortabilityNumbers, DynamicPortNumbersIgnoreTheWidthOfLong) {
    struct Case {
        const char *number;
        uint16_t port;
    } const cases[] = {
        {"40123", 40123},
        {"65535", 65535},
        {"065535", 65535},
        {"65536", 0},
        {"70000", 0},
        {"2147483649", 0},
        {"4294967297", 0},
        {"9223372036854775807", 0},
        {"99999999999999999999999", 0},
        {"0", 0},
        {"-1", 0},
        {"+80", 0},
    };
    TempDir dir;
    for (const Case &c : cases) {
        const std::string path = dir.write("dynamic.ports", std::string("hub ") + c.number + "\n");
        EXPECT_EQ(orvex_parse_gen_port_dynamic_entry(path.c_str(), "hub"), c.port) << c.number;
    }
}

// Environment numbers (unsigned, automatic base, refused beyond the
// field's 16 bits), read alike whatever the width of long.
TEST(PortabilityNumbers, EnvironmentNumbersIgnoreTheWidthOfLong) {
    ScopedEnv sysroot("ORVEX_SYSROOT",
                      (std::string(ORVEX_EXAMPLES_DIR) + "/single-chassis").c_str());
    ScopedEnv fru("ORVEX_FRU_LOCAL", "ORVEX_FRU_FP");
    ScopedEnv bay("ORVEX_BAY_LOCAL", "0");
    struct Case {
        const char *slot;
        int err;
        int16_t want;
    } const cases[] = {
        {"1", 0, 1},
        {"0x1", 0, 1},
        {"01", 0, 1},
        // Not 1, their low bits, on either width of long.
        {"0x100000001", EINVAL, -1},
        {"4294967297", EINVAL, -1},
        {"99999999999999999999", EINVAL, -1},  // beyond 64 bits
    };
    for (const Case &c : cases) {
        ScopedEnv slot("ORVEX_SLOT_LOCAL", c.slot);
        orvex_loc_t loc{};
        ASSERT_EQ(orvex_resolve_local(nullptr, &loc), c.err) << c.slot;
        EXPECT_EQ(loc.fru, ORVEX_FRU_FP) << c.slot;
        EXPECT_EQ(loc.slotnum, c.want) << c.slot;
    }
}

// Signed 16-bit fields print as signed numbers on every target.
TEST(PortabilityText, SignedFieldsPrintSigned) {
    orvex_loc_t loc{ORVEX_FRU_FC, 1, 0, static_cast<int16_t>(0xFFFF), 0};
    char buf[32];
    ASSERT_EQ(orvex_global_location_to_str(&loc, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "FC1:0");
    loc.chassisnum = 2;
    ASSERT_EQ(orvex_global_location_to_str(&loc, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "2:FC1:0");
    loc.slotnum = -1;
    loc.baynum = -1;
    ASSERT_EQ(orvex_location_to_str(&loc, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "FC-1");
}

}  // namespace
