// get_sid of the current backends: the entry key of a service on a FRU
// type over a transport, its first matching entry, and the identifier.
#include <errno.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "common/fru_names.h"
#include "common/ipct_names.h"
#include "common/location_record.h"
#include "common/trace.h"
#include "directory/backend_tables.h"
#include "directory/backends.h"
#include "directory/image.h"
#include "directory/sid_layout.h"

namespace orvex {
namespace {

// Longest line text the per-occurrence trace prints.
constexpr size_t kTraceLineMax = kWalkLineChars;

// Bounded concatenation of the entry key; `len` counts what the whole key
// needs even when it does not fit.
struct KeyBuilder {
    SvcWord &out;
    size_t len = 0;
    void append(const char *part) {
        for (; *part; ++part, ++len)
            if (len < kEntryKeyMax) out[len] = *part;
    }
    bool fits() const { return len <= kEntryKeyMax; }
};

// "%s__%s" on RP, "%s-%s__%s" on the other FRU types. The key length, or
// -1 (traced) when it does not fit.
int form_entry_key(const char *name, orvex_fru_t fru, const char *transport, SvcWord &key) {
    KeyBuilder b{key};
    b.append(name);
    if (fru != ORVEX_FRU_RP) {
        b.append("-");
        b.append(fru_to_shortstring(fru, nullptr));
    }
    b.append("__");
    b.append(transport);
    key[std::min(b.len, kEntryKeyMax)] = '\0';
    if (!b.fits()) {
        SVC_ERROR("unable to copy transport type to service %s, rc %d", name,
                  static_cast<int>(b.len));
        return -1;
    }
    return static_cast<int>(b.len);
}

bool entry_matches(const ServiceEntry &e, int words, const char *key, const char *transport,
                   orvex_fru_t fru) {
    return words >= kEntryMinWords && strcasecmp(e.transport, transport) == 0 &&
           strcmp(e.key, key) == 0 && entry_serves_fru(e, fru);
}

// Offset of the first entry that answers `key`, in file order; -1 when
// none does. Occurrences that do not match are traced.
int64_t find_entry(const SvcText &text, const SvcWord &key, size_t key_len,
                   const char *transport, orvex_fru_t fru) {
    KeyOccurrences occurrences(key, key_len, orvex_svc_fru_index[fru].start);
    uint32_t offset = 0;
    while (occurrences.next(&offset)) {
        // A key that begins with '#' occurs only on commented-out lines.
        if (!svc_entry_line_start(text, offset)) continue;
        ServiceEntry entry;
        const int words = parse_service_entry_cached(text, offset, &entry);
        if (entry_matches(entry, words, key, transport, fru)) return offset;
        SVC_DEBUG("orvex_get_sid_ext: conversions: %d, line: %.*s", words,
                  svc_line_print_length(text, offset, kTraceLineMax), text.data + offset);
    }
    return -1;
}

bool peer_inst_acceptable(int peer) {
    return peer == kPeerInstNone || (peer >= 0 && peer <= kPeerInstMax);
}

}  // namespace

orvex_sid_t current_get_sid(const orvex_loc_t *loc, const char *name, orvex_ipct_t ipct,
                            int8_t peer_inst_id, orvex_svcs_handle_t *handle, int *err) {
    const SvcText *text = services_image();
    if (!text || !sid_request_location(loc) || !name || !fru_valid(loc->fru) || !ipct_valid(ipct))
        return sid_request_done(handle, err, ORVEX_SID_INVALID, EINVAL);
    const char *transport = ipct_to_shortstring(ipct);
    if (strnlen(name, kEntryKeyMax + 1) > kEntryKeyMax)
        return sid_request_done(handle, err, ORVEX_SID_INVALID, EINVAL);

    SvcWord key;
    const int key_len = form_entry_key(name, loc->fru, transport, key);
    if (key_len < 0) return sid_request_done(handle, err, ORVEX_SID_INVALID, EINVAL);
    SVC_DEBUG("Look for service %s", key);
    if (!peer_inst_acceptable(peer_inst_id)) {
        SVC_ERROR("Invalid peer instance id: %d", peer_inst_id);
        return sid_request_done(handle, err, ORVEX_SID_INVALID, EINVAL);
    }

    const int64_t offset =
        find_entry(*text, key, static_cast<size_t>(key_len), transport, loc->fru);
    if (offset < 0) return sid_request_done(handle, err, ORVEX_SID_INVALID, EINVAL);
    return sid_request_matched(handle, err, *loc, ipct, key, offset, peer_inst_id);
}

}  // namespace orvex
