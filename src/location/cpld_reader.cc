// The CPLD root is decided once per process (ORVEX_CPLD_ROOT, else the
// simulation directory when it exists, else sysfs) under a once-control, so
// the unlocked readers and orvex_resolve_local may race on the first call.
#include "location/cpld_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/env.h"
#include "common/trace.h"

namespace orvex {
namespace {

// The platform's limits: a root of at most 47 characters and a root plus
// attribute name of at most 44 (the sysfs root with "board_subtype").
constexpr size_t kRootSize = 48;
constexpr size_t kAttrPathSize = 45;
constexpr char kCpldRootEnv[] = "ORVEX_CPLD_ROOT";
constexpr char kSimulatedRoot[] = "/tmp/chassis/cpld/propdir/";
constexpr char kSysfsRoot[] = "/sys/bus/platform/devices/cpld/";
constexpr char kLongestAttr[] = "board_subtype";
static_assert(sizeof(kSysfsRoot) - 1 + sizeof(kLongestAttr) - 1 == kAttrPathSize - 1,
              "the sysfs root with the longest attribute fills the path buffer exactly");
static_assert(sizeof(kSimulatedRoot) <= kRootSize && sizeof(kSysfsRoot) <= kRootSize,
              "default roots fit the root buffer");

struct CpldRoot {
    int error;            // 0, or why no attribute path can be formed
    size_t limited_len;   // length that counts against the platform's limits
    char path[PATH_MAX];  // effective root; a sysroot prefixes the defaults
};

CpldRoot g_root;
pthread_once_t g_root_once = PTHREAD_ONCE_INIT;

bool is_directory(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// A default root counts with its platform length; the sysroot prefix, a
// simulation device, does not.
void take_default_root(const char *fixed) {
    g_root.limited_len = strlen(fixed);
    g_root.error = platform_fixed_path(fixed, g_root.path, sizeof g_root.path);
    if (g_root.error != 0) SVC_ERROR("Cannot place cpld root %s (%d).", fixed, g_root.error);
}

void decide_root() {
    const char *env = lookup_env(kCpldRootEnv);
    if (env) {
        g_root.limited_len = strlen(env);
        if (g_root.limited_len >= kRootSize) {
            g_root.error = ENAMETOOLONG;
            SVC_ERROR("%s value is longer than %zu characters.", kCpldRootEnv, kRootSize - 1);
            return;
        }
        memcpy(g_root.path, env, g_root.limited_len + 1);
        return;
    }
    char simulated[PATH_MAX];
    if (platform_fixed_path(kSimulatedRoot, simulated, sizeof simulated) == 0 &&
        is_directory(simulated)) {
        take_default_root(kSimulatedRoot);
        return;
    }
    take_default_root(kSysfsRoot);
}

int form_attr_path(const char *name, char *path, size_t pathlen) {
    int rc = pthread_once(&g_root_once, decide_root);
    if (rc != 0) return rc;
    if (g_root.error != 0) return g_root.error;
    if (g_root.limited_len + strlen(name) >= kAttrPathSize) return ENAMETOOLONG;
    int n = snprintf(path, pathlen, "%s%s", g_root.path, name);
    if (n < 0 || static_cast<size_t>(n) >= pathlen) return ENAMETOOLONG;
    return 0;
}

ssize_t read_retrying(int fd, char *buf, size_t len) {
    ssize_t n;
    do {
        n = read(fd, buf, len);
    } while (n < 0 && errno == EINTR);
    return n;
}

enum class Fit { kCut, kWhole };

// The byte after the value shows whether the file holds more than fits.
bool has_more(int fd) {
    char extra;
    return read_retrying(fd, &extra, 1) > 0;
}

int read_attr(const char *name, char *buf, size_t buflen, Fit fit) {
    PLATFORM_ASSERT(name != nullptr && buf != nullptr && buflen >= 1);
    buf[0] = '\0';
    char path[PATH_MAX];
    int rc = form_attr_path(name, path, sizeof path);
    if (rc != 0) {
        SVC_ERROR("Cannot form cpld file path for %s (%d).", name, rc);
        return rc;
    }
    SVC_DEBUG("orvex services cpld file path: %s", path);

    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        rc = errno;
        SVC_ERROR("Failed to open %s (%d).", path, rc);
        return rc;
    }
    ssize_t n = read_retrying(fd, buf, buflen - 1);
    if (n <= 0) {
        rc = n == 0 ? ENODATA : errno;
        SVC_ERROR("Failed to read %s (%d).", path, rc);
    } else if (fit == Fit::kWhole && static_cast<size_t>(n) == buflen - 1 && has_more(fd)) {
        rc = EINVAL;
        SVC_ERROR("%s holds more than %zu bytes.", path, buflen - 1);
    }
    close(fd);
    if (rc != 0) {
        buf[0] = '\0';
        return rc;
    }
    buf[n] = '\0';
    SVC_DEBUG("orvex services read %s (%s)", name, buf);
    return 0;
}

}  // namespace
}  // namespace orvex

int orvex_cpld_attr_read(const char *name, char *buf, size_t buflen) {
    return orvex::read_attr(name, buf, buflen, orvex::Fit::kCut);
}

int orvex_cpld_attr_read_whole(const char *name, char *buf, size_t buflen) {
    return orvex::read_attr(name, buf, buflen, orvex::Fit::kWhole);
}
