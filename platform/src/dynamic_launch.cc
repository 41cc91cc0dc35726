// Dynamic (test or simulation) launch: read from the environment at each
// call, since launchers and tests change it while a process runs.
#include <stdlib.h>
#include <string.h>

#include "orvex_platform.h"

extern "C" int env_is_orvex_dynamic_launch(void) {
    const char *value = getenv("ORVEX_DYNAMIC_LAUNCH");
    return value && strcmp(value, "1") == 0;
}
