// Where the services file is: the environment decides, else the default
// path under the platform's sysroot.
#include <stdlib.h>
#include <string.h>

#include "common/env.h"
#include "directory/file_path.h"
#include "orvex_platform.h"

namespace orvex {
namespace {

constexpr const char *kServicesPathEnv = "ORVEX_SRVCONF_PATH";
constexpr const char *kFruBaseEnv = "SW_FRU_BASE";

// Two copies instead of snprintf: start-up then runs no formatting code.
void set_parts(ServicesPath *out, const char *head, const char *tail) {
    out->head = head;
    out->tail = tail;
    const size_t head_len = strlen(head);
    const size_t tail_len = strlen(tail);
    out->fits = head_len < sizeof out->text && tail_len < sizeof out->text - head_len;
    if (!out->fits) {
        out->text[0] = '\0';
        return;
    }
    memcpy(out->text, head, head_len);
    memcpy(out->text + head_len, tail, tail_len + 1);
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
