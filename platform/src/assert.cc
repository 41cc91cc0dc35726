// The assertion routine: one line on stderr, then abort.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "orvex_platform.h"
#include "platform_internal.h"

extern "C" void platform_assert_fail(const char *cond, const char *file, int line) {
    char text[orvex::kMessageMax];
    const int n = snprintf(text, sizeof text, "assertion failed: %s (%s:%d)\n", cond ? cond : "?",
                           file ? file : "?", line);
    const size_t len = orvex::finished_line_length(text, sizeof text, n);
    if (write(STDERR_FILENO, text, len) < 0) {
        // Nothing more to do: the process stops either way.
    }
    abort();
}
