// Traces of the records, emitted from what their parse stored: a query
// traces exactly what reading the entry's text would have traced.
#pragma once

#include <stddef.h>

#include "directory/image.h"

namespace orvex {

// The parse's traces of `record`, in their order.
void trace_entry_parse(const ServiceImage &image, const EntryRecord &record);

// The traces of a walk over the records [0, stop) of the reverse lookup:
// each record's parse traces and, for a record that is no entry, the
// "Init: conversions" debug trace.
void trace_walked_records(const ServiceImage &image, size_t stop);

}  // namespace orvex
