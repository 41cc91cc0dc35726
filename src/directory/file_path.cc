// Where the services file is: the environment decides, else the default
// path under the platform's sysroot.
#include <stdio.h>
#include <stdlib.h>

#include "common/env.h"
#include "directory/file_path.h"
#include "orvex_platform.h"

namespace orvex {
namespace {

constexpr const char *kServicesPathEnv = "ORVEX_SRVCONF_PATH";
constexpr const char *kFruBaseEnv = "SW_FRU_BASE";

void set_parts(ServicesPath *out, const char *head, const char *tail) {
    out->head = head;
    out->tail = tail;
    const int n = snprintf(out->text, sizeof out->text, "%s%s", head, tail);
    out->fits = n >= 0 && static_cast<size_t>(n) < sizeof out->text;
    if (!out->fits) out->text[0] = '\0';
}

}  // namespace

void services_path_form(const char *default_path, ServicesPath *out) {
    if (const char *whole = read_env(kServicesPathEnv)) return set_parts(out, whole, "");
    if (const char *base = read_env(kFruBaseEnv)) return set_parts(out, base, default_path);
    out->head = "";
    out->tail = default_path;
    out->fits = platform_fixed_path(default_path, out->text, sizeof out->text) == 0;
    if (out->fits) out->tail = out->text;
}

}  // namespace orvex
