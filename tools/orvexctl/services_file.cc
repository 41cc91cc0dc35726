#include "services_file.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <array>

#include "directory/entry_grammar.h"
#include "file_text.h"
#include "orvex_platform.h"
#include "orvexctl.h"

namespace orvexctl {
namespace {

constexpr std::array<orvex_fru_t, 4> kSuffixedFrus = {ORVEX_FRU_FP, ORVEX_FRU_CC, ORVEX_FRU_FC,
                                                      ORVEX_FRU_BP};
constexpr size_t kDiagTextMax = 256;
// Far beyond what the library serves (64 KiB): the lint reports the rest.
constexpr size_t kMaxServicesFileBytes = size_t{16} << 20;

// The size test comes first because the subtraction would wrap for a text shorter than the tail.
bool ends_with(const std::string &text, const std::string &tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string short_name(orvex_fru_t fru) {
    int err = 0;
    const char *name = orvex_fru_to_shortstring(fru, &err);
    return name ? name : "";
}

}  // namespace

ServicesText ServicesText::load(const std::string &path) {
    ServicesText out;
    if (const int err = read_regular_file(path, kMaxServicesFileBytes, &out.text_))
        throw Failure(kExitNotFound, path + ": " + file_error_text(err, kMaxServicesFileBytes));
    out.path_ = path;
    out.line_starts_.push_back(0);
    for (size_t i = 0; i < out.text_.size(); ++i)
        if (out.text_[i] == '\n' && i + 1 < out.text_.size()) out.line_starts_.push_back(i + 1);
    // Both sizes once: every entry's parse and check asks for them.
    out.visible_size_ = strlen(out.text_.c_str());
    const size_t read = std::min(out.text_.size(), orvex::kServedFileBytes);
    out.served_size_ = out.visible_size_ < read
                           ? out.visible_size_
                           : orvex::served_length(out.text_.data(), read, out.text_.size());
    return out;
}

int ServicesText::line_of(size_t offset) const {
    const auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    return static_cast<int>(it - line_starts_.begin());
}

size_t ServicesText::line_end(size_t offset) const {
    const size_t end = text_.find('\n', offset);
    return end == std::string::npos ? text_.size() : end;
}

orvex::SvcText ServicesText::served_text() const {
    return orvex::SvcText{text_.data(), served_size_};
}

ServiceEntry ServicesText::parse_at(size_t offset) const {
    const orvex::SvcText text = served_text();
    ServiceEntry e;
    e.offset = offset;
    e.line = line_of(offset);
    // An offset past the served text never counts as a line-start key, even right after a newline.
    e.key_at_line_start = (offset == 0 || text_[offset - 1] == '\n') && offset < text.size &&
                          orvex::line_reachable_by_name(text_[offset]);
    const orvex::EntryParse parse = orvex::parse_entry(text, offset);
    e.words = parse.words;
    // The order must match the field indexes of the parser, since the loop below pairs them by
    // position.
    std::string *fields[orvex::kEntryFieldCount] = {&e.key,       &e.transport, &e.port,  &e.owner,
                                                    &e.placement, &e.fru,       &e.group, &e.mode};
    for (int f = 0; f < orvex::kEntryFieldCount; ++f) {
        const orvex::WordSpan span = parse.field[f];
        fields[f]->assign(text.data + span.pos, span.len);
        // A word the parse cut: the next character is part of it still.
        size_t end = span.pos + span.len;
        // A word below the limit, or followed by a space or the end of the text, is whole.
        // Otherwise the full word is gathered up to the next space: a 40-character key leaves 35
        // characters in its field and all 40 in cut_words.
        if (span.len < orvex::kSvcWordMax || end >= text.size ||
            orvex::svc_is_space(text.data[end]))
            continue;
        while (end < text.size && !orvex::svc_is_space(text.data[end])) ++end;
        e.cut_words.emplace_back(text.data + span.pos, end - span.pos);
    }
    e.closed_on_later_line =
        parse.words == orvex::kEntrySectionWords && parse.closing.pos > line_end(offset);
    for (int i = 0; i < parse.diag_count; ++i) {
        if (orvex::entry_diag_level(parse.diag[i]) != TRACE_LEVEL_ERROR) continue;
        char message[kDiagTextMax];
        orvex::format_entry_diag(text, parse, i, message, sizeof message);
        e.parse_errors.push_back(message);
    }
    uint16_t port = 0;
    e.port_number = orvex::port_word_value(e.port.data(), e.port.size(), &port);
    e.port_value = port;
    return e;
}

std::vector<size_t> ServicesText::entry_offsets() const {
    std::vector<size_t> out;
    const size_t size = visible_size();
    for (size_t start : line_starts_) {
        // Starts are in ascending order, so the first one at or past the NUL ends the search.
        if (start >= size) break;
        if (!orvex::walk_line_skipped(text_[start])) out.push_back(start);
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
    // A key that is nothing but the suffix has no service name and answers no request.
    if (!ends_with(entry.key, suffix) || entry.key.size() == suffix.size()) return out;
    const std::string prefix = entry.key.substr(0, entry.key.size() - suffix.size());
    // An empty fru field accepts every FRU type.
    auto fru_accepts = [&](orvex_fru_t fru) {
        return entry.fru.empty() || entry.fru == short_name(fru);
    };
    // The RP request keeps the whole prefix, even one that ends like a suffixed name. If the short
    // name of FP is "fp", prefix "foo-fp" with an empty fru field yields "foo-fp" on RP and also
    // "foo" on FP.
    if (fru_accepts(ORVEX_FRU_RP)) out.push_back({prefix, ORVEX_FRU_RP});
    for (orvex_fru_t fru : kSuffixedFrus) {
        const std::string tail = "-" + short_name(fru);
        if (fru_accepts(fru) && ends_with(prefix, tail) && prefix.size() > tail.size())
            out.push_back({prefix.substr(0, prefix.size() - tail.size()), fru});
    }
    return out;
}

}  // namespace orvexctl
