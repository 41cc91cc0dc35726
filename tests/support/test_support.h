// Helpers shared by the test suites: capture of traces and error
// messages, scoped environment changes, temporary directories and files.
#pragma once

#include <stdlib.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "orvex_platform.h"
#include "orvex_svcs.h"

namespace orvex_test {

struct TraceLine {
    std::string module;
    int level;
    std::string message;
};

struct ErrmsgLine {
    std::string facility;
    std::string name;
    int severity;
    std::string text;
};

// Installs the trace and error-message capture hooks for its lifetime and
// raises the trace threshold to debug.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    std::vector<TraceLine> traces() const;
    std::vector<ErrmsgLine> errmsgs() const;
    // Number of captured traces of `level` whose message equals `text`.
    int count_trace(int level, const std::string &text) const;
    // Same, for messages that contain `text`.
    int count_trace_containing(int level, const std::string &text) const;
    int count_errmsg(const std::string &name, const std::string &text) const;
    void clear();

private:
    static void on_trace(const char *module, int level, const char *msg, void *user);
    static void on_errmsg(const char *facility, const char *name, int severity, const char *text,
                          void *user);
    mutable std::mutex mu_;
    std::vector<TraceLine> traces_;
    std::vector<ErrmsgLine> errmsgs_;
};

// Sets (or, with nullptr, unsets) an environment variable; restores it.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name_;
    bool had_;
    std::string old_;
};

// A run of environment changes, undone together when it ends, the latest
// first, so a variable set twice gets back the value it had before both.
class EnvChanges {
public:
    EnvChanges() = default;
    ~EnvChanges() {
        while (!changes_.empty()) changes_.pop_back();
    }
    EnvChanges(const EnvChanges &) = delete;
    EnvChanges &operator=(const EnvChanges &) = delete;

    void set(const char *name, const char *value) {
        changes_.push_back(std::make_unique<ScopedEnv>(name, value));
    }

private:
    std::vector<std::unique_ptr<ScopedEnv>> changes_;
};

// A fresh directory under $TMPDIR, removed with its contents; by the test
// process at its exit when made by a child that ends without destructors.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    // Writes `content` to path()/rel, creating parent directories.
    std::string write(const std::string &rel, const std::string &content) const;
    std::string mkdir(const std::string &rel) const;

private:
    std::string path_;
    bool listed_ = false;  // made by a child, in the test process's list
};

// A location record from its five fields.
inline orvex_loc_t make_loc(orvex_fru_t fru, int slot, int bay = -1, int chassis = -1,
                            int node = 0) {
    return orvex_loc_t{fru, static_cast<int16_t>(slot), static_cast<int16_t>(bay),
                       static_cast<int16_t>(chassis), static_cast<uint16_t>(node)};
}

// A record as a failure message shows it.
inline std::string describe(const orvex_loc_t &loc) {
    return "{fru " + std::to_string(loc.fru) + ", slot " + std::to_string(loc.slotnum) + ", bay " +
           std::to_string(loc.baynum) + ", chassis " + std::to_string(loc.chassisnum) + ", node " +
           std::to_string(loc.nodenum) + "}";
}

// A service handle of the calling thread, or nullptr when none could be
// made; the process's first one runs start-up.
inline orvex_svcs_handle_t *open_thread_handle() {
    orvex_svcs_handle_t *h = nullptr;
    return orvex_services_init(&h, nullptr, 0) == 0 ? h : nullptr;
}

std::string read_file(const std::string &path);
std::string data_path(const std::string &rel);  // tests/data/rel

// Whether the test runs under the cross build's user-mode emulator, which
// forks a process whose other threads run emulated code unreliably: a
// child can deadlock inside the emulator.
inline bool under_emulator() { return getenv("ORVEX_TEST_EMULATED") != nullptr; }

}  // namespace orvex_test
