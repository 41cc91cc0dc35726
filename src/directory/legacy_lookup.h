// Legacy backend, lookups.
#pragma once

#include <stddef.h>

#include "orvex_svcs.h"

namespace orvex {

// The handle's lookup fields from the line the identifier names.
int legacy_sid_lookup(orvex_svcs_handle_t *handle, orvex_sid_t sid);
// The bare name of the first line from `fru`'s section on that carries the
// port.
int legacy_port_get_service_name(char *name, size_t len, orvex_fru_t fru, unsigned port,
                                 const char *portname);

}  // namespace orvex
