/*
 * Turns locations, FRU codes, addresses and identifiers into the strings, JSON and labelled fields
 * that commands show. A value that cannot be rendered becomes "-" or "none" instead of an error,
 * so callers need no failure path. The location views are built on the text helpers, which keeps
 * their wording the same.
 */
#include "format.h"

#include <arpa/inet.h>
#include <stdio.h>

#include <algorithm>

namespace orvexctl {
namespace {

constexpr int kLocationTextLen = 32;

}  // namespace

std::string location_text(const orvex_loc_t &loc) {
    char buf[kLocationTextLen];
    if (orvex_global_location_to_str(&loc, buf, sizeof buf) != 0) return "-";
    return buf;
}

Json location_json(const orvex_loc_t &loc) {
    return Json{{"location", location_text(loc)},
                {"fru", fru_short_name(loc.fru)},
                {"slot", loc.slotnum},
                {"bay", loc.baynum},
                {"chassis", loc.chassisnum},
                {"node", loc.nodenum}};
}

Fields location_fields(const orvex_loc_t &loc) {
    Fields fields;
    // JSON keeps the raw number, while people see "-" for a negative bay and "local" for a
    // negative chassis.
    fields.add("location", location_text(loc))
        .add("fru", fru_short_name(loc.fru))
        .add("slot", loc.slotnum)
        .add("bay", loc.baynum, loc.baynum < 0 ? "-" : std::to_string(loc.baynum))
        .add("chassis", loc.chassisnum,
             loc.chassisnum < 0 ? "local" : std::to_string(loc.chassisnum))
        .add("node", loc.nodenum);
    return fields;
}

std::string fru_short_name(orvex_fru_t fru) {
    int err = 0;
    const char *name = orvex_fru_to_shortstring(fru, &err);
    // An error, a null pointer and an empty name all end as "none".
    return err == 0 && name && *name ? name : "none";
}

std::string fru_upper_name(orvex_fru_t fru) {
    std::string name = fru_short_name(fru);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(toupper(c)); });
    return name;
}

std::string net_addr_text(uint32_t net_order) {
    char buf[INET_ADDRSTRLEN];
    const in_addr addr{net_order};
    return inet_ntop(AF_INET, &addr, buf, sizeof buf) ? buf : "-";
}

std::string host_addr_text(uint32_t host_order) { return net_addr_text(htonl(host_order)); }

std::string sid_text(orvex_sid_t sid) {
    // sizeof "0x" is 3 with its NUL, so the buffer has 19 bytes: prefix, 16 hex digits and
    // terminator.
    char buf[sizeof "0x" + 16];
    snprintf(buf, sizeof buf, "0x%016llx", static_cast<unsigned long long>(sid));
    return buf;
}

}  // namespace orvexctl
