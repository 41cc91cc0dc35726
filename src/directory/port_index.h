// Queries of the reverse-lookup index: per FRU type, the port numbers and
// port words of the entries that serve it, each sorted with ties in file
// order; the first carrier of a number is found through a hash table over
// the numbers, of a word by binary search.
#pragma once

#include <stddef.h>

#include "common/location_record.h"
#include "directory/image.h"

namespace orvex {

// No record carries the port.
constexpr size_t kNoRecord = SIZE_MAX;

// Index of the first record, in file order, that serves `fru` and whose
// port word equals `portname` (not null); kNoRecord when none does.
size_t first_port_word_carrier(const ServiceImage &image, const PortIndex &index,
                               const char *portname);

// The same for a port word that reads as `port` (not 0) in decimal.
inline size_t first_port_number_carrier(const PortIndex &index, unsigned port) {
    for (uint32_t at = port_number_hash(port) & index.number_slot_mask;;
         at = (at + 1) & index.number_slot_mask) {
        const uint16_t slot = index.number_slots[at];
        if (slot == kNoKeySlot) return kNoRecord;
        if (index.numbers[slot].number == port) return index.numbers[slot].rec;
    }
}

// Index of the first record, in file order, that serves `fru` and whose
// port word reads as `port` in decimal (when not 0) or equals `portname`
// (when not null); kNoRecord when none does. Inline: a reverse lookup is
// mostly this probe.
inline size_t first_port_carrier(const ServiceImage &image, orvex_fru_t fru, unsigned port,
                                 const char *portname) {
    if (!fru_valid(fru)) return kNoRecord;
    const PortIndex &index = image.ports[fru];
    const size_t by_number = port != 0 ? first_port_number_carrier(index, port) : kNoRecord;
    const size_t by_name = portname ? first_port_word_carrier(image, index, portname) : kNoRecord;
    return by_number < by_name ? by_number : by_name;
}

}  // namespace orvex
