// The environment: every read of a variable by the library goes through
// these two, so that where the library looks is one grep away.
#pragma once

#include <stdlib.h>

namespace orvex {

// Value of an environment variable, with the debug traces of every
// variable lookup; nullptr when unset.
const char *lookup_env(const char *name);

// Value of an environment variable without a trace (for reads on paths
// where a trace per call would flood, and for code that has no traces);
// nullptr when unset or for a null name.
inline const char *read_env(const char *name) { return name != nullptr ? getenv(name) : nullptr; }

}  // namespace orvex
