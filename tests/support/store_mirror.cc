/*
 * Copies a test's directory stores into a private redis-server, so one suite can run on either
 * backend. Roots collect in a process-wide Mirror; a sync starts a server if this process has
 * none, flushes it, loads each root with its subdirectories, then the global store, and last drops
 * the cache. Without the Redis setting, registering a root and syncing return at once.
 */
#include "store_mirror.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "orvex_platform.h"
#include "redis_server.h"

namespace orvex_test {
namespace {

constexpr const char *kBackendEnv = "ORVEX_TEST_PROPDIR";

struct Mirror {
    std::unique_ptr<RedisServer> server;
    // Process that started `server`. After a fork it differs from getpid(), which tells the child
    // that the inherited server is not its own.
    pid_t owner = 0;
    std::vector<std::string> roots;
};

Mirror &mirror() {
    static Mirror m;
    return m;
}

// The server lives as long as the thread that started it: the main
// thread, before main(), or the only thread of a forked test child, which
// gets a server of its own instead of sharing its parent's.
void start_server(Mirror &m) {
    if (m.owner == getpid()) return;
    (void)m.server.release();  // the parent's: stopped by the parent
    m.owner = getpid();
    m.server = std::make_unique<RedisServer>();
    if (m.server->running()) setenv("ORVEX_PROPDIR_URL", m.server->url().c_str(), 1);
}

// Runs during static initialisation, so a started server's URL is in the environment before
// main().
const bool g_started_early = [] {
    if (redis_backend_run()) start_server(mirror());
    return true;
}();

std::string global_dir() {
    char buf[PATH_MAX];
    return propdir_sim_global_store_dir(buf, sizeof buf) == 0 ? buf : "";
}

void load(const std::string &dir, const char *store) {
    const int rc = propdir_sim_load(dir.c_str(), store);
    if (rc) ADD_FAILURE() << "loading " << dir << " into the server: " << strerror(rc);
}

}  // namespace

bool redis_backend_run() {
    const char *backend = getenv(kBackendEnv);
    return backend && strcmp(backend, "redis") == 0;
}

void mirror_root(const std::string &root) {
    if (redis_backend_run()) mirror().roots.push_back(root);
}

void mirror_sync() {
    if (!redis_backend_run()) return;
    Mirror &m = mirror();
    start_server(m);
    if (!m.server->running()) {
        ADD_FAILURE() << "redis-server did not start";
        return;
    }
    // Directories removed since the last sync would otherwise live on as stores.
    m.server->cli("FLUSHDB");
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const std::string &root : m.roots) {
        if (!fs::is_directory(root, ec)) continue;
        load(root, root.c_str());
        // The iterator yields only entries below the root, hence the separate load of the root
        // itself.
        for (const auto &entry : fs::recursive_directory_iterator(root, ec))
            if (entry.is_directory(ec)) load(entry.path().string(), entry.path().c_str());
    }
    const std::string global = global_dir();
    if (fs::is_directory(global, ec)) load(global, nullptr);
    propdir_sim_drop_cache();
}

void mirror_env_changed(const char *name) {
    for (const char *moves : {"ORVEX_PROPDIR_GLOBAL", "ORVEX_SYSROOT", "ORVEX_CHASSIS_PATH"})
        if (strcmp(name, moves) == 0) return mirror_sync();
}

}  // namespace orvex_test
