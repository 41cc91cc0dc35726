// Host-order address of a location, with the per-slot environment
// override ORVEX_IPADDR_<FRU>_<slot>.
#include "addr/location_addr.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "addr/address_plan.h"
#include "addr/slot_addr.h"
#include "common/env.h"
#include "common/fru_names.h"
#include "common/location_record.h"
#include "common/trace.h"
#include "location/resolve_local.h"

namespace orvex {
namespace {

constexpr char kOverridePrefix[] = "ORVEX_IPADDR";
constexpr size_t kOverrideNameLen = 64;
constexpr size_t kFruNameLen = 8;

bool fru_has_address(orvex_fru_t fru) { return fru_valid(fru) != 0; }

// Upper-case short name of the FRU type ("RP", "FP", "CC", "FC", "BP").
void upper_short_name(orvex_fru_t fru, char (&out)[kFruNameLen]) {
    const char *name = fru_to_shortstring(fru, nullptr);
    size_t i = 0;
    for (; name != nullptr && name[i] != '\0' && i + 1 < kFruNameLen; ++i)
        out[i] = static_cast<char>(toupper(static_cast<unsigned char>(name[i])));
    out[i] = '\0';
}

bool override_name(const orvex_loc_t &loc, char (&name)[kOverrideNameLen]) {
    char fru_name[kFruNameLen];
    upper_short_name(loc.fru, fru_name);
    int n = snprintf(name, sizeof name, "%s_%s_%d", kOverridePrefix, fru_name, loc.slotnum);
    return n > 0 && static_cast<size_t>(n) < sizeof name;
}

// inet_aton forms, but the whole value must be the address: inet_aton
// itself accepts anything after a blank.
bool parse_override(const char *value, uint32_t *host_addr) {
    for (const char *p = value; *p != '\0'; ++p)
        if (isspace(static_cast<unsigned char>(*p))) return false;
    struct in_addr in {};
    if (inet_aton(value, &in) == 0) return false;
    *host_addr = ntohl(in.s_addr);
    return true;
}

int computed_address(const orvex_loc_t &loc, uint32_t *host_addr) {
    // Checked before the node form, which would otherwise take the record.
    if (!addr_chassis_form_usable(loc)) return EINVAL;
    constexpr int kActiveRpReference = 1;
    constexpr int kRemoteView = 0;
    uint32_t addr = ntohl(get_slot_addr(kActiveRpReference, loc, kRemoteView));
    if (addr == 0) return EINVAL;  // outside the plan, already traced
    *host_addr = addr;
    return 0;
}

int location_address(const orvex_loc_t &loc, uint32_t *out) {
    if (!fru_has_address(loc.fru)) {
        SVC_ERROR("Invalid FRU %d", static_cast<int>(loc.fru));
        return EINVAL;
    }
    char name[kOverrideNameLen];
    if (!override_name(loc, name)) return EINVAL;
    uint32_t host_addr = 0;
    const char *value = lookup_env(name);
    if (value != nullptr) {
        if (!parse_override(value, &host_addr)) {
            SVC_ERROR("Invalid IP address [%s:%s]", name, value);
            return EINVAL;
        }
    } else {
        int rc = computed_address(loc, &host_addr);
        if (rc != 0) return rc;
    }
    *out = host_addr;
    return 0;
}

}  // namespace

int location_get_addr(const orvex_loc_t *loc, uint32_t *addr) {
    if (loc == nullptr || addr == nullptr) return EINVAL;
    orvex_loc_t record{};
    if (loc == ORVEX_LOC_LOCAL) {
        int rc = orvex::resolve_local(nullptr, &record);
        if (rc != 0) return rc;
    } else {
        record = *loc;
    }
    return location_address(record, addr);
}

}  // namespace orvex
