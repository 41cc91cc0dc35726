// The environment: every read of a variable by the library goes through
// these two, so that where the library looks is one grep away.
#pragma once

namespace orvex {

// Value of an environment variable, with the debug traces of every
// variable lookup; nullptr when unset.
const char *lookup_env(const char *name);

// Value of an environment variable without a trace (for reads on paths
// where a trace per call would flood); nullptr when unset or for a null
// name.
const char *read_env(const char *name);

}  // namespace orvex
