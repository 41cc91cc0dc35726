// The CPLD root is decided once per process (ORVEX_CPLD_ROOT, else the
// simulation directory when it exists and is trusted, else sysfs) under a
// once-control, so the unlocked readers and orvex_resolve_local may race on
// the first call.
#include "location/cpld_reader.h"

#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "common/env.h"
#include "common/kept_text.h"
#include "common/small_file.h"
#include "common/trace.h"
#include "common/trusted_path.h"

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
    int error;           // 0, or why no attribute path can be formed
    size_t limited_len;  // length that counts against the platform's limits
    bool below_tmp;      // each file read is checked as the directory was
    // Effective root, a sysroot prefixing the defaults; held at its own
    // length on the heap: a PATH_MAX buffer among the variables start-up
    // writes spread them over more pages, and a fresh process pays for each.
    const char *path;
};

CpldRoot g_root;
pthread_once_t g_root_once = PTHREAD_ONCE_INIT;

void keep_root_path(const char *path) {
    g_root.path = kept_text_copy(path);
    if (!g_root.path) g_root.error = ENOMEM;
}

// A default root counts with its platform length; the sysroot prefix, a
// simulation device, does not.
void take_default_root(const char *fixed) {
    g_root.limited_len = strlen(fixed);
    char placed[PATH_MAX];
    g_root.error = platform_fixed_path(fixed, placed, sizeof placed);
    if (g_root.error == 0) keep_root_path(placed);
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
        keep_root_path(env);
        return;
    }
    // Anyone can create the simulation directory under /tmp: it decides
    // who this process is only when it is trusted.
    char simulated[PATH_MAX];
    if (trusted_tmp_dir(kSimulatedRoot, simulated, sizeof simulated) == 0) {
        take_default_root(kSimulatedRoot);
        g_root.below_tmp = true;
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

int read_attr(const char *name, char *buf, size_t buflen, CpldFit fit) {
    PLATFORM_ASSERT(name != nullptr && buf != nullptr && buflen >= 1);
    buf[0] = '\0';
    char path[PATH_MAX];
    int rc = form_attr_path(name, path, sizeof path);
    if (rc != 0) {
        SVC_ERROR("Cannot form cpld file path for %s (%d).", name, rc);
        return rc;
    }
    SVC_DEBUG("orvex services cpld file path: %s", path);
    // A missing file is left to the reader, which reports it as always.
    if (g_root.below_tmp && (rc = check_trusted_file(path)) != 0 && rc != ENOENT) {
        SVC_ERROR("Not reading %s: %s (%d).", path, trust_refusal_text(rc), rc);
        return rc;
    }
    rc = read_cpld_file(path, buf, buflen, fit, nullptr);
    if (rc == EFBIG) {
        SVC_ERROR("%s holds more than %zu bytes.", path, buflen - 1);
        return EINVAL;
    }
    if (rc == ENODATA) {
        SVC_ERROR("Failed to read %s (%d).", path, rc);
        return rc;
    }
    if (rc != 0) {
        SVC_ERROR("Failed to open %s (%d).", path, rc);
        return rc;
    }
    SVC_DEBUG("orvex services read %s (%s)", name, buf);
    return 0;
}

}  // namespace

int read_cpld_file(const char *path, char *buf, size_t buflen, CpldFit fit, size_t *len) {
    if (path == nullptr || buf == nullptr || buflen == 0) return EINVAL;
    size_t got = 0;
    int rc = read_small_file(path, buf, buflen, &got);
    if (rc == EFBIG && fit == CpldFit::kCut) rc = 0;
    if (rc == 0 && got == 0) rc = ENODATA;
    if (rc != 0) {
        buf[0] = '\0';
        got = 0;
    }
    if (len != nullptr) *len = got;
    return rc;
}

int cpld_attr_read(const char *name, char *buf, size_t buflen) {
    return read_attr(name, buf, buflen, CpldFit::kCut);
}

int cpld_attr_read_whole(const char *name, char *buf, size_t buflen) {
    return read_attr(name, buf, buflen, CpldFit::kWhole);
}

}  // namespace orvex
