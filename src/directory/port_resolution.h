// Port resolution of a service identifier.
#pragma once

#include "orvex_svcs.h"

namespace orvex {

// Port record of `sid` into *out (cleared first): reserved identifiers from
// their table, every other through the chosen backend's sid_lookup.
int sid_get_port(orvex_svcs_handle_t *handle, orvex_sid_t sid, orvex_svc_port_t *out);

}  // namespace orvex
