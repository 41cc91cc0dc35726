// Text of an errno value, safe from any thread.
#include <stdio.h>
#include <string.h>

#include "services_internal.h"

namespace {

constexpr size_t kErrnoTextLen = 64;

}  // namespace

extern "C" const char *orvex_errno_text(int err) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    // A constant text, untranslated: no buffer and no locale lookup.
    if (const char *text = strerrordesc_np(err)) return text;
    thread_local char unknown[kErrnoTextLen];
    snprintf(unknown, sizeof unknown, "Unknown error %d", err);
    return unknown;
#else
    thread_local char buf[kErrnoTextLen];
    return strerror_r(err, buf, sizeof buf);
#endif
}
