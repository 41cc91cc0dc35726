// demo: a short tour of the other commands on the chosen chassis. Each
// step runs the tool again as its own process, as a user would type it.
#include <limits.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "orvexctl.h"

extern char **environ;

namespace orvexctl {
namespace {

constexpr const char *kSelf = "/proc/self/exe";

// The tool's own program file, resolved rather than spawned as
// /proc/self/exe: under valgrind that path names the valgrind tool, while
// readlink answers the program being run.
std::string self_path() {
    char buf[PATH_MAX];
    const ssize_t n = readlink(kSelf, buf, sizeof buf - 1);
    if (n <= 0) return kSelf;
    buf[n] = '\0';
    return buf;
}

struct Step {
    const char *say;
    std::vector<std::string> args;
};

const std::vector<Step> &steps() {
    static const std::vector<Step> kSteps = {
        {"Where does this process run?", {"where"}},
        {"Where are the active and standby units?", {"mastership"}},
        {"How are the slots numbered?", {"slots"}},
        {"What is the address of FP 1, and what does an address decode to?", {"addr", "F1"}},
        {"", {"locate", "10.0.2.1"}},
        {"Which address follows the active RP?", {"role-addr", "active", "rp"}},
        {"Which port does service hub use on FP 1 over RIPC?", {"sid", "hub", "ripc", "F1"}},
        {"Which services does CC 3 bay 1 have, and where?", {"services", "cc/3/1"}},
        {"Which service owns port 7010 on an FP?", {"service-name", "7010", "--fru", "fp"}},
        {"What are the names of a FRU type?", {"names", "fru", "cc"}},
        {"Is the services file sound?", {"check-services"}},
    };
    return kSteps;
}

// Runs one step; its exit status.
int run_step(const Step &step) {
    std::vector<std::string> args = {"orvexctl"};
    args.insert(args.end(), step.args.begin(), step.args.end());
    if (context().json) args.push_back("--json");
    std::string shown;
    for (size_t i = 0; i < args.size(); ++i) shown += (i ? " " : "") + args[i];
    if (*step.say) std::cout << "# " << step.say << '\n';
    std::cout << "$ " << shown << std::endl;
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const std::string self = self_path();
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return kExitNotFound;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return kExitNotFound;
    return WEXITSTATUS(status);
}

void run_demo() {
    const char *root = getenv("ORVEX_SYSROOT");
    std::cout << "# orvexctl tour of the simulated chassis " << (root ? root : "(none)") << "\n\n";
    int failed = 0;
    for (const Step &step : steps()) {
        if (run_step(step) != kExitOk) ++failed;
        std::cout << std::endl;
    }
    std::cout << "# More: orvexctl --help, orvexctl COMMAND --help, and the two-chassis system in\n"
                 "# examples/two-chassis (orvexctl --sim examples/two-chassis mastership).\n";
    if (failed) set_exit_status(kExitNotFound);
}

}  // namespace

void register_demo(CLI::App &app) {
    app.add_subcommand(
           "demo", "A short tour of the other commands (try: --sim examples/single-chassis demo)")
        ->callback(run_demo);
}

}  // namespace orvexctl
