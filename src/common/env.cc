#include "common/env.h"

#include <stdlib.h>

#include "common/trace.h"

namespace orvex {

const char *lookup_env(const char *name) {
    const char *value = getenv(name);
    if (value != nullptr) {
        SVC_DEBUG("Found value %s for %s", value, name);
    } else {
        SVC_DEBUG("No value for environment variable %s", name);
    }
    return value;
}

}  // namespace orvex
