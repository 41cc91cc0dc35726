// Address text parsers: Ethernet text and IPv4/IPv6 text. Each line is one
// text. The output buffers are heap blocks of exactly the documented size,
// so a write past them is caught; a parsed address must print and parse
// back to the same bytes.
#include <arpa/inet.h>
#include <errno.h>
#include <string.h>

#include <memory>

#include "fuzz_support.h"
#include "orvex_svcs.h"

namespace {

constexpr size_t kMacLen = 6;
constexpr size_t kAddrLen = 16;
constexpr uint8_t kUntouched = 0xa5;
constexpr uint8_t kFamilyIpv4 = 1;
constexpr uint8_t kFamilyIpv6 = 2;

void check_ether(const char *text) {
    std::unique_ptr<uint8_t[]> mac(new uint8_t[kMacLen]);
    memset(mac.get(), kUntouched, kMacLen);
    int rc = orvex_str_to_ether(mac.get(), text);
    FUZZ_CHECK(rc == 0 || rc == EINVAL);
    if (rc != 0) return;
    char again[3 * kMacLen];
    snprintf(again, sizeof again, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3],
             mac[4], mac[5]);
    std::unique_ptr<uint8_t[]> mac2(new uint8_t[kMacLen]);
    FUZZ_CHECK(orvex_str_to_ether(mac2.get(), again) == 0);
    FUZZ_CHECK(memcmp(mac.get(), mac2.get(), kMacLen) == 0);
}

void check_ipaddr(const char *text) {
    std::unique_ptr<uint8_t[]> addr(new uint8_t[kAddrLen]);
    std::unique_ptr<uint8_t> family(new uint8_t(kUntouched));
    int rc = string_to_ipaddr(text, addr.get(), family.get());
    FUZZ_CHECK(rc == 0 || rc == EINVAL);
    if (rc != 0) {
        FUZZ_CHECK(*family == kUntouched);
        return;
    }
    FUZZ_CHECK(*family == kFamilyIpv4 || *family == kFamilyIpv6);
    char again[INET6_ADDRSTRLEN];
    int af = *family == kFamilyIpv4 ? AF_INET : AF_INET6;
    FUZZ_CHECK(inet_ntop(af, addr.get(), again, sizeof again) != nullptr);
    std::unique_ptr<uint8_t[]> addr2(new uint8_t[kAddrLen]);
    uint8_t family2 = 0;
    FUZZ_CHECK(string_to_ipaddr(again, addr2.get(), &family2) == 0);
    FUZZ_CHECK(family2 == *family);
    size_t len = *family == kFamilyIpv4 ? 4 : kAddrLen;
    FUZZ_CHECK(memcmp(addr.get(), addr2.get(), len) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    orvex_fuzz::isolate_platform();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (const std::string &line : orvex_fuzz::split_lines(data, size)) {
        check_ether(line.c_str());
        check_ipaddr(line.c_str());
    }
    return 0;
}
