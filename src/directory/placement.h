// Port of an entry for the slot, bay and peer instance of an identifier,
// by transport and placement mode.
#pragma once

#include "directory/service_entry.h"
#include "directory/sid_layout.h"

namespace orvex {

// Fills `out` (cleared by the caller) from `entry` for the place in
// `parts`; `dynamic` tells whether the process runs under dynamic launch.
// 0, or EINVAL (traced) when the transport or the placement does not apply.
int entry_port(const ServiceEntry &entry, const SidParts &parts, orvex_ipct_t ipct, bool dynamic,
               orvex_svc_port_t *out);

}  // namespace orvex
