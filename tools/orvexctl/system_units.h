// The units a system has and the address forms that are safe to ask for,
// as the library answers them; shared by the slot, address and cluster
// commands so that each rule has one copy.
#pragma once

#include <vector>

#include "orvex_svcs.h"

namespace orvexctl {

// Chassis numbers the platform accepts (tested on their low 8 bits).
std::vector<int> valid_chassis_numbers();

// Relative slots this chassis has for `fru`: valid for the type and
// within the type's count.
std::vector<int> relative_slots(orvex_fru_t fru);

// The EOBC forms on chassis with dual subnets follow the slot of an RP,
// which must be 0 or 1: true when that holds for the caller, so asking for
// them gives the caller's own addresses.
bool eobc_forms_safe();

}  // namespace orvexctl
