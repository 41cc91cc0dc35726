// Traces of the records, emitted from what their parse stored: a query
// traces exactly what reading the entry's text would have traced.
#pragma once

#include <stddef.h>

#include "directory/image.h"

namespace orvex {

// Whether debug traces are on: a request tests it once for all its debug
// traces, and a record without an error diagnostic then traces nothing.
bool debug_traces_on();

// The parse's traces of `record`, in their order; `debug` is the request's
// one test of debug_traces_on.
void trace_entry_parse(const ServiceImage &image, const EntryRecord &record, bool debug);

// The traces of a walk over the records [0, stop) of the reverse lookup:
// each record's parse traces and, for a record that is no entry, the
// "Init: conversions" debug trace.
void trace_walked_records(const ServiceImage &image, size_t stop);

}  // namespace orvex
