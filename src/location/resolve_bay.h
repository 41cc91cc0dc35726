// The local bay and whether bay numbers are global.
#pragma once

#include <stdint.h>

namespace orvex {

// Stores the local bay (ORVEX_BAY_LOCAL) in *bay (when not null) and
// returns the bay-is-global flag (SR_BAY_IS_GLOBAL). Both are read once
// per process; a missing variable or a negative bay ends the process.
int resolve_bay(int32_t *bay);

}  // namespace orvex
