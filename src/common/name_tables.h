// Internal access to the name tables beyond the exported conversions.
#pragma once

#include "orvex_svcs.h"

namespace orvex {

// Name of a process-type row, or nullptr for a code past the table.
const char *proct_name(orvex_proct_t code);

}  // namespace orvex
