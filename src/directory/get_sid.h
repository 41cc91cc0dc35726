// Service identifier requests: argument checks, the reserved names, local
// resolution, then the chosen backend's get_sid.
#pragma once

#include "orvex_svcs.h"

namespace orvex {

orvex_sid_t get_sid_ext(const orvex_loc_t *loc, const char *name, orvex_ipct_t ipct,
                        int8_t peer_inst_id, orvex_svcs_handle_t *handle, int *err);
// get_sid_ext without a peer instance.
orvex_sid_t get_sid(const orvex_loc_t *loc, const char *name, orvex_ipct_t ipct,
                    orvex_svcs_handle_t *handle, int *err);

}  // namespace orvex
