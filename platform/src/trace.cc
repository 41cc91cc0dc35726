// Trace facility: module registry, a process-wide threshold and line
// output to $ORVEX_TRACE_FILE or stderr, plus a capture hook for tests.
#include <execinfo.h>
#include <stdio.h>
#include <stdlib.h>

#include "orvex_platform.h"
#include "platform_internal.h"

namespace orvex {
namespace {

constexpr const char *kTraceFileEnv = "ORVEX_TRACE_FILE";
constexpr const char *kTraceLevelEnv = "ORVEX_TRACE_LEVEL";
constexpr int kDefaultThreshold = TRACE_LEVEL_ERROR;
constexpr int kNoOverride = -1;
constexpr int kThresholdUnread = -2;  // the environment has not been read yet
constexpr size_t kMaxModules = 256;
constexpr size_t kModuleNameLen = 64;
constexpr int kMaxBacktraceFrames = 64;
// Name printed for an id that was never handed out (e.g. 0, a module
// that traces before it registers).
constexpr const char *kUnknownModule = "unknown";
// Prefix "<module>[<level>] " and the newline around a message.
constexpr size_t kLineMax = kMessageMax + kModuleNameLen + 16;

static_assert(kMaxModules < UINT16_MAX, "module ids are 16-bit and 0 is never assigned");

NameRegistry<kMaxModules, kModuleNameLen> g_modules;
OutputTarget g_output{kTraceFileEnv};
HookSlot<trace_sim_capture_fn> g_capture;
std::atomic<int> g_env_threshold{kThresholdUnread};
std::atomic<int> g_override{kNoOverride};

int read_env_threshold() {
    const char *text = getenv(kTraceLevelEnv);
    uint64_t value = 0;
    if (!text || !parse_u64(text, strlen(text), &value)) return kDefaultThreshold;
    return value > TRACE_LEVEL_DEBUG ? TRACE_LEVEL_DEBUG : static_cast<int>(value);
}

// Two relaxed loads once the variable has been read; the first caller
// reads it (several racing first callers store the same value).
int threshold() {
    const int forced = g_override.load(std::memory_order_relaxed);
    if (forced >= 0) return forced;
    int level = g_env_threshold.load(std::memory_order_relaxed);
    if (level == kThresholdUnread) {
        level = read_env_threshold();
        g_env_threshold.store(level, std::memory_order_relaxed);
    }
    return level;
}

const char *module_name(uint16_t module_id) {
    const char *name = module_id ? g_modules.name_at(module_id - 1u) : nullptr;
    return name ? name : kUnknownModule;
}

void emit_message(uint16_t module_id, int level, const char *message) {
    const char *module = module_name(module_id);
    char line[kLineMax];
    const int n = snprintf(line, sizeof line, "%s[%d] %s\n", module, level, message);
    const size_t len = finished_line_length(line, sizeof line, n);
    if (len) write_line(&g_output, line, len);
    g_capture.call(module, level, static_cast<const char *>(message));
}

}  // namespace
}  // namespace orvex

using namespace orvex;

extern "C" void trace_register_module(const char *name, uint16_t *module_id,
                                      trace_module_reg_t *reg) {
    if (!name) return;
    const size_t index = g_modules.find_or_add(name);
    if (index == decltype(g_modules)::kNotFound) return;  // table full: id stays 0
    const auto id = static_cast<uint16_t>(index + 1);
    if (module_id) __atomic_store_n(module_id, id, __ATOMIC_RELEASE);
    if (reg) {
        // The caller's record is shared by its threads: store atomically.
        __atomic_store_n(&reg->name, name, __ATOMIC_RELEASE);
        __atomic_store_n(&reg->id, id, __ATOMIC_RELEASE);
    }
}

extern "C" int trace_level_enabled(uint16_t module_id, int level) {
    (void)module_id;  // one threshold for every module
    return level <= TRACE_LEVEL_FATAL || level <= threshold();
}

extern "C" void trace_vemit(uint16_t module_id, int level, const char *fmt, va_list ap) {
    if (!fmt || !trace_level_enabled(module_id, level)) return;
    char message[kMessageMax];
    format_message(message, sizeof message, fmt, ap);
    emit_message(module_id, level, message);
}

extern "C" void trace_emit(uint16_t module_id, int level, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    trace_vemit(module_id, level, fmt, ap);
    va_end(ap);
}

extern "C" void trace_backtrace(uint16_t module_id, int level) {
    if (!trace_level_enabled(module_id, level)) return;
    void *frames[kMaxBacktraceFrames];
    const int count = backtrace(frames, kMaxBacktraceFrames);
    char **symbols = backtrace_symbols(frames, count);
    trace_emit(module_id, level, "backtrace (%d frames):", count);
    for (int i = 0; i < count; ++i) {
        if (symbols)
            trace_emit(module_id, level, "#%d %s", i, symbols[i]);
        else
            trace_emit(module_id, level, "#%d %p", i, frames[i]);
    }
    free(symbols);
}

extern "C" void trace_sim_set_capture(trace_sim_capture_fn fn, void *user) {
    g_capture.set(fn, user);
}

extern "C" void trace_sim_set_level(int level) {
    g_override.store(level < 0 ? kNoOverride : level, std::memory_order_relaxed);
}
