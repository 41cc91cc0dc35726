// The binary search of the reverse-lookup index by port word.
#include "directory/port_index.h"

#include <string.h>

#include <algorithm>

namespace orvex {
namespace {

int compare_word(const ServiceImage &image, uint16_t rec, const char *word, size_t len) {
    const EntryRecord &r = image.records[rec];
    const size_t own = r.len[kFieldPort];
    const int c = memcmp(image.base.text.data + r.pos[kFieldPort], word, std::min(own, len));
    if (c != 0) return c;
    return own < len ? -1 : (own > len ? 1 : 0);
}

}  // namespace

size_t first_port_word_carrier(const ServiceImage &image, const PortIndex &index,
                               const char *portname) {
    // A port word holds at most kSvcWordMax characters: a longer name
    // equals none, and its length need not be measured further.
    const size_t len = strnlen(portname, kSvcWordMax + 1);
    if (len > kSvcWordMax) return kNoRecord;
    const uint16_t *end = index.names + index.name_count;
    const uint16_t *it = std::lower_bound(
        index.names, end, portname,
        [&](uint16_t rec, const char *p) { return compare_word(image, rec, p, len) < 0; });
    return it != end && compare_word(image, *it, portname, len) == 0 ? *it : kNoRecord;
}

}  // namespace orvex
