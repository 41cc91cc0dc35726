// Legacy backend, loading and identifiers: the older services file, its
// per-FRU sections as the index, and lookups by bare service name.
#include <errno.h>
#include <string.h>
#include <strings.h>

#include "common/ipct_names.h"
#include "common/location_record.h"
#include "common/trace.h"
#include "directory/backend_tables.h"
#include "directory/backends.h"
#include "directory/image.h"
#include "directory/legacy_format.h"
#include "directory/sid_layout.h"

namespace orvex {
namespace {

// Widest line text the traces print.
constexpr size_t kTraceLineMax = kWalkLineChars;

void count_section_line(orvex_fru_t fru, size_t pos) {
    orvex_svc_fru_index_t &range = orvex_svc_fru_index[fru];
    const auto offset = static_cast<uint16_t>(pos);
    if (range.start == 0) range.start = offset;
    range.end = offset;
}

// Fills the index from the sections; lines that start beyond what a 16-bit
// offset can name are not served (the loading reported it).
void index_sections(const SvcText &text) {
    orvex_fru_t current = ORVEX_FRU_NONE;
    for (size_t pos = 0; pos < text.size && pos <= kSidMaxOffset;
         pos = svc_find_char(text, pos, '\n') + 1) {
        if (walk_line_skipped(text.data[pos])) continue;
        LegacyLine line;
        const int words = legacy_line_read(text, pos, &line);
        if (words < kLegacyWords) {
            SVC_DEBUG("Init: conversions: %d, line: %.*s", words,
                      svc_line_print_length(text, pos, kTraceLineMax), text.data + pos);
            continue;
        }
        const orvex_fru_t section = legacy_section_fru(line);
        if (section != ORVEX_FRU_NONE) current = section;
        if (current != ORVEX_FRU_NONE) count_section_line(current, pos);
    }
}

bool line_answers(const LegacyLine &line, int words, const char *name, const char *transport,
                  const orvex_loc_t &loc, unsigned slot_total) {
    return words == kLegacyWords && strcmp(line.word[kLegacyName], name) == 0 &&
           strcasecmp(line.word[kLegacyTransport], transport) == 0 &&
           legacy_slot_accepts(line.word[kLegacySlot], loc.slotnum, slot_total) &&
           legacy_bay_accepts(line.word[kLegacyBay], loc.baynum);
}

// First line from the FRU type's section on, in any later section too,
// that answers the request; -1 when none does.
int64_t find_line(const SvcText &text, const char *name, const orvex_loc_t &loc,
                  orvex_ipct_t ipct) {
    const char *transport = ipct_to_str(ipct);
    const unsigned slot_total = chassis_slot_total();
    KeyOccurrences occurrences(name, strlen(name), orvex_svc_fru_index[loc.fru].start);
    uint32_t offset = 0;
    while (occurrences.next(&offset)) {
        // A name that begins with '#' occurs only on commented-out lines.
        if (!svc_entry_line_start(text, offset)) continue;
        LegacyLine line;
        const int words = legacy_line_read(text, offset, &line);
        if (line_answers(line, words, name, transport, loc, slot_total)) return offset;
        SVC_DEBUG("orvex_get_sid: conversions: %d, line: %.*s", words,
                  svc_line_print_length(text, offset, kTraceLineMax), text.data + offset);
    }
    return -1;
}

}  // namespace

int legacy_services_init() {
    ServicesPath path;
    services_path_form(kLegacyServicesDefaultPath, &path);
    services_image_map(path);
    // Sections are counted from nothing, also when another backend's init
    // filled the index before this one.
    memset(orvex_svc_fru_index, 0, sizeof orvex_svc_fru_index);
    index_sections(*services_image());
    return 0;
}

orvex_sid_t legacy_get_sid(const orvex_loc_t *loc, const char *name, orvex_ipct_t ipct,
                           int8_t peer_inst_id, orvex_svcs_handle_t *handle, int *err) {
    (void)peer_inst_id;  // the legacy format has no peer instances
    const SvcText *text = services_image();
    if (!text || !sid_request_location(loc) || !name || !fru_valid(loc->fru) || !ipct_valid(ipct) ||
        strnlen(name, kEntryKeyMax + 1) > kEntryKeyMax)
        return sid_request_done(handle, err, ORVEX_SID_INVALID, EINVAL);
    SVC_DEBUG("Look for service %s", name);
    if (orvex_svc_fru_index[loc->fru].start == 0)
        return sid_request_done(handle, err, ORVEX_SID_INVALID, EINVAL);

    const int64_t offset = find_line(*text, name, *loc, ipct);
    if (offset < 0) return sid_request_done(handle, err, ORVEX_SID_INVALID, EINVAL);
    return sid_request_matched(handle, err, *loc, ipct, name, offset, kPeerInstNone);
}

}  // namespace orvex
