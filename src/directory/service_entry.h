// One entry of the services file, as the entry parser reads it, and the
// built-in services that need no entry.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "orvex_svcs.h"
#include "directory/text_scan.h"

namespace orvex {

struct ServiceEntry {
    SvcWord key;
    SvcWord transport;
    SvcWord port;
    SvcWord owner;
    SvcWord loc;
    SvcWord fru;
    SvcWord group;
    SvcWord mode;
};

// Words of section 1 that make a position an entry for the lookups.
constexpr int kEntryMinWords = 3;
constexpr int kEntrySectionWords = 4;

// Parses the entry at `pos`: the number of words read for section 1
// (kScanEof when the text ends first), kEntrySectionWords once the first
// colon closes it. The reads run on past the entry's line when it lacks
// its colons, as the file format has always been read.
int parse_service_entry(const SvcText &text, size_t pos, ServiceEntry *entry);
// The same parse without any trace; `reports_errors` tells whether it
// would have emitted an error trace.
int parse_service_entry_quietly(const SvcText &text, size_t pos, ServiceEntry *entry,
                                bool *reports_errors);

// The parse of the entry at `pos` as parse_service_entry gives it, its
// traces included. Lines that begin an entry were parsed once at load:
// their result is reused whenever the parse would emit no trace at an
// enabled level, so lookups read each entry's text only once per process.
int parse_service_entry_cached(const SvcText &text, size_t pos, ServiceEntry *entry);

// Parses and keeps, at load, the entry of every line a lookup by name can
// meet. Without memory for it the lookups parse.
void entry_cache_build(const SvcText &text);

// True when the entry serves `fru`: its fru field is empty or names it.
bool entry_serves_fru(const ServiceEntry &entry, orvex_fru_t fru);

// ---- Built-in services. ----

struct ReservedService {
    const char *name;
    orvex_svc_port_t port;
    orvex_proct_t owner;
};

// Row of reserved service `name`, or -1.
int reserved_service_index(const char *name);
// Row `index`, or nullptr outside the table.
const ReservedService *reserved_service_at(unsigned index);

}  // namespace orvex
