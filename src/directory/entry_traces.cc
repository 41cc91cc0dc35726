// Traces of the records, formed from their stored diagnostics.
#include "directory/entry_traces.h"

#include <algorithm>

#include "common/trace.h"

namespace orvex {
namespace {

// Longest diagnostic text: three 35-character words and the message.
constexpr size_t kDiagTextMax = 256;

// Rebuilds from the stored record the form that format_entry_diag takes, so the entry's text is
// not parsed again. `closing` is not restored and keeps the zero of the initializer, so no
// diagnostic text may depend on it here.
EntryParse parse_of(const ServiceImage &image, const EntryRecord &r) {
    EntryParse p{};
    p.words = r.words;
    for (int f = 0; f < kEntryFieldCount; ++f)
        p.field[f] = entry_field(image, r, static_cast<EntryField>(f));
    p.diag_count = static_cast<int>(r.diag_count);
    // Relies on a stored count of at most kEntryDiagMax, the size of both arrays.
    for (int i = 0; i < p.diag_count; ++i) {
        p.diag[i] = entry_diag(r, i);
        p.diag_conversions[i] = static_cast<int8_t>(entry_diag_conversions(r, i));
    }
    return p;
}

void trace_walked(const ServiceImage &image, const EntryRecord &r, bool debug) {
    trace_entry_parse(image, r, debug);
    if (debug && r.words < kEntryMinWords)
        SVC_DEBUG("Init: conversions: %d, line: %.*s", r.words,
                  line_print_length(image.base, r.offset), image.base.text.data + r.offset);
}

}  // namespace

void emit_entry_parse_traces(const ServiceImage &image, const EntryRecord &r) {
    const uint16_t id = orvex_svcs_trace_id();
    const EntryParse parse = parse_of(image, r);
    for (int i = 0; i < parse.diag_count; ++i) {
        const int level = entry_diag_level(parse.diag[i]);
        if (!trace_level_enabled(id, level)) continue;
        char text[kDiagTextMax];
        format_entry_diag(image.base.text, parse, i, text, sizeof text);
        trace_emit(id, level, "%s", text);
    }
}

void trace_walked_records(const ServiceImage &image, size_t stop, bool debug) {
    stop = std::min(stop, image.base.record_count);
    // Without debug traces only the records with an error diagnostic can
    // trace anything: visiting just those emits the same lines.
    if (debug) {
        for (size_t i = 0; i < stop; ++i) trace_walked(image, image.records[i], true);
        return;
    }
    for (size_t i = 0; i < image.error_count && image.error_records[i] < stop; ++i)
        trace_walked(image, image.records[image.error_records[i]], false);
}

}  // namespace orvex
