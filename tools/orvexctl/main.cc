// orvexctl: where a platform process runs, where the active and standby
// units are, slot numberings, internal addresses, the service directory
// and the text forms, over the public API of liborvex_svcs.
#include <ctype.h>
#include <errno.h>
#include <string.h>

#include <iostream>

#include <CLI/CLI.hpp>

#include "args.h"
#include "commands.h"
#include "orvexctl.h"
#include "sim_env.h"

namespace orvexctl {
namespace {

Context g_context;
int g_exit_status = kExitOk;

constexpr const char *kDescription =
    "orvexctl: asks liborvex_svcs where this process runs, where the active and standby units "
    "are, how slots are numbered, which addresses and service ports they have, and what the "
    "text forms mean.";

void add_global_options(CLI::App &app, EnvOptions &env) {
    // The last --sim wins, so an alias that names one chassis still takes
    // another on its command line.
    app.add_option("--sim", env.sim_dir,
                   "simulated chassis directory (sets ORVEX_SYSROOT, reads DIR/env)")
        ->type_name("DIR")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("--json", g_context.json, "print the result as JSON");
    app.add_option("--as", env.as_loc,
                   "run as a process on this FRU (sets ORVEX_FRU_LOCAL, ORVEX_SLOT_LOCAL, ...)")
        ->type_name("LOC");
    app.add_flag("--dynamic", env.dynamic,
                 "test-run view: dynamic launch (127.x addresses, reserved port range)");
    app.add_option("--propdir-url", env.propdir_url,
                   "property store on this Redis server (sets ORVEX_PROPDIR_URL)")
        ->type_name("URL");
    app.add_flag("-v,--verbose", env.verbosity,
                 "show the library's error traces (twice: debug traces too)");
}

// --as sets the variables local resolution reads first, after the
// chassis is known (the location is checked against its limits).
void apply_as(const std::string &text) {
    if (text.empty()) return;
    for (const EnvVar &var : location_environment(parse_explicit_location(text)))
        setenv(var.first.c_str(), var.second.c_str(), 1);
}

// "show, record": the commands of a group.
std::string command_names(CLI::App &group) {
    std::string names;
    for (const CLI::App *sub : group.get_subcommands({}))
        names += (names.empty() ? "" : ", ") + sub->get_name();
    return names;
}

// The parser's message, or for a word where a command belongs "unknown
// command 'slts'; did you mean 'slots'?" (with the group's name before
// both when the word follows one: "dynports shwo"), and for a group given
// no command the commands it has. Errors of options keep their message.
std::string parse_error_text(CLI::App &app, const CLI::ParseError &e) {
    CLI::App *at = &app;
    std::string group;
    while (!at->get_subcommands().empty()) {
        at = at->get_subcommands().front();
        group += at->get_name() + " ";
    }
    const bool missing_command = dynamic_cast<const CLI::RequiredError *>(&e) != nullptr ||
                                 dynamic_cast<const CLI::ExtrasError *>(&e) != nullptr;
    if (!missing_command || at->get_subcommands({}).empty()) return e.what();
    std::vector<std::string> words = at->remaining();
    if (words.empty()) words = app.remaining();
    if (words.empty() && !group.empty())
        return "'" + group.substr(0, group.size() - 1) + "' needs one of: " + command_names(*at);
    if (words.empty() || words.front().empty()) return e.what();
    if (words.front()[0] == '-') return "unknown option '" + words.front() + "'";
    const std::string hint = suggest_command(*at, words.front());
    return "unknown command '" + group + words.front() + "'" +
           (hint.empty() ? "" : "; did you mean '" + group + hint + "'?");
}

int run(int argc, char **argv) {
    CLI::App app{kDescription, "orvexctl"};
    // Zero or one, so an unknown command is reported as such rather than
    // as a missing one; a missing one is refused after parsing.
    app.require_subcommand(0, 1);
    app.fallthrough();
    EnvOptions env;
    add_global_options(app, env);
    register_location_commands(app);
    register_slot_commands(app);
    register_address_commands(app);
    register_service_commands(app);
    register_dynport_commands(app);
    register_name_commands(app);
    register_feature_commands(app);
    register_check_services(app);
    register_demo(app);
    register_store_commands(app);
    register_cluster(app);
    register_help(app, ORVEXCTL_VERSION);
    // Runs before the chosen command: the environment must be complete
    // before the library's first call.
    app.parse_complete_callback([&] {
        prepare_environment(env);
        for (const CLI::App *command : app.get_subcommands()) require_platform(command->get_name());
        apply_as(env.as_loc);
    });
    try {
        app.parse(argc, argv);
        if (app.get_subcommands().empty()) {
            std::cerr << "orvexctl: a command is required (see orvexctl --help)\n";
            return kExitUsage;
        }
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        std::cerr << "orvexctl: " << parse_error_text(app, e) << " (see orvexctl --help)\n";
        return kExitUsage;
    } catch (const Failure &f) {
        std::cout.flush();
        std::cerr << "orvexctl: " << printable(f.what()) << '\n';
        return f.code();
    }
    return g_exit_status;
}

}  // namespace

const Context &context() { return g_context; }
Context &mutable_context() { return g_context; }

void set_exit_status(int status) { g_exit_status = status; }
int exit_status() { return g_exit_status; }

void fail_usage(const std::string &message) { throw Failure(kExitUsage, message); }

void fail_not_found(const std::string &message) { throw Failure(kExitNotFound, message); }

std::string printable(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (iscntrl(static_cast<unsigned char>(c)))
            out += '?';
        else
            out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

void fail_errno(const std::string &what, int err) {
    std::string message = what + ": " + strerror(err);
    const std::string cause = printable(last_library_error());
    if (!cause.empty()) message += " [" + cause + "]";
    throw Failure(kExitNotFound, message);
}

}  // namespace orvexctl

int main(int argc, char **argv) {
    try {
        const int status = orvexctl::run(argc, argv);
        // A result that did not reach its reader is no success.
        if (!(std::cout << std::flush)) {
            std::cerr << "orvexctl: cannot write the output: " << strerror(errno) << '\n';
            return orvexctl::kExitNotFound;
        }
        return status;
    } catch (const std::exception &e) {
        std::cerr << "orvexctl: " << e.what() << '\n';
        return orvexctl::kExitNotFound;
    }
}
