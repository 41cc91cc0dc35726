// Environment lookups of the location code, traced the same way
// everywhere.
#pragma once

namespace orvex {

// Value of an environment variable, with the debug traces of every
// variable lookup; nullptr when unset.
const char *lookup_env(const char *name);

}  // namespace orvex
