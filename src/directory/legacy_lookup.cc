// Legacy backend, lookups: the port record of an identifier's line, and
// the bare service name that carries a port.
#include "directory/legacy_lookup.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "common/location_record.h"
#include "common/trace.h"
#include "directory/backends.h"
#include "directory/image_builder.h"
#include "directory/legacy_format.h"
#include "directory/placement.h"
#include "directory/port_resolution.h"
#include "directory/port_to_service.h"
#include "directory/sid_layout.h"
#include "runtime/handle.h"

namespace orvex {
namespace {

constexpr const char *kAnyWord = "*";
constexpr int kDecimal = 10;

// Tests the span itself, without a copy; an empty word has length 0 and is not taken as "*".
bool word_is_any(const SvcText &text, const LegacyRecord &r, LegacyWord w) {
    return r.len[w] == 1 && text.data[r.pos[w]] == kAnyWord[0];
}

// Fills the port record according to the transport: LIPC and MQIPC take the port word as a name,
// with group and mode, while the socket-like transports take the number. Returns 0 or an error
// that legacy_sid_lookup hands on.
int legacy_port(const SvcText &text, const LegacyRecord &r, orvex_ipct_t ipct,
                orvex_svc_port_t *out) {
    switch (ipct) {
        case ORVEX_IPCT_LIPC:
        case ORVEX_IPCT_MQIPC:
            copy_span(out->portname, sizeof out->portname, text, r.pos[kLegacyPort],
                      r.len[kLegacyPort]);
            // A group of "*" means no particular group: grp keeps what it held and the star itself
            // is not copied.
            if (!word_is_any(text, r, kLegacyGroup))
                copy_span(out->grp, sizeof out->grp, text, r.pos[kLegacyGroup],
                          r.len[kLegacyGroup]);
            out->mode = r.mode;
            return 0;
        case ORVEX_IPCT_RIPC:
        case ORVEX_IPCT_CIPC:
        case ORVEX_IPCT_WEBSOCKET:
        case ORVEX_IPCT_ERIPC:
            // The port word was converted when the record was built, so only the stored result is
            // tested here; the word's text is passed along just for the refusal.
            if (!r.port_valid)
                return refuse_port_word(text, r.pos[kLegacyName], r.len[kLegacyName],
                                        r.pos[kLegacyPort], r.len[kLegacyPort]);
            out->port = r.port;
            return 0;
        case ORVEX_IPCT_NATIVE:
            SVC_ERROR("sid conversion doesn't apply to IPCT_NATIVE");
            return EINVAL;
        default:  // INVALID: the record stays empty
            return 0;
    }
}

// Matches by number or by name. Port 0 switches the numeric test off: strtoull gives 0 for a word
// without leading digits, so a search by name alone would otherwise match every line with a named
// port.
bool line_carries(const SvcText &text, const LegacyRecord &r, unsigned port, const char *portname) {
    SvcWord word;
    // strtoull and strcmp need a terminated word, and in the text the span runs straight on into
    // the rest of the line.
    span_word(text, r.pos[kLegacyPort], r.len[kLegacyPort], word);
    if (port != 0 && strtoull(word, nullptr, kDecimal) == port) return true;
    return portname && strcmp(word, portname) == 0;
}

// The walk reports a short line once it has moved on: the trace carries the
// text of the line after it.
void trace_short_line(const ImageBase &image, const LegacyRecord &r) {
    const size_t next = svc_find_char(image.text, r.offset, '\n') + 1;
    // After the last line there is no next one; the position is held at the end of the text so
    // that nothing beyond it is printed.
    const size_t at = next < image.text.size ? next : image.text.size;
    SVC_DEBUG("Init: conversions: %d, line: %.*s", r.words,
              svc_line_print_length(image.text, at, kWalkLineChars), image.text.data + at);
}

// Walks the records from the FRU type's section to the end of the text,
// past the other sections: the first entry line that carries the port.
const LegacyRecord *walk_for_port(const LegacyImage &image, uint16_t start, unsigned port,
                                  const char *portname) {
    // The sorted keys order lines by their first word, which doesn't help a search by port, so the
    // records are tried one after another.
    for (size_t i = 0; i < image.base.record_count; ++i) {
        const LegacyRecord &r = image.records[i];
        if (r.offset < start) continue;
        if (r.words < kLegacyWords)
            trace_short_line(image.base, r);
        else if (r.section_fru == ORVEX_FRU_NONE &&
                 line_carries(image.base.text, r, port, portname))
            return &r;
    }
    return nullptr;
}

}  // namespace

// The handle is filled step by step: when the port is refused, the name and transport are already
// written, but owner, peer and lookup_sid are not. lookup_sid is set last, once everything else
// succeeded.
int legacy_sid_lookup(orvex_svcs_handle_t *handle, orvex_sid_t sid) {
    const SidParts parts = sid_decode(sid);
    const LegacyImage *image = legacy_image();
    // The bounds are indexed only after sid_lookup_acceptable has passed the image and the FRU
    // type, so this line relies on it to refuse a null image.
    if (!sid_lookup_acceptable(handle, image ? &image->base : nullptr, parts.fru, parts.offset) ||
        image->base.bounds[parts.fru].start == 0)
        return EINVAL;
    const int rec = sid_lookup_begin(handle, image->base, parts.offset);
    if (rec < 0) return EINVAL;
    const LegacyRecord &r = image->records[rec];
    // Must come before any span is used, since a short record has no positions for its missing
    // words.
    if (r.words < kLegacyWords) return refuse_unparsed_entry(image->base, parts.offset, r.words);
    const SvcText &text = image->base.text;
    copy_span(handle->lookup_name, sizeof handle->lookup_name, text, r.pos[kLegacyName],
              r.len[kLegacyName]);
    // A transport word that matches no known type is no error: lookup_ipct and the port are left
    // alone and the lookup still succeeds.
    if (r.ipct != ORVEX_IPCT_NOT_FOUND) {
        handle->lookup_ipct = r.ipct;
        const int err = legacy_port(text, r, r.ipct, &handle->lookup_port);
        if (err) return err;
    }
    handle->lookup_owner = r.owner;
    handle->lookup_peer = r.peer;
    handle->lookup_sid = sid;
    return 0;
}

int legacy_port_get_service_name(char *name, size_t len, orvex_fru_t fru, unsigned port,
                                 const char *portname) {
    const LegacyImage *image = legacy_image();
    // fru is checked before it indexes the bounds, and a type without a section is refused rather
    // than searched from the top of the text.
    if (!image || !fru_valid(fru) || !name || len == 0 || image->base.bounds[fru].start == 0)
        return EINVAL;
    const LegacyRecord *found =
        walk_for_port(*image, image->base.bounds[fru].start, port, portname);
    if (!found) return EINVAL;
    return reverse_lookup_answer(name, len, image->base.text, found->pos[kLegacyName],
                                 found->len[kLegacyName]);
}

}  // namespace orvex
