// Reverse lookup of the current backends: the entry key of the first entry
// for a FRU type that carries a port number or an endpoint name. Ports are
// compared as written in the file, before any placement arithmetic.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "services_image.h"
#include "svc_backends.h"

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

}  // namespace

int current_port_get_service_name(char *name, size_t len, orvex_fru_t fru, unsigned port,
                                  const char *portname) {
    const SvcText *text = services_image();
    if (!text || !orvex_fru_valid(fru) || !name || len == 0) return EINVAL;
    char *buf = walk_line_buffer();
    if (!buf) return ENOMEM;
    ServiceEntry entry;
    const bool found =
        walk_for_port(*text, orvex_svc_fru_index[fru].end, fru, port, portname, buf, &entry);
    const int result = found ? reverse_lookup_answer(name, len, entry.key) : EINVAL;
    walk_line_release(buf);
    return result;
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
