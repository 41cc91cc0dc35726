// Binary searches of the reverse-lookup index.
#include "directory/port_index.h"

#include <string.h>

#include <algorithm>

#include "common/location_record.h"

namespace orvex {
namespace {

size_t first_number(const PortIndex &index, unsigned port) {
    for (uint32_t at = port_number_hash(port) & index.number_slot_mask;;
         at = (at + 1) & index.number_slot_mask) {
        const uint16_t slot = index.number_slots[at];
        if (slot == kNoKeySlot) return kNoRecord;
        if (index.numbers[slot].number == port) return index.numbers[slot].rec;
    }
}

int compare_word(const ServiceImage &image, uint16_t rec, const char *word, size_t len) {
    const EntryRecord &r = image.records[rec];
    const size_t own = r.len[kFieldPort];
    const int c = memcmp(image.base.text.data + r.pos[kFieldPort], word, std::min(own, len));
    if (c != 0) return c;
    return own < len ? -1 : (own > len ? 1 : 0);
}

size_t first_name(const ServiceImage &image, const PortIndex &index, const char *portname) {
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

}  // namespace

size_t first_port_carrier(const ServiceImage &image, orvex_fru_t fru, unsigned port,
                          const char *portname) {
    if (!fru_valid(fru)) return kNoRecord;
    const PortIndex &index = image.ports[fru];
    const size_t by_number = port != 0 ? first_number(index, port) : kNoRecord;
    const size_t by_name = portname ? first_name(image, index, portname) : kNoRecord;
    return std::min(by_number, by_name);
}

}  // namespace orvex
#include "common/location_record.h"
