// Interface indices and names on platforms with a BP FRU: the BP owns a
// low index range, and a BP-owned interface carries the chassis number as
// the first number of its name ("Ethernet1/0/1" on chassis 1).
#include "text/interface_names.h"

#include <stdio.h>
#include <string.h>

#include "chassis/chassis_identity.h"
#include "common/trace.h"
#include "location/platform_features.h"

namespace orvex {
namespace {

constexpr uint64_t kBpFirstIndex = 2;
constexpr uint64_t kBpLastIndex = 1022;
constexpr uint64_t kRpIndexAbove = 1024;
constexpr int kRpFirstIndexWithBp = 1024;
constexpr int kRpFirstIndexWithoutBp = 1;
constexpr int kBpFirstIndexWithBp = 1;
constexpr int kBpFirstIndexWithoutBp = 0;
constexpr const char *kPortChannel = "Port-channel";
constexpr const char *kDigits = "0123456789";
// Characters of the chassis prefix: one digit and its separator.
constexpr size_t kChassisPrefixLen = 2;
constexpr int kMaxNameChassis = 9;
// Longest name written, without its terminator.
constexpr size_t kMaxNameLen = ORVEX_IF_NAME_LEN - 1;

bool bp_owned_index(uint64_t if_idx) {
    return platform_has_bp_fru() && if_idx >= kBpFirstIndex && if_idx <= kBpLastIndex;
}

// A usable name: non-null and not empty (traced otherwise).
bool name_given(const char *ifname, const char *out) {
    if (ifname == nullptr || ifname[0] == '\0') {
        SVC_ERROR("interface name is NULL\n");
        return false;
    }
    return out != nullptr;
}

// Copies the whole name, terminated; false when it would not fit.
bool copy_unchanged(const char *ifname, char *out) {
    const size_t len = strlen(ifname);
    if (len > kMaxNameLen) return false;
    memcpy(out, ifname, len + 1);
    return true;
}

}  // namespace

int if_idx_from_bp(uint64_t if_idx) { return bp_owned_index(if_idx) ? 1 : 0; }

int if_idx_from_rp(uint64_t if_idx) {
    return !platform_has_bp_fru() || if_idx > kRpIndexAbove ? 1 : 0;
}

int rp_first_if_idx() {
    return platform_has_bp_fru() ? kRpFirstIndexWithBp : kRpFirstIndexWithoutBp;
}

int bp_first_if_idx() {
    return platform_has_bp_fru() ? kBpFirstIndexWithBp : kBpFirstIndexWithoutBp;
}

int platform_convert_to_bp_owned_if_name(const char *ifname, char *out) {
    if (!name_given(ifname, out)) return 0;
    const size_t len = strlen(ifname);
    const size_t word = strcspn(ifname, kDigits);
    if (strstr(ifname, kPortChannel) != nullptr || word == len) {
        return copy_unchanged(ifname, out) ? 1 : 0;
    }
    // Drop the first digit and the character after it (the chassis and its
    // separator), or what of them the name has.
    const size_t rest = word + kChassisPrefixLen < len ? word + kChassisPrefixLen : len;
    const size_t out_len = word + (len - rest);
    if (out_len > kMaxNameLen) return 0;
    memcpy(out, ifname, word);
    memcpy(out + word, ifname + rest, len - rest);
    out[out_len] = '\0';
    return 1;
}

int platform_modify_bp_owned_if_name(uint64_t if_idx, const char *ifname, char *out) {
    if (!name_given(ifname, out)) return 0;
    if (!bp_owned_index(if_idx) || strstr(ifname, kPortChannel) != nullptr) {
        return copy_unchanged(ifname, out) ? 1 : 0;
    }
    const size_t len = strlen(ifname);
    if (len + kChassisPrefixLen > kMaxNameLen) return 0;
    // An unknown chassis would put "-1" into the name, and one of two digits
    // would lose its separator ("Ethernet120/1" reads as chassis 1, slot
    // 20): the name's form holds chassis 0 to 9 only.
    const int16_t chassis = orvex::my_chassis_number();
    if (chassis < 0) return 0;
    if (chassis > kMaxNameChassis) {
        SVC_ERROR("interface name %s: chassis %d does not fit its one-digit form", ifname, chassis);
        return 0;
    }
    char prefix[kChassisPrefixLen + 1];
    const int n = snprintf(prefix, sizeof prefix, "%d/", chassis);
    if (n != static_cast<int>(kChassisPrefixLen)) return 0;
    const size_t word = strcspn(ifname, kDigits);
    memcpy(out, ifname, word);
    memcpy(out + word, prefix, kChassisPrefixLen);
    memcpy(out + word + kChassisPrefixLen, ifname + word, len - word);
    out[len + kChassisPrefixLen] = '\0';
    return 1;
}

}  // namespace orvex
