// Legacy backend, loading and identifiers.
#pragma once

#include "orvex_svcs.h"

namespace orvex {

// Loads the legacy services file into an image of its own and publishes
// it; EALREADY (traced) once one is published, ENOMEM.
int legacy_services_init();
// Identifier of the first line for service `name` from the location's FRU
// section on; the peer instance is ignored.
orvex_sid_t legacy_get_sid(const orvex_loc_t *loc, const char *name, orvex_ipct_t ipct,
                           int8_t peer_inst_id, orvex_svcs_handle_t *handle, int *err);

}  // namespace orvex
