// Ports under dynamic (test) launch.
#pragma once

#include "orvex_svcs.h"

namespace orvex {

// Moves a numbered port into the host's reserved test range, or reads it
// from the dynamic port file (file port 65535); `portname` becomes the
// entry key. Missing or invalid settings stop the process.
void dynamic_launch_port(const char *entry_key, orvex_svc_port_t *port);

}  // namespace orvex
