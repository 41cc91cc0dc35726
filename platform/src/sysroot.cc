// Fixed absolute paths taken under $ORVEX_SYSROOT, so a whole simulated
// chassis can live in one directory.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orvex_platform.h"

namespace {

constexpr const char *kSysrootEnv = "ORVEX_SYSROOT";

// Length of the sysroot without trailing slashes, so "/sim/" and "/sim"
// give the same paths and "/" gives the fixed path itself.
size_t sysroot_length(const char *root) {
    size_t len = strlen(root);
    while (len > 0 && root[len - 1] == '/') --len;
    return len;
}

}  // namespace

extern "C" int platform_fixed_path(const char *fixed, char *buf, size_t len) {
    if (!fixed || !buf) return EINVAL;
    if (len == 0) return ENAMETOOLONG;
    buf[0] = '\0';
    if (fixed[0] != '/') return EINVAL;
    const char *root = getenv(kSysrootEnv);
    const size_t root_len = (root && *root) ? sysroot_length(root) : 0;
    const int n = snprintf(buf, len, "%.*s%s", static_cast<int>(root_len), root ? root : "", fixed);
    if (n < 0 || static_cast<size_t>(n) >= len) {
        buf[0] = '\0';  // never leave a cut path that looks usable
        return ENAMETOOLONG;
    }
    return 0;
}
