// Text forms of IPC transports.
#include "common/ipct_names.h"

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

orvex_ipct_t string_to_ipct(const char *text, int *err) {
    return text_to_code(kIpctNames, &IpctNames::upper, text, Match::kIgnoreCase,
                        ORVEX_IPCT_NOT_FOUND, err);
}

int ipct_is_oipc(orvex_ipct_t ipct) { return ipct < kIpctNames.size() && kIpctNames[ipct].oipc; }

}  // namespace orvex
