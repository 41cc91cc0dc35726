#include "args.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <vector>

#include "commands.h"
#include "directory/entry_grammar.h"
#include "format.h"
#include "orvex_platform.h"
#include "orvexctl.h"

namespace orvexctl {
namespace {

constexpr uint8_t kFamilyIpv4 = 1;
constexpr size_t kIpAddrBytes = 16;
constexpr uint64_t kMaxChassisNumber = INT16_MAX;

std::string upper(std::string text) {
    for (char &c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// Empty parts are kept: "a//b" gives "a", "" and "b". The result has at least one element even for
// empty text, which is why callers may read parts[0] unchecked.
std::vector<std::string> split(const std::string &text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = text.find(sep); at != std::string::npos; at = text.find(sep, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

bool starts_with_digit(const std::string &text) {
    return !text.empty() && isdigit(static_cast<unsigned char>(text[0]));
}

int16_t parse_chassis(const std::string &text) {
    return static_cast<int16_t>(parse_unsigned(text, "chassis number", kMaxChassisNumber));
}

// The letters the library prints before a slot of `fru` ("R", "FC", ""
// for CC): taken from the library itself, so the tool reads exactly what
// it prints.
std::string slot_prefix(orvex_fru_t fru) {
    // Asks for the text of slot 0 and drops its last character, the 0: "R0" leaves "R", and "0"
    // leaves the empty prefix.
    const std::string text = location_text(orvex_loc_t{fru, 0, -1, -1, 0});
    return text.empty() ? text : text.substr(0, text.size() - 1);
}

// "R1", "FC0", "3": a prefix of letters and a slot number.
void parse_prefixed_slot(const std::string &part, const std::string &whole, orvex_loc_t &loc) {
    size_t letters = 0;
    while (letters < part.size() && isalpha(static_cast<unsigned char>(part[letters]))) ++letters;
    const std::string prefix = upper(part.substr(0, letters));
    for (orvex_fru_t fru : kFruTypes) {
        // The whole run of letters must match, so "FC2" is compared as "FC" and cannot be taken
        // for "F" with something after it.
        if (slot_prefix(fru) != prefix) continue;
        loc.fru = fru;
        loc.slotnum = static_cast<int16_t>(parse_slot_number(part.substr(letters), "slot number"));
        return;
    }
    fail_usage("invalid location '" + whole + "' (try rp/0, R0, F1, FC2, B0, 3:1 or local)");
}

orvex_loc_t parse_object_form(const std::string &text) {
    std::vector<std::string> parts = split(text, '/');
    orvex_loc_t loc{ORVEX_FRU_NONE, -1, -1, -1, 0};
    // A leading number is a chassis only when at least two parts follow it: "2/fp/0/0" gives
    // chassis 2 and leaves fp, 0, 0, while the 3 of "3/1" goes on to parse_fru as a FRU name.
    if (starts_with_digit(parts[0]) && parts.size() >= 3) {
        loc.chassisnum = parse_chassis(parts[0]);
        parts.erase(parts.begin());
    }
    if (parts.size() < 2 || parts.size() > 3)
        fail_usage("invalid location '" + text + "' (form [CHASSIS/]FRU/SLOT[/BAY])");
    loc.fru = parse_fru(parts[0]);
    loc.slotnum = static_cast<int16_t>(parse_slot_number(parts[1], "slot number"));
    if (parts.size() == 3)
        loc.baynum = static_cast<int16_t>(parse_slot_number(parts[2], "bay number"));
    return loc;
}

// [CHASSIS:]PREFIXSLOT[:BAY]; without a prefix (a CC) two numbers are
// slot and bay, three are chassis, slot and bay.
orvex_loc_t parse_text_form(const std::string &text) {
    const std::vector<std::string> parts = split(text, ':');
    orvex_loc_t loc{ORVEX_FRU_NONE, -1, -1, -1, 0};
    size_t slot_part = parts.size();
    // The slot is the word with a FRU prefix (a letter); "-1" or "+0" is
    // a bad number where it stands, not a slot that makes "F1" a chassis.
    for (size_t i = 0; i < parts.size(); ++i)
        if (!parts[i].empty() && isalpha(static_cast<unsigned char>(parts[i][0]))) slot_part = i;
    if (slot_part == parts.size()) {
        // "2:1" is CC 2 bay 1 of the local chassis and also how CC 1 of
        // chassis 2 is printed: on several chassis it names no one unit.
        if (parts.size() == 2 && multi_chassis())
            fail_usage("'" + text + "' is ambiguous on a multi-chassis system: write cc/" +
                       parts[0] + "/" + parts[1] + " for a bay, or " + parts[0] + "/cc/" +
                       parts[1] + " for a chassis");
        slot_part = parts.size() == 3 ? 1 : 0;
    }
    if (parts.size() > 3 || slot_part > 1 || parts.size() - slot_part > 2)
        fail_usage("invalid location '" + text + "'");
    if (slot_part == 1) loc.chassisnum = parse_chassis(parts[0]);
    parse_prefixed_slot(parts[slot_part], text, loc);
    if (slot_part + 1 < parts.size())
        loc.baynum = static_cast<int16_t>(parse_slot_number(parts[slot_part + 1], "bay number"));
    return loc;
}

}  // namespace

orvex_fru_t fru_by_name(const std::string &text) {
    if (text.empty()) return ORVEX_FRU_NONE;
    const orvex_fru_t fru = orvex_string_to_fru(text.c_str());
    if (orvex_fru_valid(fru)) return fru;
    // The abbreviations the library prints but does not read back.
    for (orvex_fru_t candidate : kFruTypes) {
        int err = 0;
        for (const char *name : {orvex_fru_to_abbrupperstring(candidate, &err),
                                 orvex_fru_to_abbrccstring(candidate, &err)})
            if (name && upper(name) == upper(text)) return candidate;
    }
    return ORVEX_FRU_NONE;
}

orvex_fru_t parse_fru(const std::string &text) {
    const orvex_fru_t fru = fru_by_name(text);
    if (!orvex_fru_valid(fru))
        fail_usage("unknown FRU type '" + text + "' (one of rp, fp, cc, fc, bp)");
    return fru;
}

orvex_ipct_t parse_transport(const std::string &text) {
    int err = 0;
    const orvex_ipct_t ipct = orvex_string_to_ipct(text.c_str(), &err);
    if (err != 0 || !orvex_ipct_valid(ipct))
        fail_usage("unknown transport '" + text +
                   "' (one of lipc, ripc, mqipc, cipc, websocket, eripc, native)");
    return ipct;
}

orvex_role_t parse_role(const std::string &text) {
    int err = 0;
    const orvex_role_t role = orvex_string_to_role(text.c_str(), &err);
    if (err != 0 || !orvex_role_valid(role))
        fail_usage("unknown role '" + text + "' (active or standby)");
    return role;
}

int parse_slot_number(const std::string &text, const char *what) {
    int err = 0;
    const int16_t value = orvex_string_to_slot(text.c_str(), &err);
    if (err == ERANGE) fail_usage(std::string(what) + " '" + text + "' out of range (0 to 32767)");
    if (err != 0 || value < 0) fail_usage(std::string("invalid ") + what + " '" + text + "'");
    return value;
}

uint64_t parse_unsigned(const std::string &text, const char *what, uint64_t max, uint64_t min) {
    const char *begin = text.c_str();
    char *end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // reject a good number.
    errno = 0;
    const unsigned long long value = strtoull(begin, &end, 0);
    // strtoull itself would skip blanks and accept a sign, turning "-1" into the largest value, so
    // the first character must be a digit. The test of *end refuses trailing text such as "12ab".
    if (text.empty() || !isdigit(static_cast<unsigned char>(text[0])) || *end != '\0')
        fail_usage(std::string("invalid ") + what + " '" + text + "'");
    if (errno == ERANGE || value > max || value < min)
        fail_usage(std::string(what) + " '" + text + "' out of range (" + std::to_string(min) +
                   " to " + std::to_string(max) + ")");
    return value;
}

uint16_t parse_port(const std::string &text) {
    // Decimal, as the services and dynamic port files write ports: "010" is
    // port 10, not octal 8. The digits are read by the library's own rule.
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return isdigit(static_cast<unsigned char>(c)) != 0;
    });
    if (!digits) fail_usage("invalid port '" + text + "'");
    uint16_t port = 0;
    if (!orvex::port_word_value(text.data(), text.size(), &port) || port < kMinPortNumber)
        fail_usage("port '" + text + "' out of range (" + std::to_string(kMinPortNumber) + " to " +
                   std::to_string(kMaxPortNumber) + ")");
    return port;
}

uint32_t parse_ipv4(const std::string &text) {
    unsigned char bytes[kIpAddrBytes] = {};
    uint8_t family = 0;
    if (string_to_ipaddr(text.c_str(), bytes, &family) != 0 || family != kFamilyIpv4)
        fail_usage("invalid IPv4 address '" + text + "'");
    uint32_t net = 0;
    memcpy(&net, bytes, sizeof net);
    return ntohl(net);
}

void require_valid_location(const orvex_loc_t &loc) {
    const std::string name = fru_upper_name(loc.fru);
    // -1 means no chassis was given and skips this check. The bay below is treated alike, but the
    // slot has no such exemption.
    if (loc.chassisnum != -1 && !orvex_chassis_number_valid(loc.chassisnum))
        fail_not_found("chassis " + std::to_string(loc.chassisnum) +
                       " is not a chassis of this system");
    // Valid for the type is not enough: the chassis must have that many
    // (a chassis without BPs has no B0).
    if (!orvex_fru_slot_valid(loc.fru, loc.slotnum) ||
        loc.slotnum > orvex_slot_relative_end_real(loc.fru))
        fail_not_found(name + " has no slot " + std::to_string(loc.slotnum) + " on this chassis");
    if (loc.baynum != -1 && !orvex_fru_bay_valid(loc.fru, loc.baynum))
        fail_not_found(name + " slot " + std::to_string(loc.slotnum) + " has no bay " +
                       std::to_string(loc.baynum));
}

LocArg parse_location(const std::string &text) {
    LocArg out;
    if (upper(text) == "LOCAL") {
        out.local = true;
        return out;
    }
    if (text.empty()) fail_usage("empty location");
    out.loc = text.find('/') != std::string::npos ? parse_object_form(text) : parse_text_form(text);
    // One chassis has no chassis numbers to give (the simulation's dynamic
    // launch numbers its chassis all the same).
    if (out.loc.chassisnum >= 0 && !multi_chassis() && !env_is_orvex_dynamic_launch())
        fail_usage("chassis numbers apply to multi-chassis systems only");
    require_valid_location(out.loc);
    return out;
}

orvex_loc_t parse_explicit_location(const std::string &text) {
    const LocArg arg = parse_location(text);
    if (arg.local) fail_usage("this command needs an explicit location, not 'local'");
    return arg.loc;
}

}  // namespace orvexctl
