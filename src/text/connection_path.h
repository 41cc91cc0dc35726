// Canonical connection path names, the same at both ends of a channel.
#pragma once

#include <stddef.h>

#include "orvex_svcs.h"

namespace orvex {

// "<domain>.<piece>_<piece>" of up to two locations (sorted in place) into
// `out`; *err (not null) 0, EINVAL, a FRU-name error, or ENOSPC when the
// name was cut. More than two locations, or local and explicit chassis
// numbers mixed, end the process.
void construct_canonical_connection_path_name(int count, const char *domain, orvex_loc_t **locs,
                                              char *out, size_t outlen, int *err);

}  // namespace orvex
