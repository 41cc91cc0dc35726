// Service identifier requests: argument checks, the reserved names, local
// resolution, then the chosen backend's get_sid.
#pragma once

#include <stdint.h>

#include "orvex_svcs.h"

namespace orvex {

orvex_sid_t get_sid_ext(const orvex_loc_t *loc, const char *name, orvex_ipct_t ipct,
                        int8_t peer_inst_id, orvex_svcs_handle_t *handle, int *err);
// get_sid_ext without a peer instance.
orvex_sid_t get_sid(const orvex_loc_t *loc, const char *name, orvex_ipct_t ipct,
                    orvex_svcs_handle_t *handle, int *err);

// Records the outcome of a get_sid slot in the handle and the error slot.
orvex_sid_t sid_request_done(orvex_svcs_handle_t *handle, int *err, orvex_sid_t sid, int error);
// The entry that answers a get_sid slot: what was looked for, the entry's
// offset, and whether the request's debug traces are on.
struct SidMatch {
    const char *what;
    int64_t offset;
    bool debug;
};
// The success of a get_sid slot: the matched entry answers.
orvex_sid_t sid_request_matched(orvex_svcs_handle_t *handle, int *err, const orvex_loc_t &loc,
                                orvex_ipct_t ipct, const SidMatch &match, int peer_inst_id);

}  // namespace orvex
