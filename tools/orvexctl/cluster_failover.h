// The property-store side of `orvexctl cluster failover`: the standby
// unit of a FRU type becomes the active one in the mastership objects the
// library reads, through the platform's store calls (so on either store
// backend), in the store of each chassis that the change concerns.
#pragma once

#include <string>

#include "cluster_state.h"
#include "orvex_svcs.h"

namespace orvexctl {

// Refuses (status 1) a FRU type that has no standby to take over.
void require_failover_fru(orvex_fru_t fru);

// The active unit before and after a failover, as the mastership objects
// name it ("2/rp/0/0", or "rp/1/0" within a single chassis).
struct Handover {
    std::string before, after;
};

// Hands the active role of `fru` (RP or FP) to its standby: in-chassis on
// a single-chassis system; system-wide on a multi-chassis one (the global
// roles in every chassis's store, and in the new active's chassis the
// in-chassis objects following it); or, with `chassis` >= 0 on a
// multi-chassis system, between the two units of that chassis alone, in
// its store, with any global role they hold moving with them in every
// store. The cluster's environment must be in force.
Handover fail_over_in_store(const ClusterState &state, orvex_fru_t fru, int chassis);

}  // namespace orvexctl
