// World of the addressing suites: a simulated chassis (sysroot under
// tests/data/addr), the launch and resolution variables cleared, and a
// service handle so the property store is open on the test's thread.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "orvex_svcs.h"
#include "test_support.h"

namespace orvex_test {

class AddrEnv : public ::testing::Test {
protected:
    // Variables that steer launch mode and resolution; every test starts
    // without them.
    static constexpr const char *kCleared[] = {"ORVEX_DYNAMIC_LAUNCH",
                                               "DYNAMIC_TEST_LAUNCH",
                                               "ORVEX_SLOT_ACTIVE",
                                               "ORVEX_BAY_ACTIVE",
                                               "ORVEX_SLOT_STANDBY",
                                               "ORVEX_BAY_STANDBY",
                                               "ORVEX_FRU_LOCAL",
                                               "ORVEX_SLOT_LOCAL",
                                               "ORVEX_BAY_LOCAL",
                                               "ORVEX_CHASSIS_LOCAL",
                                               "ORVEX_CPLD_ROOT",
                                               "ORVEX_PEXA_FILE",
                                               "ORVEX_PROPDIR_GLOBAL",
                                               "ORVEX_CHASSIS_PATH",
                                               "ORVEX_TRACE_FILE",
                                               "ORVEX_CHASSIS_NUM",
                                               "ORVEX_IPADDR_RP_0",
                                               "ORVEX_IPADDR_RP_1",
                                               "ORVEX_BOARDIO_KESTREL_REG0",
                                               "ORVEX_BOARDIO_SYSPLAT_REG0"};

    // Enters the chassis `name` of tests/data/addr. With an empty store
    // directory nothing is active or standby.
    void enter(const std::string &name, bool empty_store = false) {
        for (const char *var : kCleared) set(var, nullptr);
        set("ORVEX_SYSROOT", data_path("addr/" + name).c_str());
        set("ORVEX_SRVCONF_PATH",
            (std::string(ORVEX_EXAMPLES_DIR) + "/single-chassis/usr/orvex/conf/global.service.conf")
                .c_str());
        if (empty_store) set("ORVEX_PROPDIR_GLOBAL", store_.path().c_str());
        pexa_sim_reload();
        orvex_svcs_handle_t *handle = nullptr;
        ASSERT_EQ(orvex_services_init(&handle, nullptr, 0), 0);
    }

    void set(const char *name, const char *value) { env_.set(name, value); }
    void set_pexa(const char *key, const char *value) { ASSERT_EQ(pexa_sim_set(key, value), 0); }
    void set_active_rp(const char *slot) {
        set("ORVEX_SLOT_ACTIVE", slot);
        set("ORVEX_BAY_ACTIVE", "0");
    }
    void set_standby_rp(const char *slot) {
        set("ORVEX_SLOT_STANDBY", slot);
        set("ORVEX_BAY_STANDBY", "0");
    }
    void set_local(const char *fru_enum, const char *slot) {
        set("ORVEX_FRU_LOCAL", fru_enum);
        set("ORVEX_SLOT_LOCAL", slot);
    }

    TempDir store_;
    EnvChanges env_;
};

// Dotted text of a network-order address (0 prints as 0.0.0.0).
inline std::string dotted(uint32_t net) {
    char buf[INET_ADDRSTRLEN];
    struct in_addr in {};
    in.s_addr = net;
    return inet_ntop(AF_INET, &in, buf, sizeof buf) ? buf : "?";
}

// The four bytes of an address as it lies in memory.
inline std::array<unsigned, 4> bytes_of(uint32_t net) {
    unsigned char raw[4];
    memcpy(raw, &net, sizeof raw);
    return {raw[0], raw[1], raw[2], raw[3]};
}
using Bytes = std::array<unsigned, 4>;

// Host-order value of a dotted text.
inline uint32_t host_of(const char *text) {
    struct in_addr in {};
    EXPECT_EQ(inet_pton(AF_INET, text, &in), 1) << text;
    return ntohl(in.s_addr);
}

inline std::string loc_text(const orvex_loc_t &loc) {
    return "fru " + std::to_string(loc.fru) + " slot " + std::to_string(loc.slotnum) + " bay " +
           std::to_string(loc.baynum) + " chassis " + std::to_string(loc.chassisnum) + " node " +
           std::to_string(loc.nodenum);
}

inline bool same_loc(const orvex_loc_t &a, const orvex_loc_t &b) {
    return a.fru == b.fru && a.slotnum == b.slotnum && a.baynum == b.baynum &&
           a.chassisnum == b.chassisnum && a.nodenum == b.nodenum;
}

}  // namespace orvex_test
