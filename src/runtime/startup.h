// One-time start-up of the library and the per-thread record.
#pragma once

#include <atomic>

#include "runtime/thread_data.h"

namespace orvex {

// Set (release) when start-up has run to its end: every later call reads
// it (acquire) instead of calling pthread_once, which costs a lookup a
// tenth of its time. Until then the once-control decides.
extern std::atomic<bool> g_started;

// Start-up's slow path: pthread_once over the library's start-up.
void run_startup_once();

// Runs start-up unless it has run: for the calls that need the directory
// but no per-thread record (orvex_svcs_get_thread_data starts up too).
inline void ensure_started() {
    if (!g_started.load(std::memory_order_acquire)) run_startup_once();
}

// The service directory's part of start-up: chooses the backend table and
// loads the services file. Declared here and defined by the directory layer
// (directory/backend_tables.cc): the one call from a lower layer upward, so
// that the first call of any kind loads the directory, as callers expect.
void start_service_directory();

}  // namespace orvex
