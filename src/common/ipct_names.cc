// Text forms of IPC transports.
#include "common/ipct_names.h"

#include <string.h>

#include "common/name_lookup.h"
#include "common/trace.h"

namespace orvex {
namespace {

struct IpctNames {
    const char *upper;  // matched ignoring case
    const char *short_name;
    bool oipc;  // member of the oipc family
};

constexpr const char *kOutsideIpctText = "INVALID";

// Row index = transport code. INVALID is a row of its own (code 5) and
// its short name is upper case too.
constexpr std::array<IpctNames, ORVEX_IPCT_NOT_FOUND> kIpctNames = {{
    //  upper         short        oipc
    {"LIPC", "lipc", true},
    {"RIPC", "ripc", true},
    {"MQIPC", "mqipc", false},
    {"CIPC", "cipc", false},
    {"WEBSOCKET", "websocket", false},
    {"INVALID", "INVALID", false},
    {"ERIPC", "eripc", true},
    {"NATIVE", "native", true},
}};

static_assert(text_equal(kIpctNames[ORVEX_IPCT_INVALID].short_name, "INVALID", Match::kExact),
              "INVALID row");

// A transport word names the same row whether read by its upper or its
// short name, ignoring case: the service directory reads it once.
constexpr bool names_agree_ignoring_case() {
    for (const IpctNames &row : kIpctNames)
        if (!text_equal(row.upper, row.short_name, Match::kIgnoreCase)) return false;
    return true;
}
static_assert(names_agree_ignoring_case(), "upper and short names agree");
static_assert(kIpctNames[ORVEX_IPCT_ERIPC].oipc && kIpctNames[ORVEX_IPCT_NATIVE].oipc &&
                  !kIpctNames[ORVEX_IPCT_MQIPC].oipc,
              "oipc family");

}  // namespace

const char *ipct_to_str(orvex_ipct_t ipct) {
    return code_to_text_or(kIpctNames, &IpctNames::upper, ipct, kOutsideIpctText);
}

const char *ipct_to_shortstring(orvex_ipct_t ipct) {
    return code_to_text_or(kIpctNames, &IpctNames::short_name, ipct, kOutsideIpctText);
}

namespace {

// The names in lower case with their lengths. Every name is letters only,
// so a byte equals a name's letter ignoring case exactly when the byte
// with its case bit (0x20) set is the lower-case letter: one OR per byte.
constexpr char kCaseBit = 0x20;
constexpr size_t kIpctNameMax = 16;
struct IpctLowerNames {
    size_t len[ORVEX_IPCT_NOT_FOUND];
    char lower[ORVEX_IPCT_NOT_FOUND][kIpctNameMax];
    constexpr IpctLowerNames() : len(), lower() {
        for (size_t row = 0; row < kIpctNames.size(); ++row)
            for (const char *c = kIpctNames[row].upper; *c; ++c)
                lower[row][len[row]++] = ascii_lower(*c);
    }
};
constexpr IpctLowerNames kIpctLower{};

constexpr bool names_are_letters() {
    for (const IpctNames &row : kIpctNames)
        for (const char *c = row.upper; *c; ++c)
            if (ascii_lower(*c) < 'a' || ascii_lower(*c) > 'z') return false;
    return true;
}
static_assert(names_are_letters(), "the case-bit comparison needs letters");

// The first row whose upper name is the `len` bytes at `text`, ignoring
// case; kNoRow when none is.
size_t find_ipct_row(const char *text, size_t len) {
    for (size_t row = 0; row < kIpctNames.size(); ++row) {
        if (kIpctLower.len[row] != len) continue;
        const char *name = kIpctLower.lower[row];
        unsigned differ = 0;
        for (size_t i = 0; i < len; ++i)
            differ |= static_cast<unsigned char>((text[i] | kCaseBit) ^ name[i]);
        if (differ == 0) return row;
    }
    return kNoRow;
}

}  // namespace

orvex_ipct_t ipct_text_to_code(const char *text, size_t len) {
    const size_t row = find_ipct_row(text, len);
    if (row == kNoRow) return ORVEX_IPCT_NOT_FOUND;
    return static_cast<orvex_ipct_t>(row);
}

orvex_ipct_t string_to_ipct(const char *text, int *err) {
    return text_to_code_by([text] { return text ? find_ipct_row(text, strlen(text)) : kNoRow; },
                           ORVEX_IPCT_NOT_FOUND, err);
}

int ipct_is_oipc(orvex_ipct_t ipct) { return ipct < kIpctNames.size() && kIpctNames[ipct].oipc; }

}  // namespace orvex
