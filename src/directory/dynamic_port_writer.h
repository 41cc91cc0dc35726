// Recording a port in the dynamic port file of test runs.
#pragma once

#include <stdint.h>

#include "orvex_svcs.h"

namespace orvex {

// Slot sid_set_port of the dynamic-launch table: records `name` with `port`
// in the file named by ORVEX_SRVCONF_PORT_DYNAMIC. 0 or an errno; EINVAL
// (nothing written) for a name the file cannot carry on one line.
int dynamic_sid_set_port(const char *name, uint16_t port);

// Under dynamic launch, records pp->portname with pp->port through the
// chosen table; 0 without doing anything otherwise. `pp` must not be null.
int sid_set_port(const orvex_svc_port_t *pp);

}  // namespace orvex
