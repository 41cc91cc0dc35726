// Reverse lookup of the current backends: the entry key of the first entry
// for a FRU type that carries a port number or an endpoint name. Ports are
// compared as written in the file, before any placement arithmetic.
//
// The answer is defined by a walk of the lines, which parses every line
// before the one it stops at and traces what it meets. The index built at
// load gives the same line without the walk; it answers only when the walk
// would emit no trace at an enabled level, so answers and traces are the
// walk's either way.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "common/location_record.h"
#include "common/trace.h"
#include "directory/backend_tables.h"
#include "directory/backends.h"
#include "directory/image.h"
#include "runtime/thread_data.h"

namespace orvex {
namespace {

constexpr int kDecimal = 10;

enum class PortMatch { kNone, kFound, kOtherFru };

PortMatch entry_carries(const ServiceEntry &e, orvex_fru_t fru, unsigned port,
                        const char *portname) {
    const bool serves = entry_serves_fru(e, fru);
    // A port-number hit for another FRU type ends this entry's test: its
    // endpoint name is not tried.
    if (port != 0 && strtoull(e.port, nullptr, kDecimal) == port)
        return serves ? PortMatch::kFound : PortMatch::kOtherFru;
    if (portname && strcmp(portname, e.port) == 0)
        return serves ? PortMatch::kFound : PortMatch::kOtherFru;
    return PortMatch::kNone;
}

// Walks the lines up to the FRU type's end; true with `entry` filled when
// one carries the port.
bool walk_for_port(const SvcText &text, uint16_t end, orvex_fru_t fru, unsigned port,
                   const char *portname, char *buf, ServiceEntry *entry) {
    size_t pos = 0;
    while (pos < text.size) {  // the end of the text ends the walk without a trace
        const size_t next = walk_line_copy(text, pos, buf);
        if (!walk_line_skipped(text.data[pos])) {
            const int words = parse_service_entry_cached(text, pos, entry);
            if (words < kEntryMinWords)
                SVC_DEBUG("Init: conversions: %d, line: %s", words, buf);
            else if (entry_carries(*entry, fru, port, portname) == PortMatch::kFound)
                return true;
        }
        pos = next;
        if (pos >= end) {
            SVC_DEBUG("Reached end of service configuration file");
            return false;
        }
    }
    return false;
}

bool error_traces_enabled() {
    return trace_level_enabled(orvex_svcs_trace_id(), TRACE_LEVEL_ERROR) != 0;
}

}  // namespace

int reverse_lookup_by_index(char *name, size_t len, orvex_fru_t fru, unsigned port,
                            const char *portname) {
    const SvcText *text = services_image();
    // With debug traces on, the walk traces nearly every line it parses.
    if (!text || !fru_valid(fru) || !name || len == 0 || !port_index_serves(*text) ||
        svc_debug_enabled())
        return kReverseIndexDeclined;
    // The walk always parses its first line, then stops once it reaches end.
    const uint32_t limit = std::max<uint32_t>(orvex_svc_fru_index[fru].end, 1);
    const uint32_t hit = port_index_first_carrier(fru, port, portname);
    const bool found = hit < limit;
    const uint32_t parsed_below = found ? hit + 1 : limit;
    if (port_index_first_error() < parsed_below && error_traces_enabled())
        return kReverseIndexDeclined;
    if (!found) return EINVAL;
    // The line found is confirmed by the walk's own test of a line.
    ServiceEntry entry;
    if (parse_service_entry_cached(*text, hit, &entry) < kEntryMinWords ||
        entry_carries(entry, fru, port, portname) != PortMatch::kFound)
        return kReverseIndexDeclined;
    return reverse_lookup_answer(name, len, entry.key);
}

int reverse_lookup_by_walk(char *name, size_t len, orvex_fru_t fru, unsigned port,
                           const char *portname) {
    const SvcText *text = services_image();
    if (!text || !fru_valid(fru) || !name || len == 0) return EINVAL;
    char *buf = walk_line_buffer();
    if (!buf) return ENOMEM;
    ServiceEntry entry;
    const bool found =
        walk_for_port(*text, orvex_svc_fru_index[fru].end, fru, port, portname, buf, &entry);
    const int result = found ? reverse_lookup_answer(name, len, entry.key) : EINVAL;
    walk_line_release(buf);
    return result;
}

int current_port_get_service_name(char *name, size_t len, orvex_fru_t fru, unsigned port,
                                  const char *portname) {
    const int indexed = reverse_lookup_by_index(name, len, fru, port, portname);
    return indexed != kReverseIndexDeclined
               ? indexed
               : reverse_lookup_by_walk(name, len, fru, port, portname);
}

}  // namespace orvex

using namespace orvex;

extern "C" int orvex_port_get_service_name(char *name, size_t len, orvex_fru_t fru, unsigned port,
                                           const char *portname) {
    if (!name || len == 0) return EINVAL;
    orvex_svcs_get_thread_data();  // start-up maps the file on a process's first call
    const orvex_services_vft_t *table = services_table();
    if (!table || !table->port_get_service_name) return EINVAL;
    return table->port_get_service_name(name, len, fru, port, portname);
}
