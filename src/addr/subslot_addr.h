// Address windows of the port-adapter bays (subslots) of the local board.
#pragma once

#include <stdint.h>

namespace orvex {

// Window base of `bay` for the board model named by the CPLD texts; a bay
// the model does not have ends the process with a fatal trace.
uint64_t subslot_virt_addr(int bay);

}  // namespace orvex
