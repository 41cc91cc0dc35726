// Places the test process (or a forked child) on one chassis of a
// multi-chassis fixture under tests/data/multichassis: the environment the
// launcher would set, pointing at that chassis's property store and the
// model's pexa file.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "orvex_svcs.h"
#include "store_mirror.h"
#include "test_support.h"

namespace mc_test {

inline std::string model_dir(const std::string &model) {
    return orvex_test::data_path("multichassis/" + model);
}

// A writable copy of a model, for tests that change a store.
class ModelCopy {
public:
    explicit ModelCopy(const std::string &model) {
        std::filesystem::copy(model_dir(model), dir_.path() + "/model",
                              std::filesystem::copy_options::recursive);
        orvex_test::mirror_root(path());
    }
    std::string path() const { return dir_.path() + "/model"; }
    std::string chassis(int n) const { return path() + "/chassis" + std::to_string(n); }
    // Replaces one property file (no final newline) of chassis n.
    void set(int n, const std::string &rel, const std::string &value) const {
        dir_.write("model/chassis" + std::to_string(n) + "/" + rel, value);
        orvex_test::mirror_sync();
    }
    void remove(int n, const std::string &rel) const {
        std::filesystem::remove_all(chassis(n) + "/" + rel);
        orvex_test::mirror_sync();
    }

private:
    orvex_test::TempDir dir_;
};

// A process on a platform that only an attribute text describes: the text
// as its pexa file, in an otherwise empty sysroot.
class GeometryPlatform {
public:
    explicit GeometryPlatform(const char *pexa_text) {
        env_.set("ORVEX_PEXA_FILE", dir_.write("pexa.conf", pexa_text).c_str());
        env_.set("ORVEX_SYSROOT", dir_.path().c_str());
    }

private:
    orvex_test::TempDir dir_;
    orvex_test::EnvChanges env_;
};

struct Placement {
    std::string model_path;  // directory with pexa.conf and chassis<N>/
    int chassis;
    const char *fru = "ORVEX_FRU_RP";
    int slot = 0;
};

// The environment of a process on `placement`; a scratch sysroot keeps
// the fixed paths away from the machine's own.
class PlacedProcess {
public:
    explicit PlacedProcess(const Placement &p) {
        const std::string store = p.model_path + "/chassis" + std::to_string(p.chassis);
        env_.set("ORVEX_SYSROOT", sysroot_.path().c_str());
        env_.set("ORVEX_PEXA_FILE", (p.model_path + "/pexa.conf").c_str());
        env_.set("ORVEX_SRVCONF_PATH",
                 orvex_test::data_path("multichassis/global.service.conf").c_str());
        env_.set("ORVEX_PROPDIR_GLOBAL", store.c_str());
        env_.set("ORVEX_CHASSIS_PATH", store.c_str());
        env_.set("ORVEX_CHASSIS_NUM", std::to_string(p.chassis).c_str());
        env_.set("ORVEX_CHASSIS_LOCAL", std::to_string(p.chassis).c_str());
        env_.set("ORVEX_FRU_LOCAL", p.fru);
        env_.set("ORVEX_SLOT_LOCAL", std::to_string(p.slot).c_str());
        for (const char *name :
             {"ORVEX_DYNAMIC_LAUNCH", "ORVEX_BAY_LOCAL", "ORVEX_SLOT_ACTIVE", "ORVEX_SLOT_STANDBY",
              "ORVEX_BAY_ACTIVE", "ORVEX_BAY_STANDBY", "BOOTFW_CLUSTER_NODE_ID",
              "ORVEX_DUAL_ZEP_REQUESTED", "ORVEX_FRU"}) {
            env_.set(name, nullptr);
        }
        // The attribute file is read once per process: load this model's.
        pexa_sim_reload();
        orvex_test::mirror_root(p.model_path);
        orvex_test::mirror_root(sysroot_.path());
        orvex_test::mirror_sync();
    }
    PlacedProcess(const std::string &model, int chassis)
        : PlacedProcess(Placement{model_dir(model), chassis}) {}
    PlacedProcess(const PlacedProcess &) = delete;
    PlacedProcess &operator=(const PlacedProcess &) = delete;

    // Opens the thread's store contexts, as a platform process does first.
    orvex_svcs_handle_t *open_handle() { return orvex_test::open_thread_handle(); }
    const std::string &sysroot() const { return sysroot_.path(); }
    void set(const char *name, const char *value) {
        env_.set(name, value);
        orvex_test::mirror_env_changed(name);
    }

private:
    orvex_test::TempDir sysroot_;
    orvex_test::EnvChanges env_;
};

// A fresh copy of the bundled two-chassis system, this process placed on
// its chassis 1 RP 0 with its store contexts open.
class TwoChassisTest : public ::testing::Test {
protected:
    TwoChassisTest() : process_(Placement{copy_.path(), 1}) {}
    void SetUp() override { ASSERT_NE(process_.open_handle(), nullptr); }
    ModelCopy copy_{"two-chassis"};
    PlacedProcess process_;
};

using orvex_test::make_loc;

inline std::string loc_text(const orvex_loc_t &loc) {
    return std::to_string(loc.chassisnum) + "/" + std::to_string(loc.fru) + "/" +
           std::to_string(loc.slotnum) + "/" + std::to_string(loc.baynum) + "/" +
           std::to_string(loc.nodenum);
}

}  // namespace mc_test
