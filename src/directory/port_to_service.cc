// Reverse lookup of the current backends: the entry key of the first entry
// for a FRU type that carries a port number or an endpoint name. Ports are
// compared as written in the file, before any placement arithmetic.
//
// The answer is the one a walk of the lines gives: the first carrier in
// file order among the lines below the FRU type's end. The index finds it;
// the walk's traces (every line it would have parsed up to there) are
// emitted from the records.
#include "directory/port_to_service.h"

#include <errno.h>
#include <string.h>

#include <algorithm>

#include "common/location_record.h"
#include "common/trace.h"
#include "directory/backends.h"
#include "directory/entry_traces.h"
#include "directory/placement.h"
#include "directory/port_index.h"
#include "runtime/startup.h"

namespace orvex {
namespace {

// Records [0, n) that lie below `limit`: the lines the walk reaches.
size_t records_below(const ImageBase &image, uint32_t limit) {
    const uint16_t *end = image.offsets + image.record_count;
    return static_cast<size_t>(std::lower_bound(image.offsets, end, limit) - image.offsets);
}

}  // namespace

int refuse_cut_answer(const char *name) {
    SVC_DEBUG("Service name '%s' too long", name);
    return EINVAL;
}

int current_port_get_service_name(char *name, size_t len, orvex_fru_t fru, unsigned port,
                                  const char *portname) {
    const ServiceImage *image = service_image();
    if (!image || !fru_valid(fru) || !name || len == 0) return EINVAL;
    const ImageBase &base = image->base;
    // The walk always reads its first line, then stops once it reaches the
    // FRU type's end.
    const uint16_t end = base.bounds[fru].end;
    const uint32_t limit = std::max<uint32_t>(end, 1);
    const size_t hit = first_port_carrier(*image, fru, port, portname);
    const bool found = hit != kNoRecord && image->records[hit].offset < limit;
    trace_walk(*image, found ? hit + 1 : records_below(base, limit));
    if (!found) {
        // A walk that ends with the text (a NUL before the end) says nothing.
        if (end <= base.text.size) SVC_DEBUG("Reached end of service configuration file");
        return EINVAL;
    }
    const WordSpan key = entry_field(*image, image->records[hit], kFieldKey);
    return reverse_lookup_answer(name, len, base.text, key.pos, key.len);
}

int port_get_service_name(char *name, size_t len, orvex_fru_t fru, unsigned port,
                          const char *portname) {
    if (!name || len == 0) return EINVAL;
    ensure_started();  // loads the file on a process's first call
    const orvex_services_vft_t *table = services_table();
    if (!table || !table->port_get_service_name) return EINVAL;
    return table->port_get_service_name(name, len, fru, port, portname);
}

}  // namespace orvex
