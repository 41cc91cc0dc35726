// Traces of the records, emitted from what their parse stored: a query
// traces exactly what reading the entry's text would have traced.
#pragma once

#include <stddef.h>

#include "common/trace.h"
#include "directory/image.h"

namespace orvex {

// Whether debug traces are on: a request tests it once for all its debug
// traces, and a record without an error diagnostic then traces nothing.
// Inline: every request asks.
inline bool debug_traces_on() {
    return trace_level_enabled(orvex_svcs_trace_id(), TRACE_LEVEL_DEBUG) != 0;
}

// The parse's traces of `record`, in their order, each at its level.
void emit_entry_parse_traces(const ServiceImage &image, const EntryRecord &record);

// The same for a request whose one test of debug_traces_on gave `debug`,
// tested inline first: without debug traces a record without an error
// diagnostic (nearly every one) traces nothing.
inline void trace_entry_parse(const ServiceImage &image, const EntryRecord &record, bool debug) {
    if (record.diag_count != 0 && (record.has_errors || debug))
        emit_entry_parse_traces(image, record);
}

// The traces of a walk over the records [0, stop) of the reverse lookup:
// each record's parse traces and, for a record that is no entry, the
// "Init: conversions" debug trace. `debug` is the request's test.
void trace_walked_records(const ServiceImage &image, size_t stop, bool debug);

// The same, tested inline first: without debug traces, a walk that meets
// no record with an error diagnostic (the usual file) traces nothing.
inline void trace_walk(const ServiceImage &image, size_t stop) {
    const bool debug = debug_traces_on();
    if (debug || (image.error_count != 0 && image.error_records[0] < stop))
        trace_walked_records(image, stop, debug);
}

}  // namespace orvex
