// A simulated chassis for the location and slot suites, run the way a
// deployment runs: the attribute file of tests/data/chassis/<name>, and
// copies of its CPLD directory and property store in a fresh temporary
// directory (short, since CPLD paths have the platform's length limits).
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "orvex_platform.h"
#include "orvex_svcs.h"
#include "store_mirror.h"
#include "test_support.h"

namespace orvex_test {

class SimChassis {
public:
    explicit SimChassis(const std::string &name);
    SimChassis(const SimChassis &) = delete;
    SimChassis &operator=(const SimChassis &) = delete;

    const std::string &root() const { return tmp_.path(); }
    // CPLD root as ORVEX_CPLD_ROOT holds it (ends in a slash).
    std::string cpld_root() const { return tmp_.path() + "/cpld/"; }
    std::string store() const { return tmp_.path() + "/propdir"; }

    void set_env(const char *name, const char *value) {
        env_.set(name, value);
        mirror_env_changed(name);
    }
    void unset_env(const char *name) { set_env(name, nullptr); }
    // Overrides one attribute in this process.
    void set_attr(const char *key, const char *value) { pexa_sim_set(key, value); }
    // Writes a file below root().
    void write(const std::string &rel, const std::string &text) const {
        tmp_.write(rel, text);
        mirror_sync();
    }
    void write_cpld(const std::string &attr, const std::string &text) const {
        tmp_.write("cpld/" + attr, text);
    }
    void remove_cpld(const std::string &attr) const { std::filesystem::remove(cpld_root() + attr); }
    void write_mastership(const std::string &property, const std::string &object) const {
        tmp_.write("propdir/mastership/" + property, object);
        mirror_sync();
    }
    void remove_mastership(const std::string &property) const {
        std::filesystem::remove(store() + "/mastership/" + property);
        mirror_sync();
    }
    // A handle of this thread; its creation opens the thread's global
    // store context.
    orvex_svcs_handle_t *handle() { return open_thread_handle(); }

private:
    TempDir tmp_;
    EnvChanges env_;
};

// Variables of the launcher and of test runs that would steer the
// resolutions; every chassis starts without them.
inline constexpr const char *kSteeringEnv[] = {
    "ORVEX_FRU_LOCAL",   "ORVEX_SLOT_LOCAL",   "ORVEX_BAY_LOCAL",    "ORVEX_CHASSIS_LOCAL",
    "ORVEX_SLOT_ACTIVE", "ORVEX_BAY_ACTIVE",   "ORVEX_SLOT_STANDBY", "ORVEX_BAY_STANDBY",
    "SR_BAY_IS_GLOBAL",  "BOARD_SUBTYPE",      "BOARD_VTYPE",        "ORVEX_DYNAMIC_LAUNCH",
    "ORVEX_SYSROOT",     "ORVEX_CHASSIS_PATH", "ORVEX_CPLD_ROOT",    "SW_FRU_BASE",
};

inline SimChassis::SimChassis(const std::string &name) {
    namespace fs = std::filesystem;
    const fs::path source = data_path("chassis/" + name);
    for (const char *var : kSteeringEnv) unset_env(var);
    fs::create_directories(cpld_root());
    fs::create_directories(store());
    fs::copy(source / "cpld", cpld_root(), fs::copy_options::recursive);
    fs::copy(source / "propdir", store(), fs::copy_options::recursive);
    set_env("ORVEX_PEXA_FILE", (source / "pexa.conf").c_str());
    set_env("ORVEX_CPLD_ROOT", cpld_root().c_str());
    set_env("ORVEX_PROPDIR_GLOBAL", store().c_str());
    // Start-up maps a services file; the suites ask for no service.
    set_env("ORVEX_SRVCONF_PATH", data_path("chassis/global.service.conf").c_str());
    // Values of an earlier test in the same process do not carry over.
    pexa_sim_reload();
    mirror_root(root());
    mirror_sync();
}

}  // namespace orvex_test

// Found by argument-dependent lookup: orvex_loc_t lives in the global
// namespace.
inline bool operator==(const orvex_loc_t &a, const orvex_loc_t &b) {
    return a.fru == b.fru && a.slotnum == b.slotnum && a.baynum == b.baynum &&
           a.chassisnum == b.chassisnum && a.nodenum == b.nodenum;
}

inline void PrintTo(const orvex_loc_t &loc, std::ostream *os) { *os << orvex_test::describe(loc); }
