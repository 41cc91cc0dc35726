// The local bay and whether bay numbers are global, fixed by the launcher
// for the life of the process and so read once. The once-control makes
// concurrent first calls wait for one fill.
#include "location/resolve_bay.h"

#include <pthread.h>
#include <stdlib.h>

#include "common/env.h"
#include "common/errno_text.h"
#include "common/trace.h"
#include "runtime/store_text.h"

namespace orvex {
namespace {

constexpr char kBayEnv[] = "ORVEX_BAY_LOCAL";
constexpr char kBayIsGlobalEnv[] = "SR_BAY_IS_GLOBAL";

struct BayCache {
    int32_t bay;
    int is_global;
};

BayCache g_bay = {-1, 0};
pthread_once_t g_bay_once = PTHREAD_ONCE_INIT;

// Without either variable the process cannot place its port adapters.
void fill_bay_cache() {
    const char *bay = lookup_env(kBayEnv);
    if (!bay) SVC_FATAL("Local bay environment variable does not exist.");
    g_bay.bay = static_cast<int32_t>(parse_unsigned_auto(bay));
    if (g_bay.bay < 0) SVC_FATAL("Local bay number is negative.");
    const char *is_global = lookup_env(kBayIsGlobalEnv);
    if (!is_global) SVC_FATAL("Bay global environment variable does not exist.");
    g_bay.is_global = static_cast<int>(parse_unsigned_auto(is_global));
}

}  // namespace

// A caller without room for the bay still gets the flag.
int resolve_bay(int32_t *bay) {
    int rc = pthread_once(&g_bay_once, fill_bay_cache);
    if (rc != 0)
        SVC_FATAL("orvex_resolve_bay: cannot fill the bay cache: %s", orvex_errno_text(rc));
    if (bay != nullptr) *bay = g_bay.bay;
    return g_bay.is_global;
}

}  // namespace orvex
