#include "services_file.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include "orvexctl.h"

namespace orvexctl {
namespace {

// The library's word buffers: 35 characters and the terminator.
constexpr size_t kWordBuf = 36;
// Section 2 and 4 count as present from this many characters between
// their colons on.
constexpr long kMinSectionChars = 6;
constexpr int kEntryConversions = 4;

constexpr std::array<orvex_fru_t, 4> kSuffixedFrus = {ORVEX_FRU_FP, ORVEX_FRU_CC, ORVEX_FRU_FC,
                                                      ORVEX_FRU_BP};

bool is_comment_start(char c) { return c == '#' || c == ' ' || c == '\n'; }

bool ends_with(const std::string &text, const std::string &tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string short_name(orvex_fru_t fru) {
    int err = 0;
    const char *name = orvex_fru_to_shortstring(fru, &err);
    return name ? name : "";
}

// Section 2: owner, placement and fru, read from just after the first
// colon when it holds at least 6 characters.
bool read_server_section(const char *first, const char *second, ServiceEntry &e) {
    if (second - first - 1 < kMinSectionChars) return true;
    char owner[kWordBuf] = {}, placement[kWordBuf] = {}, fru[kWordBuf] = {};
    const int n = sscanf(first + 1, "%35s %35s %35s", owner, placement, fru);
    if (n < 3) {
        e.parse_errors.push_back("unable to read server parameters for service name " + e.key +
                                 " conversion " + std::to_string(n));
        return false;
    }
    e.owner = owner;
    e.placement = placement;
    e.fru = fru;
    return true;
}

// Section 4: "group NAME mode MODE" after the third colon.
void read_group_section(const char *third, const char *fourth, ServiceEntry &e) {
    if (fourth - third - 1 < kMinSectionChars) return;
    char group[kWordBuf] = {}, mode[kWordBuf] = {};
    const int n = sscanf(third + 1, " group %35s mode %35s", group, mode);
    if (n < 2) {
        e.parse_errors.push_back("unable to read server group for service name " + e.key +
                                 " conversion " + std::to_string(n));
        return;
    }
    e.group = group;
    e.mode = mode;
}

}  // namespace

ServicesText ServicesText::load(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure(kExitNotFound, path + ": " + strerror(errno));
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) throw Failure(kExitNotFound, path + ": " + strerror(EIO));
    ServicesText out;
    out.path_ = path;
    out.text_ = content.str();
    out.line_starts_.push_back(0);
    for (size_t i = 0; i < out.text_.size(); ++i)
        if (out.text_[i] == '\n' && i + 1 < out.text_.size()) out.line_starts_.push_back(i + 1);
    return out;
}

size_t ServicesText::visible_size() const { return strlen(text_.c_str()); }

int ServicesText::line_of(size_t offset) const {
    const auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    return static_cast<int>(it - line_starts_.begin());
}

size_t ServicesText::line_end(size_t offset) const {
    const size_t end = text_.find('\n', offset);
    return end == std::string::npos ? text_.size() : end;
}

ServiceEntry ServicesText::parse_at(size_t offset) const {
    ServiceEntry e;
    e.offset = offset;
    e.line = line_of(offset);
    e.key_at_line_start = (offset == 0 || text_[offset - 1] == '\n') && offset < text_.size() &&
                          !isspace(static_cast<unsigned char>(text_[offset]));
    const char *p = text_.c_str() + offset;
    char key[kWordBuf] = {}, transport[kWordBuf] = {}, port[kWordBuf] = {}, close[kWordBuf] = {};
    e.words = sscanf(p, "%35s %35s %35s %35s", key, transport, port, close);
    e.key = key;
    e.transport = transport;
    e.port = port;
    if (e.words < kEntryConversions) return e;
    if (close[0] != ':') {
        e.parse_errors.push_back("invalid termination after service name " + e.key +
                                 ", conversion 4");
        return e;
    }
    const char *first = strchr(p, ':');
    const char *second = first ? strchr(first + 1, ':') : nullptr;
    if (!second || !read_server_section(first, second, e)) return e;
    const char *third = strchr(second + 1, ':');
    const char *fourth = third ? strchr(third + 1, ':') : nullptr;
    if (fourth) read_group_section(third, fourth, e);
    return e;
}

std::vector<size_t> ServicesText::entry_offsets() const {
    std::vector<size_t> out;
    const size_t size = visible_size();
    for (size_t start : line_starts_) {
        if (start >= size) break;
        if (!is_comment_start(text_[start])) out.push_back(start);
    }
    return out;
}

orvex_ipct_t entry_transport(const ServiceEntry &entry) {
    int err = 0;
    const orvex_ipct_t ipct = orvex_string_to_ipct(entry.transport.c_str(), &err);
    return err == 0 && orvex_ipct_valid(ipct) ? ipct : orvex_ipct_t{ORVEX_IPCT_NOT_FOUND};
}

std::vector<ServiceRequest> entry_requests(const ServiceEntry &entry) {
    std::vector<ServiceRequest> out;
    const orvex_ipct_t ipct = entry_transport(entry);
    if (entry.words < 3 || !entry.key_at_line_start || ipct == ORVEX_IPCT_NOT_FOUND) return out;
    const std::string suffix = std::string("__") + orvex_ipct_to_shortstring(ipct);
    if (!ends_with(entry.key, suffix) || entry.key.size() == suffix.size()) return out;
    const std::string prefix = entry.key.substr(0, entry.key.size() - suffix.size());
    auto fru_accepts = [&](orvex_fru_t fru) { return entry.fru.empty() || entry.fru == short_name(fru); };
    if (fru_accepts(ORVEX_FRU_RP)) out.push_back({prefix, ORVEX_FRU_RP});
    for (orvex_fru_t fru : kSuffixedFrus) {
        const std::string tail = "-" + short_name(fru);
        if (fru_accepts(fru) && ends_with(prefix, tail) && prefix.size() > tail.size())
            out.push_back({prefix.substr(0, prefix.size() - tail.size()), fru});
    }
    return out;
}

}  // namespace orvexctl
