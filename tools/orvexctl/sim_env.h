// The process environment the library reads: the simulated chassis
// (--sim DIR / ORVEX_SYSROOT and DIR/env), trace quieting, the library's
// last error trace for error lines, and the guard that turns a library
// stop into one error line.
#pragma once

#include <string>

namespace orvexctl {

struct EnvOptions {
    std::string sim_dir;   // --sim; empty: ORVEX_SYSROOT as the user set it
    std::string as_loc;    // --as: pretend to run on this FRU (validated by the caller)
    bool dynamic = false;  // --dynamic: test-run (dynamic launch) view
    int verbosity = 0;     // -v: library traces on stderr; -vv: debug traces too
    std::string propdir_url;  // --propdir-url; empty: ORVEX_PROPDIR_URL as the user set it
};

// Sets up the environment before the first library call. Variables the
// user already set are kept; throws Failure for an unusable --sim DIR or
// env file.
void prepare_environment(const EnvOptions &options);

// Sets `name` unless the user already has; ${ORVEX_SYSROOT} in `value`
// is replaced by the sysroot.
void set_default_env(const std::string &name, const std::string &value);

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
