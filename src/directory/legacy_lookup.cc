// Legacy backend, lookups: the port record of an identifier's line, and
// the bare service name that carries a port.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "common/ipct_names.h"
#include "common/location_record.h"
#include "common/trace.h"
#include "directory/backend_tables.h"
#include "directory/backends.h"
#include "directory/image.h"
#include "directory/legacy_format.h"
#include "directory/sid_layout.h"
#include "runtime/handle.h"

namespace orvex {
namespace {

constexpr const char *kAnyWord = "*";
constexpr int kDecimal = 10;

int legacy_port(const LegacyLine &line, orvex_ipct_t ipct, orvex_svc_port_t *out) {
    switch (ipct) {
    case ORVEX_IPCT_LIPC:
    case ORVEX_IPCT_MQIPC:
        copy_text(out->portname, sizeof out->portname, line.word[kLegacyPort]);
        if (strcmp(line.word[kLegacyGroup], kAnyWord) != 0)
            copy_text(out->grp, sizeof out->grp, line.word[kLegacyGroup]);
        out->mode = mode_word_number(line.word[kLegacyMode]);
        return 0;
    case ORVEX_IPCT_RIPC:
    case ORVEX_IPCT_CIPC:
    case ORVEX_IPCT_WEBSOCKET:
    case ORVEX_IPCT_ERIPC:
        out->port = port_word_number(line.word[kLegacyPort]);
        return 0;
    case ORVEX_IPCT_NATIVE:
        SVC_ERROR("sid conversion doesn't apply to IPCT_NATIVE");
        return EINVAL;
    default:  // INVALID: the record stays empty
        return 0;
    }
}

bool line_carries(const LegacyLine &line, unsigned port, const char *portname) {
    const char *word = line.word[kLegacyPort];
    if (port != 0 && strtoull(word, nullptr, kDecimal) == port) return true;
    return portname && strcmp(word, portname) == 0;
}

// Walks from the FRU type's section to the end of the text, past the other
// sections; true with `found` filled at the first entry line that carries
// the port.
bool walk_for_port(const SvcText &text, size_t start, unsigned port, const char *portname,
                   char *buf, LegacyLine *found) {
    for (size_t pos = start; pos < text.size;) {
        const size_t next = walk_line_copy(text, pos, buf);
        if (!walk_line_skipped(text.data[pos])) {
            const int words = legacy_line_read(SvcText{buf, strlen(buf)}, 0, found);
            if (words < kLegacyWords) {
                // The walk has moved on when it reports a short line: the
                // trace carries the text of the line after it.
                walk_line_copy(text, next, buf);
                SVC_DEBUG("Init: conversions: %d, line: %s", words, buf);
            } else if (legacy_section_fru(*found) == ORVEX_FRU_NONE &&
                       line_carries(*found, port, portname)) {
                return true;
            }
        }
        pos = next;
    }
    return false;
}

}  // namespace

int legacy_sid_lookup(orvex_svcs_handle_t *handle, orvex_sid_t sid) {
    const SidParts parts = sid_decode(sid);
    if (!sid_lookup_acceptable(handle, parts.fru, parts.offset) ||
        orvex_svc_fru_index[parts.fru].start == 0)
        return EINVAL;
    const SvcText &text = *services_image();
    if (const int err = sid_lookup_begin(handle, text, parts.offset)) return err;

    LegacyLine line;
    const int words = legacy_line_read(text, parts.offset, &line);
    if (words < kLegacyWords) return refuse_unparsed_entry(text, parts.offset, words);
    copy_text(handle->lookup_name, sizeof handle->lookup_name, line.word[kLegacyName]);
    const orvex_ipct_t ipct = string_to_ipct(line.word[kLegacyTransport], nullptr);
    if (ipct != ORVEX_IPCT_NOT_FOUND) {
        handle->lookup_ipct = ipct;
        const int err = legacy_port(line, ipct, &handle->lookup_port);
        if (err) return err;
    }
    handle->lookup_owner = proct_or_zero(line.word[kLegacyOwner]);
    handle->lookup_peer = proct_or_zero(line.word[kLegacyPeer]);
    handle->lookup_sid = sid;
    return 0;
}

int legacy_port_get_service_name(char *name, size_t len, orvex_fru_t fru, unsigned port,
                                 const char *portname) {
    const SvcText *text = services_image();
    if (!text || !fru_valid(fru) || !name || len == 0 || orvex_svc_fru_index[fru].start == 0)
        return EINVAL;
    char *buf = walk_line_buffer();
    if (!buf) return ENOMEM;
    LegacyLine line;
    const bool found =
        walk_for_port(*text, orvex_svc_fru_index[fru].start, port, portname, buf, &line);
    const int result = found ? reverse_lookup_answer(name, len, line.word[kLegacyName]) : EINVAL;
    walk_line_release(buf);
    return result;
}

}  // namespace orvex
