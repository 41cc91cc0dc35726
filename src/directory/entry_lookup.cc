// get_sid of the current backends: the entry key of a service on a FRU
// type over a transport, its first matching entry, and the identifier.
#include "directory/entry_lookup.h"

#include <assert.h>
#include <errno.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "common/fru_names.h"
#include "common/ipct_names.h"
#include "common/location_record.h"
#include "common/trace.h"
#include "directory/backends.h"
#include "directory/entry_traces.h"
#include "directory/get_sid.h"
#include "directory/key_occurrences.h"
#include "directory/sid_layout.h"

namespace orvex {
namespace {

// Bounded concatenation of the entry key; `len` counts what the whole key
// needs even when it does not fit. Parts are copied whole rather than a
// byte at a time: the byte loop's store and next load made the key's
// cost depend on where the code was loaded.
struct KeyBuilder {
    SvcWord &out;
    size_t len = 0;
    void append(const char *part, size_t part_len) {
        if (len < kEntryKeyMax) memcpy(out + len, part, std::min(part_len, kEntryKeyMax - len));
        len += part_len;
    }
    void append(const char *part) { append(part, strlen(part)); }
    bool fits() const { return len <= kEntryKeyMax; }
};

// "%s__%s" on RP, "%s-%s__%s" on the other FRU types, from a name of
// `name_len` characters. The key length, or -1 (traced) when it does not
// fit.
int form_entry_key(const char *name, size_t name_len, orvex_fru_t fru, const char *transport,
                   SvcWord &key) {
    KeyBuilder b{key};
    b.append(name, name_len);
    if (fru != ORVEX_FRU_RP) {
        b.append("-", 1);
        b.append(fru_to_shortstring(fru, nullptr));
    }
    b.append("__", 2);
    b.append(transport);
    key[std::min(b.len, kEntryKeyMax)] = '\0';
    if (!b.fits()) {
        SVC_ERROR("unable to copy transport type to service %s, rc %d", name,
                  static_cast<int>(b.len));
        return -1;
    }
    return static_cast<int>(b.len);
}

// `r` is an occurrence of `key`: its key is the key when it has the key's
// length (for_each_key_occurrence), so the text need not be compared again.
bool entry_matches(const ImageBase &image, const EntryRecord &r, const char *key, size_t key_len,
                   orvex_ipct_t ipct, orvex_fru_t fru) {
    const bool same_key = r.key_len == key_len;
    assert(!same_key || memcmp(image.text.data + r.offset, key, key_len) == 0);
    (void)image;
    (void)key;
    return same_key && r.ipct == ipct && entry_serves(r, fru);
}

// Offset of the first entry that answers `key`, in file order; -1 when
// none does. Every occurrence met traces its parse; those that do not
// match are traced.
int64_t find_entry(const ServiceImage &image, const SvcWord &key, size_t key_len, orvex_ipct_t ipct,
                   orvex_fru_t fru, bool debug) {
    int64_t found = -1;
    for_each_key_occurrence(
        image.base, key, key_len, image.base.bounds[fru].start, [&](uint16_t rec) {
            const EntryRecord &r = image.records[rec];
            trace_entry_parse(image, r, debug);
            if (entry_matches(image.base, r, key, key_len, ipct, fru)) {
                found = r.offset;
                return true;
            }
            if (debug)
                SVC_DEBUG("orvex_get_sid_ext: conversions: %d, line: %.*s", r.words,
                          line_print_length(image.base, r.offset), image.base.text.data + r.offset);
            return false;
        });
    return found;
}

bool peer_inst_acceptable(int peer) {
    return peer == kPeerInstNone || (peer >= 0 && peer <= kPeerInstMax);
}

}  // namespace

orvex_sid_t current_get_sid(const orvex_loc_t *loc, const char *name, orvex_ipct_t ipct,
                            int8_t peer_inst_id, orvex_svcs_handle_t *handle, int *err) {
    const ServiceImage *image = service_image();
    if (!image || !sid_request_location(loc) || !name || !fru_valid(loc->fru) || !ipct_valid(ipct))
        return sid_request_done(handle, err, ORVEX_SID_INVALID, EINVAL);
    const char *transport = ipct_to_shortstring(ipct);
    const size_t name_len = strnlen(name, kEntryKeyMax + 1);
    if (name_len > kEntryKeyMax) return sid_request_done(handle, err, ORVEX_SID_INVALID, EINVAL);

    // One test of the level for the request's debug traces.
    const bool debug = debug_traces_on();
    SvcWord key;
    const int key_len = form_entry_key(name, name_len, loc->fru, transport, key);
    if (key_len < 0) return sid_request_done(handle, err, ORVEX_SID_INVALID, EINVAL);
    if (debug) SVC_DEBUG("Look for service %s", key);
    if (!peer_inst_acceptable(peer_inst_id)) {
        SVC_ERROR("Invalid peer instance id: %d", peer_inst_id);
        return sid_request_done(handle, err, ORVEX_SID_INVALID, EINVAL);
    }

    const int64_t offset =
        find_entry(*image, key, static_cast<size_t>(key_len), ipct, loc->fru, debug);
    if (offset < 0) return sid_request_done(handle, err, ORVEX_SID_INVALID, EINVAL);
    return sid_request_matched(handle, err, *loc, ipct, SidMatch{key, offset, debug}, peer_inst_id);
}

}  // namespace orvex
