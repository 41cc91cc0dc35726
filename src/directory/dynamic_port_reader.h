// Readers of the dynamic port file: the port recorded for a name, and the
// name recorded for a port. A file that cannot be opened stops the process.
#pragma once

#include <stdint.h>

namespace orvex {

// Port of the first line for `name` that gives one, or 0 (also for a null
// argument).
uint16_t parse_gen_port_dynamic_entry(const char *path, const char *name);

// Name recorded for `port`, in the calling thread's 64-byte buffer that its
// next call overwrites; the empty text when no line carries the port.
char *parse_gen_port_dynamic_entry2(const char *path, int port);

}  // namespace orvex
