// Text of an errno value, safe from any thread.
#include <stdio.h>
#include <string.h>

#include "common/errno_text.h"

namespace {

constexpr size_t kErrnoTextLen = 64;

// strerror_r returns an int (XSI form) on some C libraries and a text (GNU
// form) on others; these take whichever form this one has.
[[maybe_unused]] const char *strerror_r_text(int rc, const char *buf) {
    return rc == 0 ? buf : nullptr;
}
[[maybe_unused]] const char *strerror_r_text(const char *text, const char *) { return text; }

const char *unknown_text(char *buf, size_t len, int err) {
    snprintf(buf, len, "Unknown error %d", err);
    return buf;
}

}  // namespace

extern "C" const char *orvex_errno_text(int err) {
    thread_local char buf[kErrnoTextLen];
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    // A constant text, untranslated: no buffer and no locale lookup.
    if (const char *text = strerrordesc_np(err)) return text;
#else
    if (const char *text = strerror_r_text(strerror_r(err, buf, sizeof buf), buf)) return text;
#endif
    return unknown_text(buf, sizeof buf, err);
}
