// The tool's service handle and the checks that keep the library's
// start-up from stopping the process.
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "commands.h"
#include "orvex_platform.h"
#include "orvexctl.h"
#include "sim_env.h"

namespace orvexctl {
namespace {

constexpr const char *kGlobalStoreVar = "ORVEX_PROPDIR_GLOBAL";
constexpr const char *kGlobalStorePath = "/run/orvex/propdir";

// Creating the first handle opens the global property store, and the
// library stops the process when it cannot.
void require_global_store() {
    const std::string path = global_store_path();
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        throw Failure(kExitNotFound, "global property store " + path + ": " + strerror(errno));
    if (!S_ISDIR(st.st_mode))
        throw Failure(kExitNotFound, "global property store " + path + ": " + strerror(ENOTDIR));
}

}  // namespace

std::string global_store_path() {
    if (const char *path = getenv(kGlobalStoreVar)) return path;
    return system_store_path();
}

std::string system_store_path() {
    char buf[PATH_MAX];
    if (platform_fixed_path(kGlobalStorePath, buf, sizeof buf) != 0) return kGlobalStorePath;
    return buf;
}

orvex_svcs_handle_t *service_handle() {
    static orvex_svcs_handle_t *handle = nullptr;
    if (handle) return handle;
    require_services_file();
    require_global_store();
    const int rc = orvex_services_init(&handle, nullptr, 0);
    if (rc != 0) fail_errno("cannot create a service handle", rc);
    return handle;
}

bool multi_chassis() { return orvex_platform_supports_multi_chassis() != 0; }

}  // namespace orvexctl
