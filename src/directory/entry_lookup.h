// get_sid of the current backends.
#pragma once

#include "orvex_svcs.h"

namespace orvex {

// The identifier of the first entry for service `name` on `loc`'s FRU type
// over `ipct`, recorded in the handle; the invalid identifier and EINVAL
// when none answers.
orvex_sid_t current_get_sid(const orvex_loc_t *loc, const char *name, orvex_ipct_t ipct,
                            int8_t peer_inst_id, orvex_svcs_handle_t *handle, int *err);

}  // namespace orvex
