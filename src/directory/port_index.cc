// The searches of the reverse-lookup index by port word and by numbers
// beyond 16 bits.
#include "directory/port_index.h"

#include <string.h>

#include <algorithm>

namespace orvex {
namespace {

int compare_word(const ServiceImage &image, uint16_t rec, const char *word, size_t len) {
    const WordSpan own = entry_field(image, image.records[rec], kFieldPort);
    const int c = memcmp(image.base.text.data + own.pos, word, std::min<size_t>(own.len, len));
    if (c != 0) return c;
    return own.len < len ? -1 : (own.len > len ? 1 : 0);
}

}  // namespace

size_t first_port_word_carrier(const ServiceImage &image, orvex_fru_t fru, const char *portname) {
    // A port word holds at most kSvcWordMax characters: a longer name
    // equals none, and its length need not be measured further.
    const size_t len = strnlen(portname, kSvcWordMax + 1);
    if (len > kSvcWordMax) return kNoRecord;
    const PortIndex &index = image.ports;
    const uint16_t *end = index.names + index.name_count;
    const uint16_t *it = std::lower_bound(
        index.names, end, portname,
        [&](uint16_t rec, const char *p) { return compare_word(image, rec, p, len) < 0; });
    for (; it != end && compare_word(image, *it, portname, len) == 0; ++it)
        if (entry_serves(image.records[*it], fru)) return *it;
    return kNoRecord;
}

size_t next_port_number_carrier(const ServiceImage &image, orvex_fru_t fru, uint16_t first) {
    const PortIndex &index = image.ports;
    const uint16_t port = image.records[first].port;
    const uint16_t *end = index.numbers + index.number_count;
    // The run is sorted by record: `first` begins it.
    const uint16_t *it = std::lower_bound(index.numbers, end, first, [&](uint16_t rec, uint16_t f) {
        const uint16_t p = image.records[rec].port;
        return p != port ? p < port : rec < f;
    });
    for (; it != end && image.records[*it].port == port; ++it)
        if (entry_serves(image.records[*it], fru)) return *it;
    return kNoRecord;
}

size_t first_wide_number_carrier(const ServiceImage &image, orvex_fru_t fru, unsigned port) {
    const PortIndex &index = image.ports;
    const PortNumberKey *end = index.wide_numbers + index.wide_count;
    const PortNumberKey *it =
        std::lower_bound(index.wide_numbers, end, port,
                         [](const PortNumberKey &k, unsigned n) { return k.number < n; });
    for (; it != end && it->number == port; ++it)
        if (entry_serves(image.records[it->rec], fru)) return it->rec;
    return kNoRecord;
}

}  // namespace orvex
