// Bay counts per FRU type and per absolute slot, and the general bay bound.
#pragma once

#include <stdint.h>

#include "orvex_svcs.h"

namespace orvex {

// Bays of one FRU of type `fru`; 0 after an error trace for a code without
// bays.
uint32_t chassis_fru_type_max_bays(orvex_fru_t fru);
// Bays of the FRU in absolute slot `slot` (a consolidated slot's own count
// inside the consolidated-CC range).
uint32_t get_max_pads_per_slot(int slot);
// 1 when the low 16 bits of `bay` are below kBayCount.
int bay_valid(int bay);

}  // namespace orvex
