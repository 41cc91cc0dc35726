// Ports under dynamic (test) launch: the file's number is a position in
// the host's range of reserved test ports, or, for 65535, a port that the
// serving process records at run time in the dynamic port file.
#include "directory/dynamic_launch_ports.h"
#include "common/env.h"

#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "common/errno_text.h"
#include "common/kept_text.h"
#include "common/trace.h"
#include "directory/backends.h"
#include "directory/dynamic_port_reader.h"
#include "directory/entry_grammar.h"
#include "directory/placement.h"

namespace orvex {
namespace {

constexpr uint32_t kMaxPort = UINT16_MAX;

struct PortEnv {
    const char *name;
    const char *missing;
    const char *invalid;
};

constexpr PortEnv kPortBaseEnv = {"ORVEX_SRVCONF_PORT_BASE",
                                  "Services port base environment variable does not exist.",
                                  "Services port base environment variable is invalid."};
constexpr PortEnv kPortRangeEnv = {"ORVEX_SRVCONF_PORT_RANGE",
                                   "Services port range environment variable does not exist.",
                                   "Services port range environment variable is invalid."};

// Read on first need and kept: every thread that reads them reads the same
// environment and stores the same value; 0 means not read yet.
std::atomic<uint16_t> g_port_base{0};
std::atomic<uint16_t> g_port_range{0};

pthread_once_t g_dynamic_path_once = PTHREAD_ONCE_INIT;
// Held at its own length on the heap: a PATH_MAX buffer among the
// variables start-up writes spread them over more pages than they need,
// and a fresh process pays for each page it writes.
const char *g_dynamic_path = nullptr;

void read_dynamic_path() {
    const char *path = read_env("ORVEX_SRVCONF_PORT_DYNAMIC");
    if (!path) SVC_FATAL("Services dynamic file environment variable does not exist.");
    if (strlen(path) >= PATH_MAX)
        SVC_FATAL("Error opening services dynamic file %s: %s", path,
                  orvex_errno_text(ENAMETOOLONG));
    g_dynamic_path = kept_text_copy(path);
    if (!g_dynamic_path)
        SVC_FATAL("Error opening services dynamic file %s: %s", path, orvex_errno_text(ENOMEM));
}

// A number of 1..65535 in decimal digits; anything else (0, not a number,
// beyond 16 bits, a sign, which a conversion of long would wrap into a
// small port on a 32-bit target) is invalid rather than cut to a port that
// belongs to someone else.
uint16_t read_port_env(const PortEnv &env) {
    const char *text = read_env(env.name);
    if (!text) SVC_FATAL("%s", env.missing);
    uint16_t value = 0;
    if (!port_word_value(text, strlen(text), &value) || value == 0) SVC_FATAL("%s", env.invalid);
    return value;
}

uint16_t cached_port_env(std::atomic<uint16_t> &cache, const PortEnv &env) {
    uint16_t value = cache.load(std::memory_order_relaxed);
    if (value == 0) {
        value = read_port_env(env);
        cache.store(value, std::memory_order_relaxed);
    }
    return value;
}

// Position `port` (from 1) in the reserved range; never wraps: a result
// beyond 65535 or past the range stops the process.
uint16_t reserved_range_port(uint16_t port) {
    const uint32_t base = cached_port_env(g_port_base, kPortBaseEnv);
    const uint32_t range = cached_port_env(g_port_range, kPortRangeEnv);
    const uint32_t shifted = uint32_t{port} + base - 1u;
    if (shifted > kMaxPort || base + range <= shifted)
        SVC_FATAL(
            "Services port has exceed the range of reserved ports on the host. Please "
            "update the maximum ports reserved for testing. Port: %u Base: %u Range: %u",
            shifted, base, range);
    return static_cast<uint16_t>(shifted);
}

}  // namespace

void dynamic_launch_port(const char *entry_key, bool run_time, orvex_svc_port_t *out) {
    copy_text(out->portname, sizeof out->portname, entry_key);
    // Decided by the entry's port word, not by the port a placement made
    // of it: 65531 + 4 is no run-time port, 65535 + 1 still is one.
    if (run_time) {
        pthread_once(&g_dynamic_path_once, read_dynamic_path);
        SVC_DEBUG("Finding dynamic port for %s", entry_key);
        out->port = parse_gen_port_dynamic_entry(g_dynamic_path, entry_key);
    } else {
        out->port = reserved_range_port(out->port);
    }
    SVC_DEBUG("Found port number: %d for service: %s", out->port, entry_key);
}

}  // namespace orvex
