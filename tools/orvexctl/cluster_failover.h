// The property-store side of `orvexctl cluster failover`: the standby
// unit of a FRU type becomes the active one in the mastership objects the
// library reads, through the platform's store calls (so on either store
// backend).
#pragma once

#include "orvex_svcs.h"

namespace orvexctl {

// Hands the active role of `fru` (RP or FP) to its standby: in-chassis on
// a single-chassis system; system-wide (the global roles, with the
// in-chassis objects following the new active) on a multi-chassis one; or,
// with `chassis` >= 0 on a multi-chassis system, between the two units of
// that chassis, which take any global role with them.
void fail_over_in_store(orvex_fru_t fru, int chassis);

}  // namespace orvexctl
