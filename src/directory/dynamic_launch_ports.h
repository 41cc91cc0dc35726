// Ports under dynamic (test) launch.
#pragma once

#include <stdint.h>

#include "orvex_svcs.h"

namespace orvex {

// The port word of an entry whose port is assigned at run time, under
// dynamic launch: each instance records the port it got.
constexpr uint16_t kRunTimePort = UINT16_MAX;

// Moves a numbered port into the host's reserved test range or, for an
// entry whose port word is kRunTimePort (`run_time`), reads it from the
// dynamic port file; `portname` becomes the entry key. Missing or invalid
// settings stop the process.
void dynamic_launch_port(const char *entry_key, bool run_time, orvex_svc_port_t *port);

}  // namespace orvex
