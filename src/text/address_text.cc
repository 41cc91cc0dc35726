// Parsers of address texts: the switch MAC "xx:xx:xx:xx:xx:xx" and IPv4 or
// IPv6 addresses in their standard text forms. Only complete addresses are
// accepted, and nothing beyond the text's terminator is read.
#include "text/address_text.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <string.h>

#include "common/trace.h"

namespace orvex {
namespace {

constexpr size_t kMacBytes = 6;
constexpr size_t kMacGroupDigits = 2;
constexpr size_t kMacGroupStride = kMacGroupDigits + 1;  // and a colon
constexpr size_t kMacTextLen = kMacBytes * kMacGroupStride - 1;
static_assert(kMacTextLen == 17, "xx:xx:xx:xx:xx:xx");
constexpr char kMacSeparator = ':';
constexpr unsigned kHexRadix = 16;

constexpr uint8_t kFamilyIpv4 = 1;
constexpr uint8_t kFamilyIpv6 = 2;
constexpr size_t kIpv4Bytes = 4;
constexpr size_t kIpv6Bytes = 16;

int hex_digit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Byte of the two-digit group at `text`; false when either is no digit.
bool mac_group(const char *text, uint8_t *byte) {
    int high = hex_digit(text[0]);
    int low = hex_digit(text[1]);
    if (high < 0 || low < 0) return false;
    *byte =
        static_cast<uint8_t>(static_cast<unsigned>(high) * kHexRadix + static_cast<unsigned>(low));
    return true;
}

// Colons and digit pairs in place; `text` is known to be kMacTextLen long.
bool mac_groups(const char *text, uint8_t (&mac)[kMacBytes]) {
    for (size_t i = 0; i < kMacBytes; ++i) {
        const char *group = text + i * kMacGroupStride;
        if (i + 1 < kMacBytes && group[kMacGroupDigits] != kMacSeparator) return false;
        if (!mac_group(group, &mac[i])) return false;
    }
    return true;
}

}  // namespace

int str_to_ether(uint8_t *mac, const char *text) {
    if (mac == nullptr || text == nullptr) return EINVAL;
    // Bounded: a text longer than a MAC is refused without walking it all.
    if (strnlen(text, kMacTextLen + 1) != kMacTextLen) {
        SVC_ERROR("Invalid length of switch mac address %s", text);
        return EINVAL;
    }
    uint8_t parsed[kMacBytes] = {};
    if (!mac_groups(text, parsed)) {
        SVC_ERROR("Switch mac %s wrong format", text);
        return EINVAL;
    }
    memcpy(mac, parsed, sizeof parsed);
    return 0;
}

int string_to_ipaddr(const char *text, void *addr, uint8_t *family) {
    if (text == nullptr || addr == nullptr || family == nullptr) return EINVAL;
    unsigned char bytes[kIpv6Bytes];
    static_assert(sizeof(struct in_addr) == kIpv4Bytes, "IPv4 address size");
    static_assert(sizeof(struct in6_addr) == kIpv6Bytes, "IPv6 address size");
    int rc = inet_pton(AF_INET, text, bytes);
    if (rc < 0) return EINVAL;
    if (rc == 1) {
        memcpy(addr, bytes, kIpv4Bytes);
        *family = kFamilyIpv4;
        return 0;
    }
    if (inet_pton(AF_INET6, text, bytes) != 1) return EINVAL;
    memcpy(addr, bytes, kIpv6Bytes);
    *family = kFamilyIpv6;
    return 0;
}

}  // namespace orvex
