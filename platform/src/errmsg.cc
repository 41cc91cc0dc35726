// Error-message facility: one line per raise to $ORVEX_ERRMSG_FILE or
// stderr, and a capture hook for tests. The descriptor's rate record and
// state word are left alone: this facility does no rate limiting.
#include <stdio.h>

#include "orvex_platform.h"
#include "platform_internal.h"

namespace orvex {
namespace {

constexpr const char *kErrmsgFileEnv = "ORVEX_ERRMSG_FILE";
constexpr unsigned kSeverityShift = 16;  // severity sits in the upper half
constexpr size_t kLineMax = kMessageMax + 256;

HookSlot<errmsg_sim_capture_fn> g_capture;
OutputTarget g_output{kErrmsgFileEnv};

const char *or_empty(const char *text) { return text ? text : ""; }

}  // namespace
}  // namespace orvex

using namespace orvex;

extern "C" void errmsg_raise(const orvex_errmsg_desc_t *desc, ...) {
    if (!desc) return;
    char text[kMessageMax] = "";
    if (desc->format) {
        va_list ap;
        va_start(ap, desc);
        format_message(text, sizeof text, desc->format, ap);
        va_end(ap);
    }
    const int severity = static_cast<int>(desc->severity >> kSeverityShift);
    const char *facility = or_empty(desc->facility);
    const char *name = or_empty(desc->name);
    char line[kLineMax];
    const int n =
        snprintf(line, sizeof line, "%s/%s severity %d: %s\n", facility, name, severity, text);
    const size_t len = finished_line_length(line, sizeof line, n);
    if (len) write_line(&g_output, line, len);
    g_capture.call(facility, name, severity, static_cast<const char *>(text));
}

extern "C" void errmsg_sim_set_capture(errmsg_sim_capture_fn fn, void *user) {
    g_capture.set(fn, user);
}
