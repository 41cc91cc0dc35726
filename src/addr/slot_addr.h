// Slot addresses of the internal control network, in network order.
#pragma once

#include <stdint.h>

#include "orvex_svcs.h"

namespace orvex {

// Address of the slot of `loc`: its cluster node address (remote view of a
// record with a node number), its chassis address, or the local-chassis
// address of the centralized or distributed model. `active` picks the
// active (else standby) RP as the distributed reference; `local` asks for
// the view the calling FRU has of itself. 0 after an error trace for a
// record outside the plan or a chassis the platform does not number.
uint32_t get_slot_addr(int active, orvex_loc_t loc, int local);

}  // namespace orvex
