// A process set up the way the service-directory suites need it: a services
// file (a fixture of tests/data/services or text written for the test), the
// attributes of tests/data/services/pexa.conf, a global property store, and
// none of the variables that would steer the location or the dynamic launch.
// Start-up maps the file on the first handle, once per process: a test uses
// one world.
#pragma once

#include <stddef.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvex_platform.h"
#include "orvex_svcs.h"
#include "test_support.h"

namespace orvex_test {

inline constexpr const char *kServicesSteeringEnv[] = {
    "ORVEX_SRVCONF_PATH",
    "SW_FRU_BASE",
    "ORVEX_SYSROOT",
    "ORVEX_DYNAMIC_LAUNCH",
    "ORVEX_SRVCONF_PORT_BASE",
    "ORVEX_SRVCONF_PORT_RANGE",
    "ORVEX_SRVCONF_PORT_DYNAMIC",
    "ORVEX_FRU_LOCAL",
    "ORVEX_SLOT_LOCAL",
    "ORVEX_BAY_LOCAL",
    "ORVEX_CHASSIS_LOCAL",
    "ORVEX_CHASSIS_PATH",
};

class ServicesWorld {
public:
    ServicesWorld() {
        for (const char *var : kServicesSteeringEnv) set_env(var, nullptr);
        set_env("ORVEX_PEXA_FILE", data_path("services/pexa.conf").c_str());
        set_env("ORVEX_PROPDIR_GLOBAL", tmp_.mkdir("propdir").c_str());
        set_env("ORVEX_CPLD_ROOT", (tmp_.mkdir("cpld") + "/").c_str());
        pexa_sim_reload();
    }
    ServicesWorld(const ServicesWorld &) = delete;
    ServicesWorld &operator=(const ServicesWorld &) = delete;

    const TempDir &tmp() const { return tmp_; }
    void set_env(const char *name, const char *value) { env_.set(name, value); }

    // The services file: a fixture of tests/data/services, or `text`.
    void use_fixture(const std::string &name) {
        set_env("ORVEX_SRVCONF_PATH", data_path("services/" + name).c_str());
    }
    std::string use_text(const std::string &text) {
        const std::string path = tmp_.write("global.service.conf", text);
        set_env("ORVEX_SRVCONF_PATH", path.c_str());
        return path;
    }
    // Dynamic launch with the host's reserved range and a dynamic port file.
    std::string dynamic_launch(const char *base, const char *range, const std::string &ports = "") {
        set_env("ORVEX_DYNAMIC_LAUNCH", "1");
        if (base) set_env("ORVEX_SRVCONF_PORT_BASE", base);
        if (range) set_env("ORVEX_SRVCONF_PORT_RANGE", range);
        const std::string path = tmp_.write("dynamic.ports", ports);
        set_env("ORVEX_SRVCONF_PORT_DYNAMIC", path.c_str());
        return path;
    }

    // A handle of the calling thread; the first one runs start-up.
    orvex_svcs_handle_t *handle() { return open_thread_handle(); }

private:
    TempDir tmp_;
    EnvChanges env_;
};

inline orvex_loc_t loc_of(orvex_fru_t fru, int slot, int bay) { return make_loc(fru, slot, bay); }

// A reverse lookup of a port number or an endpoint name on a FRU type, and
// what it answers: the entry key, or the error with the name left empty.
struct ServiceNameCase {
    orvex_fru_t fru;
    unsigned port;
    const char *portname;
    int err;
    const char *name;
};

template <size_t N>
void expect_service_names(const ServiceNameCase (&cases)[N]) {
    for (const ServiceNameCase &c : cases) {
        char name[64] = "";
        EXPECT_EQ(orvex_port_get_service_name(name, sizeof name, c.fru, c.port, c.portname), c.err)
            << c.fru << " " << c.port;
        EXPECT_STREQ(name, c.name) << c.fru << " " << c.port;
    }
}

// Byte offset of the line that begins with `line_start` in `text`.
inline uint64_t offset_of(const std::string &text, const std::string &line_start) {
    if (text.compare(0, line_start.size(), line_start) == 0) return 0;
    const size_t at = text.find("\n" + line_start);
    return at == std::string::npos ? ~uint64_t{0} : at + 1;
}

}  // namespace orvex_test
