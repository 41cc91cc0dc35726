// Queries of the reverse-lookup index: the port numbers and port words of
// the entries, each sorted with ties in file order; the first carrier of a
// number is found through a hash table over the numbers, of a word by
// binary search, and the first of the run that serves the FRU type asked
// for is the answer.
#pragma once

#include <stddef.h>

#include "common/location_record.h"
#include "directory/image.h"

namespace orvex {

// No record carries the port.
constexpr size_t kNoRecord = SIZE_MAX;

// Index of the first record, in file order, that serves `fru` and whose
// port word equals `portname` (not null); kNoRecord when none does.
size_t first_port_word_carrier(const ServiceImage &image, orvex_fru_t fru, const char *portname);

// The same for a port word that reads as `port` beyond 16 bits.
size_t first_wide_number_carrier(const ServiceImage &image, orvex_fru_t fru, unsigned port);

// The same for a 16-bit number whose first record does not serve `fru`:
// the rest of its run.
size_t next_port_number_carrier(const ServiceImage &image, orvex_fru_t fru, uint16_t first);

// The same for a port word that reads as `port` (not 0) in decimal.
inline size_t first_port_number_carrier(const ServiceImage &image, orvex_fru_t fru, unsigned port) {
    if (port > UINT16_MAX) return first_wide_number_carrier(image, fru, port);
    const PortIndex &index = image.ports;
    for (uint32_t at = port_number_hash(port) & index.number_slot_mask;;
         at = (at + 1) & index.number_slot_mask) {
        const uint16_t rec = index.number_slots[at];
        if (rec == kNoKeySlot) return kNoRecord;
        if (index.number_tags[at] != port_number_tag(port)) continue;
        const EntryRecord &r = image.records[rec];
        if (r.port != port) continue;
        return entry_serves(r, fru) ? rec : next_port_number_carrier(image, fru, rec);
    }
}

// Index of the first record, in file order, that serves `fru` and whose
// port word reads as `port` in decimal (when not 0) or equals `portname`
// (when not null); kNoRecord when none does. Inline: a reverse lookup is
// mostly this probe.
inline size_t first_port_carrier(const ServiceImage &image, orvex_fru_t fru, unsigned port,
                                 const char *portname) {
    if (!fru_valid(fru)) return kNoRecord;
    const size_t by_number = port != 0 ? first_port_number_carrier(image, fru, port) : kNoRecord;
    const size_t by_name = portname ? first_port_word_carrier(image, fru, portname) : kNoRecord;
    return by_number < by_name ? by_number : by_name;
}

}  // namespace orvex
