#include "sim_env.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <sstream>
#include <vector>

#include "directory/file_path.h"
#include "file_text.h"
#include "orvex_platform.h"
#include "orvexctl.h"

namespace orvexctl {
namespace {

constexpr const char *kSysrootVar = "ORVEX_SYSROOT";
constexpr const char *kSysrootPlaceholder = "${ORVEX_SYSROOT}";
constexpr const char *kEnvFileName = "env";
constexpr size_t kMaxEnvFileBytes = size_t{1} << 20;
constexpr const char *kPexaFileVar = "ORVEX_PEXA_FILE";
constexpr const char *kPexaFile = "/etc/orvex/pexa.conf";
constexpr const char *kSimHint = "try --sim examples/single-chassis";
// Commands that answer without a platform: text forms, a services file
// named on the command line, a dynamic port file given with --file.
constexpr const char *kPlatformFreeCommands[] = {"help",    "names", "check-services", "dynports",
                                                 "cluster",  // its own copy of a system
                                                 "store"};   // names its chassis or server
// The library forms the services path in 256 bytes.
constexpr size_t kServicesPathMax = 255;
constexpr const char *kDevNull = "/dev/null";
// Room for one library trace message in the abort guard.
constexpr size_t kGuardMessageMax = 512;

// The library's traces as the tool last saw them. Any thread may trace
// (the platform's notification thread does): the last error is kept under
// a lock. The fatal one is kept in a plain array: the abort guard reads it
// from a signal handler.
std::mutex g_last_error_mu;
std::string g_last_error;
char g_last_fatal[kGuardMessageMax];

void on_trace(const char *, int level, const char *message, void *) {
    if (!message) return;
    if (level <= TRACE_LEVEL_ERROR) {
        std::lock_guard<std::mutex> lock(g_last_error_mu);
        g_last_error = message;
    }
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

std::string expand_sysroot(const std::string &value, const std::string &root) {
    std::string out = value;
    const std::string placeholder = kSysrootPlaceholder;
    for (size_t at = out.find(placeholder); at != std::string::npos;
         at = out.find(placeholder, at)) {
        out.replace(at, placeholder.size(), root);
        at += root.size();
    }
    return out;
}

std::string expand_sysroot(const std::string &value) {
    const char *root = getenv(kSysrootVar);
    return expand_sysroot(value, root ? root : "");
}

bool valid_variable_name(const std::string &name) {
    if (name.empty() || isdigit(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// KEY=VALUE lines, '#' comments and blank lines; the value is the rest of
// the line, taken literally except for ${ORVEX_SYSROOT}.
std::vector<EnvVar> parse_env_file(const std::string &path, const std::string &root) {
    std::vector<EnvVar> out;
    std::string text;
    const int err = read_regular_file(path, kMaxEnvFileBytes, &text);
    if (err == ENOENT) return out;  // a chassis without an env file needs no variables
    if (err) throw Failure(kExitNotFound, path + ": " + file_error_text(err, kMaxEnvFileBytes));
    std::istringstream in(text);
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
        // An empty root leaves the placeholder for set_default_env, which
        // expands it with the sysroot in force then.
        const std::string value = line.substr(eq + 1);
        out.emplace_back(name, root.empty() ? value : expand_sysroot(value, root));
    }
    return out;
}

// Variables that a chassis's env file set (not the user's own): a command
// that moves to another chassis (store load SIM) takes them from there.
std::vector<std::string> g_from_env_file;

void read_env_file(const std::string &path) {
    for (const EnvVar &var : parse_env_file(path, ""))
        if (set_default_env(var.first, var.second)) g_from_env_file.push_back(var.first);
}

bool exists(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::string fixed_path(const char *path) {
    char buf[PATH_MAX];
    return platform_fixed_path(path, buf, sizeof buf) == 0 ? buf : path;
}

std::string attribute_file_path() {
    const char *path = getenv(kPexaFileVar);
    return path ? path : fixed_path(kPexaFile);
}

// "--sim DIR" or "SIM DIR": the directory as the user gave it.
std::string sim_text(const EnvOptions &options) {
    return options.sim_given_as + " " + options.sim_dir;
}

void require_simulated_chassis(const std::string &dir, const EnvOptions &options) {
    if (!is_simulated_chassis(dir))
        throw Failure(kExitNotFound,
                      sim_text(options) + ": " +
                          not_simulated_chassis_text(options.sim_given_as == "--sim"
                                                         ? kSimHint
                                                         : "one is examples/single-chassis"));
}

std::string absolute_directory(const EnvOptions &options) {
    char resolved[PATH_MAX];
    if (!realpath(options.sim_dir.c_str(), resolved))
        throw Failure(kExitNotFound, sim_text(options) + ": " + strerror(errno));
    struct stat st {};
    if (stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode))
        throw Failure(kExitNotFound, sim_text(options) + ": " + strerror(ENOTDIR));
    return resolved;
}

// The variables the tool set itself to quiet the library.
std::vector<std::string> g_quieting;

void quiet(const char *name) {
    if (getenv(name)) return;
    set_default_env(name, kDevNull);
    g_quieting.push_back(name);
}

void quiet_library_output(int verbosity) {
    if (verbosity == 0) {
        quiet("ORVEX_TRACE_FILE");
        quiet("ORVEX_ERRMSG_FILE");
    }
    if (verbosity >= 2)
        trace_sim_set_level(TRACE_LEVEL_DEBUG);
    else if (!getenv("ORVEX_TRACE_LEVEL"))
        trace_sim_set_level(TRACE_LEVEL_ERROR);  // kept for the error lines
}

}  // namespace

// A plain directory would only fail later with a missing services file.
bool is_simulated_chassis(const std::string &dir) {
    struct stat st {};
    return stat((dir + "/" + kEnvFileName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string not_simulated_chassis_text(const std::string &hint) {
    return std::string("not a simulated chassis (it has no ") + kEnvFileName + " file; " + hint +
           ")";
}

std::vector<EnvVar> sysroot_environment(const std::string &root) {
    std::vector<EnvVar> out = {{kSysrootVar, root}};
    for (EnvVar &var : parse_env_file(root + "/" + kEnvFileName, root)) out.push_back(var);
    return out;
}

std::vector<EnvVar> location_environment(const orvex_loc_t &loc) {
    int err = 0;
    std::vector<EnvVar> out = {
        {"ORVEX_FRU_LOCAL", orvex_fru_to_enumstring(loc.fru, &err)},
        {"ORVEX_SLOT_LOCAL", std::to_string(loc.slotnum)},
        {"ORVEX_BAY_LOCAL", std::to_string(loc.baynum < 0 ? 0 : loc.baynum)}};
    if (loc.chassisnum < 0) return out;
    // Global resolution takes the chassis from ORVEX_CHASSIS_NUM first.
    const std::string chassis = std::to_string(loc.chassisnum);
    out.emplace_back("ORVEX_CHASSIS_LOCAL", chassis);
    out.emplace_back("ORVEX_CHASSIS_NUM", chassis);
    return out;
}

bool set_default_env(const std::string &name, const std::string &value) {
    if (getenv(name.c_str())) return false;
    setenv(name.c_str(), expand_sysroot(value).c_str(), 1);
    return true;
}

void prepare_environment(const EnvOptions &options) {
    install_abort_guard();
    trace_sim_set_capture(on_trace, nullptr);
    if (!options.sim_dir.empty()) {
        // Another chassis than an earlier --sim: none of that one's
        // variables stay.
        for (const std::string &name : g_from_env_file) unsetenv(name.c_str());
        g_from_env_file.clear();
        const std::string dir = absolute_directory(options);
        require_simulated_chassis(dir, options);
        setenv(kSysrootVar, dir.c_str(), 1);
    }
    if (const char *root = getenv(kSysrootVar); root && *root)
        read_env_file(std::string(root) + "/" + kEnvFileName);
    if (options.dynamic) setenv("ORVEX_DYNAMIC_LAUNCH", "1", 1);
    if (!options.propdir_url.empty()) setenv("ORVEX_PROPDIR_URL", options.propdir_url.c_str(), 1);
    quiet_library_output(options.verbosity);
}

const std::vector<std::string> &quieting_variables() { return g_quieting; }

std::string dynamic_port_file() {
    const char *path = getenv("ORVEX_SRVCONF_PORT_DYNAMIC");
    if (!path || !*path) return "";
    // O_EXCL: never truncates a file that appeared meanwhile; a failure
    // leaves the file missing and the caller reports it.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) close(fd);
    return path;
}

void require_platform(const std::string &command) {
    for (const char *name : kPlatformFreeCommands)
        if (command == name) return;
    if (const char *root = getenv(kSysrootVar); root && *root) return;
    const std::string attributes = attribute_file_path(), services = services_file_path();
    if (exists(attributes) || exists(services)) return;
    throw Failure(kExitNotFound, "no platform here: no simulated chassis (--sim DIR or " +
                                     std::string(kSysrootVar) + ") and no platform files (" +
                                     attributes + ", " + services + "); " + kSimHint);
}

std::string last_library_error() {
    std::lock_guard<std::mutex> lock(g_last_error_mu);
    return g_last_error;
}

void clear_library_error() {
    std::lock_guard<std::mutex> lock(g_last_error_mu);
    g_last_error.clear();
}

// The library's own rule for where the services file is.
std::string services_file_path() {
    orvex::ServicesPath path;
    orvex::services_path_form(orvex::kServicesDefaultPath, &path);
    if (!path.fits)
        throw Failure(kExitNotFound, std::string("services file path: ") + strerror(ENAMETOOLONG));
    return path.text;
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
        throw Failure(kExitNotFound,
                      "services file " + path + " is empty: the library cannot load it");
}

}  // namespace orvexctl
