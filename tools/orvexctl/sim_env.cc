#include "sim_env.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "orvex_platform.h"
#include "orvexctl.h"

namespace orvexctl {
namespace {

constexpr const char *kSysrootVar = "ORVEX_SYSROOT";
constexpr const char *kSysrootPlaceholder = "${ORVEX_SYSROOT}";
constexpr const char *kEnvFileName = "env";
constexpr const char *kServicesFile = "/usr/orvex/conf/global.service.conf";
// The library forms the services path in 256 bytes.
constexpr size_t kServicesPathMax = 255;
constexpr const char *kDevNull = "/dev/null";
// Room for one library trace message in the abort guard.
constexpr size_t kGuardMessageMax = 512;

// The library's traces as the tool last saw them. The fatal one is kept
// in a plain array: the abort guard reads it from a signal handler.
std::string g_last_error;
char g_last_fatal[kGuardMessageMax];

void on_trace(const char *, int level, const char *message, void *) {
    if (!message) return;
    if (level <= TRACE_LEVEL_ERROR) g_last_error = message;
    if (level == TRACE_LEVEL_FATAL) {
        strncpy(g_last_fatal, message, sizeof g_last_fatal - 1);
        g_last_fatal[sizeof g_last_fatal - 1] = '\0';
    }
}

void write_stderr(const char *text) {
    size_t left = strlen(text);
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// The library ends the process for conditions it cannot go on from (a
// fatal trace, a broken caller contract). The tool validates what it can
// first; what is left becomes one error line and status 1, not a raw
// abort. Only async-signal-safe calls here.
void on_abort(int) {
    write_stderr("orvexctl: the library stopped the process: ");
    write_stderr(g_last_fatal[0] ? g_last_fatal : "a contract check failed");
    write_stderr("\n");
    _exit(kExitNotFound);
}

void install_abort_guard() {
    struct sigaction action {};
    action.sa_handler = on_abort;
    sigemptyset(&action.sa_mask);
    sigaction(SIGABRT, &action, nullptr);
}

std::string expand_sysroot(const std::string &value) {
    const char *root = getenv(kSysrootVar);
    std::string out = value;
    const std::string placeholder = kSysrootPlaceholder;
    for (size_t at = out.find(placeholder); at != std::string::npos;
         at = out.find(placeholder, at)) {
        const std::string with = root ? root : "";
        out.replace(at, placeholder.size(), with);
        at += with.size();
    }
    return out;
}

bool valid_variable_name(const std::string &name) {
    if (name.empty() || isdigit(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// KEY=VALUE lines, '#' comments and blank lines; the value is the rest of
// the line, taken literally except for ${ORVEX_SYSROOT}.
void read_env_file(const std::string &path) {
    std::ifstream in(path);
    if (!in) return;  // a chassis without an env file needs no variables
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        const size_t eq = line.find('=');
        const std::string name = eq == std::string::npos ? "" : line.substr(0, eq);
        if (!valid_variable_name(name))
            throw Failure(kExitNotFound,
                          path + ":" + std::to_string(number) + ": expected NAME=VALUE");
        set_default_env(name, line.substr(eq + 1));
    }
}

std::string absolute_directory(const std::string &dir) {
    char resolved[PATH_MAX];
    if (!realpath(dir.c_str(), resolved))
        throw Failure(kExitNotFound, "--sim " + dir + ": " + strerror(errno));
    struct stat st {};
    if (stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode))
        throw Failure(kExitNotFound, "--sim " + dir + ": " + strerror(ENOTDIR));
    return resolved;
}

void quiet_library_output(int verbosity) {
    if (verbosity == 0) {
        set_default_env("ORVEX_TRACE_FILE", kDevNull);
        set_default_env("ORVEX_ERRMSG_FILE", kDevNull);
    }
    if (verbosity >= 2)
        trace_sim_set_level(TRACE_LEVEL_DEBUG);
    else if (!getenv("ORVEX_TRACE_LEVEL"))
        trace_sim_set_level(TRACE_LEVEL_ERROR);  // kept for the error lines
}

}  // namespace

void set_default_env(const std::string &name, const std::string &value) {
    if (getenv(name.c_str())) return;
    setenv(name.c_str(), expand_sysroot(value).c_str(), 1);
}

void prepare_environment(const EnvOptions &options) {
    install_abort_guard();
    trace_sim_set_capture(on_trace, nullptr);
    if (!options.sim_dir.empty())
        setenv(kSysrootVar, absolute_directory(options.sim_dir).c_str(), 1);
    if (const char *root = getenv(kSysrootVar); root && *root)
        read_env_file(std::string(root) + "/" + kEnvFileName);
    if (options.dynamic) setenv("ORVEX_DYNAMIC_LAUNCH", "1", 1);
    if (!options.propdir_url.empty()) setenv("ORVEX_PROPDIR_URL", options.propdir_url.c_str(), 1);
    quiet_library_output(options.verbosity);
}

std::string last_library_error() { return g_last_error; }

void clear_library_error() { g_last_error.clear(); }

std::string services_file_path() {
    if (const char *path = getenv("ORVEX_SRVCONF_PATH")) return path;
    if (const char *base = getenv("SW_FRU_BASE")) return std::string(base) + kServicesFile;
    char buf[PATH_MAX];
    if (platform_fixed_path(kServicesFile, buf, sizeof buf) != 0)
        throw Failure(kExitNotFound,
                      std::string("services file path: ") + strerror(ENAMETOOLONG));
    return buf;
}

void require_services_file() {
    const std::string path = services_file_path();
    auto refuse = [&](int err) {
        throw Failure(kExitNotFound, "services file " + path + ": " + strerror(err));
    };
    if (path.size() > kServicesPathMax) refuse(ENAMETOOLONG);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) refuse(errno);
    if (S_ISDIR(st.st_mode)) refuse(EISDIR);
    if (!S_ISREG(st.st_mode)) refuse(EINVAL);
    if (access(path.c_str(), R_OK) != 0) refuse(errno);
    if (st.st_size == 0)
        throw Failure(kExitNotFound, "services file " + path + " is empty: the library cannot map it");
}

}  // namespace orvexctl
