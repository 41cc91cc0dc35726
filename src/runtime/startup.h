// One-time start-up of the library and the per-thread record.
#pragma once

#include "runtime/thread_data.h"

namespace orvex {

// The service directory's part of start-up: chooses the backend table and
// loads the services file. Declared here and defined by the directory layer
// (directory/backend_tables.cc): the one call from a lower layer upward, so
// that the first call of any kind loads the directory, as callers expect.
void start_service_directory();

}  // namespace orvex
