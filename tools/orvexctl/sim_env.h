// The process environment the library reads: the simulated chassis
// (--sim DIR / ORVEX_SYSROOT and DIR/env), trace quieting, the library's
// last error trace for error lines, and the guard that turns a library
// stop into one error line.
#pragma once

#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "orvex_svcs.h"

namespace orvexctl {

struct EnvOptions {
    std::string sim_dir;                 // --sim; empty: ORVEX_SYSROOT as the user set it
    std::string sim_given_as = "--sim";  // how the user gave sim_dir, for messages
    std::string as_loc;       // --as: pretend to run on this FRU (validated by the caller)
    bool dynamic = false;     // --dynamic: test-run (dynamic launch) view
    int verbosity = 0;        // -v: library traces on stderr; -vv: debug traces too
    std::string propdir_url;  // --propdir-url; empty: ORVEX_PROPDIR_URL as the user set it
};

// Sets up the environment before the first library call. Variables the
// user already set are kept; throws Failure for an unusable --sim DIR or
// env file.
void prepare_environment(const EnvOptions &options);

using EnvVar = std::pair<std::string, std::string>;

// Sets variables for its lifetime and puts the previous values back.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::vector<EnvVar> &vars) {
        for (const EnvVar &var : vars) {
            const char *old = getenv(var.first.c_str());
            saved_.push_back({var.first, old ? old : "", old != nullptr});
            setenv(var.first.c_str(), var.second.c_str(), 1);
        }
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->was_set)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    struct Saved {
        std::string name, value;
        bool was_set;
    };
    std::vector<Saved> saved_;
};

// A simulated chassis is a directory holding an env file (regular).
bool is_simulated_chassis(const std::string &dir);
// Why a directory is refused as one, for the error line after its name;
// `hint` says what to try instead.
std::string not_simulated_chassis_text(const std::string &hint);

// ORVEX_SYSROOT=root and the variables of root/env with ${ORVEX_SYSROOT}
// expanded to root: the environment of a process of that simulated system.
std::vector<EnvVar> sysroot_environment(const std::string &root);

// The variables that make the library resolve the calling process as a
// process on `loc` (ORVEX_FRU_LOCAL, ORVEX_SLOT_LOCAL, ORVEX_BAY_LOCAL and,
// with a chassis, ORVEX_CHASSIS_LOCAL and ORVEX_CHASSIS_NUM).
std::vector<EnvVar> location_environment(const orvex_loc_t &loc);

// Sets `name` unless the user already has; ${ORVEX_SYSROOT} in `value`
// is replaced by the sysroot. Whether it was set.
bool set_default_env(const std::string &name, const std::string &value);

// Variables the tool set only to quiet the library's output (not the
// user's), for commands that start other programs.
const std::vector<std::string> &quieting_variables();

// Throws Failure when `command` needs a platform and there is none: no
// simulated chassis and neither the attribute file nor the services file
// on this machine. One clear line instead of an error per library call.
void require_platform(const std::string &command);

// The dynamic port file that ORVEX_SRVCONF_PORT_DYNAMIC names, created
// empty when it is missing and its directory exists: a chassis ships
// without one (records of a test run are not part of it). The path, or ""
// when the variable is unset.
std::string dynamic_port_file();

// Message of the library's last error-level trace since the last call of
// clear_library_error(), or "".
std::string last_library_error();
void clear_library_error();

// The services file that the library maps at start-up, as it forms the
// path.
std::string services_file_path();

// Throws Failure unless the services file can be mapped (exists, is a
// regular file, is not empty): the library would stop the process.
void require_services_file();

}  // namespace orvexctl
