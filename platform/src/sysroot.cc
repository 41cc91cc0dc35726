// Fixed absolute paths taken under $ORVEX_SYSROOT, so a whole simulated
// chassis can live in one directory.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orvex_platform.h"
#include "platform_internal.h"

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

namespace orvex {

const char *platform_sysroot(size_t *len) {
    const char *root = getenv(kSysrootEnv);
    *len = (root && *root) ? sysroot_length(root) : 0;
    return *len ? root : "";
}

}  // namespace orvex

extern "C" int platform_fixed_path(const char *fixed, char *buf, size_t len) {
    if (!fixed || !buf) return EINVAL;
    if (len == 0) return ENAMETOOLONG;
    buf[0] = '\0';
    if (fixed[0] != '/') return EINVAL;
    size_t root_len = 0;
    const char *root = orvex::platform_sysroot(&root_len);
    // Copies instead of snprintf: start-up then runs no formatting code.
    const size_t fixed_len = strlen(fixed);
    if (root_len >= len || fixed_len >= len - root_len) return ENAMETOOLONG;  // buf stays ""
    if (root_len) memcpy(buf, root, root_len);
    memcpy(buf + root_len, fixed, fixed_len + 1);
    return 0;
}
