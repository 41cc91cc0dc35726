// Legacy backend, loading and identifiers: the older services file in an
// image of its own, its per-FRU sections as the bounds, and lookups by bare
// service name.
#include "directory/legacy_backend.h"

#include <errno.h>
#include <string.h>
#include <strings.h>

#include "common/ipct_names.h"
#include "common/location_record.h"
#include "common/trace.h"
#include "directory/backends.h"
#include "directory/entry_traces.h"
#include "directory/get_sid.h"
#include "directory/key_occurrences.h"
#include "directory/legacy_format.h"
#include "directory/placement.h"
#include "directory/services_load.h"
#include "directory/sid_layout.h"

namespace orvex {
namespace {

// The load's traces: lines that are no entry.
void trace_short_lines(const LegacyImage &image) {
    for (size_t i = 0; i < image.base.record_count; ++i) {
        const LegacyRecord &r = image.records[i];
        // The count is the number of words read, or kScanEof and not 0 when the scan found none; a
        // full nine-word line is passed over silently.
        if (r.words < kLegacyWords)
            SVC_DEBUG("Init: conversions: %d, line: %.*s", r.words,
                      line_print_length(image.base, r.offset), image.base.text.data + r.offset);
    }
}

// Compares a word where it lies in the text. Words there have no terminator, so the lengths must
// agree before the bytes are compared.
bool word_is(const SvcText &text, const LegacyRecord &r, LegacyWord w, const char *word,
             bool any_case) {
    const size_t len = strlen(word);
    if (r.len[w] != len) return false;
    const char *own = text.data + r.pos[w];
    return any_case ? strncasecmp(own, word, len) == 0 : memcmp(own, word, len) == 0;
}

// The word count is tested first because a short record leaves the spans of its missing words at
// zero. The name must match whole: a search for hub__lipc also visits hub__lipcx, which is turned
// down here by its length.
bool line_answers(const SvcText &text, const LegacyRecord &r, const char *name,
                  const char *transport, const orvex_loc_t &loc, unsigned slot_total) {
    return r.words == kLegacyWords && word_is(text, r, kLegacyName, name, false) &&
           word_is(text, r, kLegacyTransport, transport, true) &&
           legacy_accepts(r, loc.slotnum, loc.baynum, slot_total);
}

// First line from the FRU type's section on, in any later section too,
// that answers the request; -1 when none does.
int64_t find_line(const LegacyImage &image, const char *name, const orvex_loc_t &loc,
                  orvex_ipct_t ipct) {
    const char *transport = ipct_to_str(ipct);
    // Read once for the whole search. A line whose slot number is at or above this total accepts
    // every slot: with a total of 20, slot 25 fits any location while slot 3 fits only slot 3.
    const unsigned slot_total = chassis_slot_total();
    const SvcText &text = image.base.text;
    // Signed and wider than the 16-bit position a record is built from, so -1 can't be mistaken
    // for a line's offset.
    int64_t found = -1;
    for_each_key_occurrence(
        image.base, name, strlen(name), image.base.bounds[loc.fru].start, [&](uint16_t rec) {
            const LegacyRecord &r = image.records[rec];
            if (line_answers(text, r, name, transport, loc, slot_total)) {
                found = r.offset;
                return true;
            }
            SVC_DEBUG("orvex_get_sid: conversions: %d, line: %.*s", r.words,
                      line_print_length(image.base, r.offset), text.data + r.offset);
            return false;
        });
    return found;
}

}  // namespace

int legacy_services_init() {
    static const ImageLoad<LegacyImage> kLoad = {
        kLegacyServicesDefaultPath,
        "Legacy services file already loaded: a second load is refused",
        legacy_image,
        build_legacy_image,
        publish_legacy_image,
        release_legacy_image};
    // Read only after a load that returned 0; a refused or failed load traces no lines.
    const LegacyImage *image = nullptr;
    const int rc = load_image_once(kLoad, &image);
    if (rc == 0) trace_short_lines(*image);
    return rc;
}

orvex_sid_t legacy_get_sid(const orvex_loc_t *loc, const char *name, orvex_ipct_t ipct,
                           int8_t peer_inst_id, orvex_svcs_handle_t *handle, int *err) {
    (void)peer_inst_id;  // the legacy format has no peer instances
    const LegacyImage *image = legacy_image();
    // The order matters: loc->fru is read only after the location was accepted, and fru_valid must
    // pass before it indexes the bounds below. The bounded strnlen stops one character past
    // kEntryKeyMax, so a name of exactly that length still passes.
    if (!image || !sid_request_location(loc) || !name || !fru_valid(loc->fru) ||
        !ipct_valid(ipct) || strnlen(name, kEntryKeyMax + 1) > kEntryKeyMax)
        return sid_request_done(handle, err, ORVEX_SID_INVALID, EINVAL);
    SVC_DEBUG("Look for service %s", name);
    // A start of 0 counts as having no section. Without this test the search would begin at the
    // top of the text and could answer from the sections of other FRU types.
    if (image->base.bounds[loc->fru].start == 0)
        return sid_request_done(handle, err, ORVEX_SID_INVALID, EINVAL);

    const int64_t offset = find_line(*image, name, *loc, ipct);
    if (offset < 0) return sid_request_done(handle, err, ORVEX_SID_INVALID, EINVAL);
    // The match carries the line's offset, not its record index; legacy_sid_lookup takes the
    // offset out of the identifier again to find the same record.
    return sid_request_matched(handle, err, *loc, ipct, SidMatch{name, offset, debug_traces_on()},
                               kPeerInstNone);
}

}  // namespace orvex
