// Parsers of address texts: switch MAC addresses and IPv4/IPv6 addresses.
#include <errno.h>
#include <gtest/gtest.h>

#include <string>

#include "orvex_svcs.h"
#include "test_support.h"

namespace orvex_test {
namespace {

// Turns printable MAC, IPv4 and IPv6 addresses into bytes and compares them with arrays written
// out by hand. Refused texts must give EINVAL and must not disturb the output that is checked
// afterwards; a refused MAC text must also raise one error trace that tells a wrong length from a
// wrong format. The tests share no state, so they can run in any order.
TEST(AddressText, MacAddressInColonForm) {
    uint8_t mac[6] = {};
    ASSERT_EQ(orvex_str_to_ether(mac, "00:1a:2B:3c:4D:5e"), 0);
    const uint8_t expected[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    EXPECT_EQ(0, memcmp(mac, expected, sizeof mac));
    ASSERT_EQ(orvex_str_to_ether(mac, "FF:ff:09:90:aA:00"), 0);
    const uint8_t expected2[6] = {0xff, 0xff, 0x09, 0x90, 0xaa, 0x00};
    EXPECT_EQ(0, memcmp(mac, expected2, sizeof mac));
}

TEST(AddressText, MacAddressRefusals) {
    struct Case {
        const char *text;
        bool length_trace;  // else the format trace
    } cases[] = {
        {"00:1a:2b:3c:4d:5", true},
        {"00:1a:2b:3c:4d:5e:", true},
        {"", true},
        {"00:1a:2b:3c:4d:5e:6f:70:81", true},
        {"00-1a-2b-3c-4d-5e", false},
        {"00:1a:2b:3c:4d-5e", false},
        // Every group must be two hexadecimal digits: the conversion of a
        // lone group would otherwise take signs, blanks, "0x" or nothing.
        {"zz:1a:2b:3c:4d:5e", false},
        {"00:1a:2b:3c:4d:5g", false},
        {"00: a:2b:3c:4d:5e", false},
        {"00:-1:2b:3c:4d:5e", false},
        {"00:+a:2b:3c:4d:5e", false},
        {"0x:1a:2b:3c:4d:5e", false},
        {"001:a:2b:3c:4d:5e", false},
    };
    for (const Case &c : cases) {
        // A new capture for each text keeps the count at the end of the loop limited to the traces
        // of this one call.
        Capture cap;
        // Distinct nonzero bytes reveal a partial write: storing groups while parsing
        // "00:1a:2b:3c:4d:5g" would already have replaced the leading 1 by 0 when the bad digit is
        // met.
        uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
        EXPECT_EQ(orvex_str_to_ether(mac, c.text), EINVAL) << c.text;
        const uint8_t untouched[6] = {1, 2, 3, 4, 5, 6};
        EXPECT_EQ(0, memcmp(mac, untouched, sizeof mac)) << c.text;
        // Length is judged before format. "001:a:2b:3c:4d:5e" has the right 17 characters and so
        // gets the format trace, although its first groups are uneven.
        const std::string expected =
            c.length_trace ? "Invalid length of switch mac address " + std::string(c.text)
                           : "Switch mac " + std::string(c.text) + " wrong format";
        EXPECT_EQ(cap.count_trace(TRACE_LEVEL_ERROR, expected), 1) << c.text;
    }
    uint8_t mac[6];
    EXPECT_EQ(orvex_str_to_ether(mac, nullptr), EINVAL);
    EXPECT_EQ(orvex_str_to_ether(nullptr, "00:1a:2b:3c:4d:5e"), EINVAL);
}

TEST(AddressText, IpAddresses) {
    uint8_t addr[16];
    uint8_t family = 0;
    ASSERT_EQ(string_to_ipaddr("10.0.1.2", addr, &family), 0);
    EXPECT_EQ(family, 1);
    const uint8_t v4[4] = {10, 0, 1, 2};
    EXPECT_EQ(0, memcmp(addr, v4, 4));

    ASSERT_EQ(string_to_ipaddr("::1", addr, &family), 0);
    EXPECT_EQ(family, 2);
    uint8_t v6[16] = {};
    // "::1" stands for fifteen zero bytes followed by a 1.
    v6[15] = 1;
    EXPECT_EQ(0, memcmp(addr, v6, 16));

    ASSERT_EQ(string_to_ipaddr("fe80::1:2", addr, &family), 0);
    EXPECT_EQ(family, 2);
    EXPECT_EQ(addr[0], 0xfe);
    EXPECT_EQ(addr[1], 0x80);
    // The last two groups fill bytes 12-13 and 14-15 with the high byte first, so the values 1 and
    // 2 land in bytes 13 and 15.
    EXPECT_EQ(addr[13], 1);
    EXPECT_EQ(addr[15], 2);
    // An IPv4-mapped address keeps the IPv6 family and is not folded into family 1.
    ASSERT_EQ(string_to_ipaddr("::ffff:10.0.1.2", addr, &family), 0);
    EXPECT_EQ(family, 2);
}

TEST(AddressText, IpAddressRefusals) {
    const char *cases[] = {
        "10.0.1",     "",           "10.0.1.2.3",  "10.0.1.256",   "10.0.1.2 ", " 10.0.1.2",
        "10.0.1.2\n", "0x0a.0.1.2", "10.0.1.2/24", "fe80::1%eth0", ":::1",      "1:2:3:4:5:6:7:8:9",
        "localhost"};
    for (const char *text : cases) {
        uint8_t addr[16] = {};
        // 7 is neither of the family codes 1 and 2, so a store made before the refusal would show.
        uint8_t family = 7;
        EXPECT_EQ(string_to_ipaddr(text, addr, &family), EINVAL) << "[" << text << "]";
        EXPECT_EQ(family, 7) << text;
    }
    uint8_t addr[16];
    uint8_t family = 0;
    EXPECT_EQ(string_to_ipaddr(nullptr, addr, &family), EINVAL);
    EXPECT_EQ(string_to_ipaddr("10.0.1.2", nullptr, &family), EINVAL);
    EXPECT_EQ(string_to_ipaddr("10.0.1.2", addr, nullptr), EINVAL);
}

}  // namespace
}  // namespace orvex_test
