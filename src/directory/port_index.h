// Queries of the reverse-lookup index: per FRU type, the port numbers and
// port words of the entries that serve it, each sorted with ties in file
// order; the first carrier of a number is found through a hash table over
// the numbers, of a word by binary search.
#pragma once

#include <stddef.h>

#include "directory/image.h"

namespace orvex {

// No record carries the port.
constexpr size_t kNoRecord = SIZE_MAX;

// Index of the first record, in file order, that serves `fru` and whose
// port word reads as `port` in decimal (when not 0) or equals `portname`
// (when not null); kNoRecord when none does.
size_t first_port_carrier(const ServiceImage &image, orvex_fru_t fru, unsigned port,
                          const char *portname);

}  // namespace orvex
