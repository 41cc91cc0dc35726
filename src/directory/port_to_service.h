// Reverse lookup: the service that owns a port number or endpoint name.
#pragma once

#include <stddef.h>

#include "orvex_svcs.h"

namespace orvex {

// Entry key of the first entry for `fru` that carries `port` (0: none) or
// `portname` (may be null), through the chosen backend.
int port_get_service_name(char *name, size_t len, orvex_fru_t fru, unsigned port,
                          const char *portname);

}  // namespace orvex
