// help COMMAND, --version, the help footer and the "did you mean" of a
// mistyped command: what a newcomer reaches for first.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "orvexctl.h"

namespace orvexctl {
namespace {

// A typo this far from a command (edits) still gets a suggestion.
constexpr size_t kMaxSuggestionDistance = 2;

// Help is found by walking the tree of registered commands, so new ones are covered without a
// change here. `help` follows the words it is given down that tree and prints the help of the
// command it reaches. A word that leads nowhere is compared with the top-level names to offer the
// nearest one.
constexpr const char *kFooter =
    "Run 'orvexctl help COMMAND' (or 'orvexctl COMMAND --help') for one command, 'man orvexctl'\n"
    "for all of them. Try: orvexctl --sim examples/single-chassis demo\n"
    "\n"
    "Exit status: 0 success; 1 not found or refused (no such slot, service or address, no\n"
    "platform, a store that cannot be read, errors found by check-services); 2 a wrong command\n"
    "line.\n"
    "\n"
    "Environment: ORVEX_SYSROOT (what --sim sets), the variables of DIR/env and those the\n"
    "library reads: ORVEX_FRU_LOCAL, ORVEX_SLOT_LOCAL, ORVEX_BAY_LOCAL, ORVEX_CHASSIS_LOCAL,\n"
    "ORVEX_CHASSIS_NUM (what --as sets), ORVEX_CHASSIS_PATH, ORVEX_PEXA_FILE,\n"
    "ORVEX_PROPDIR_GLOBAL, ORVEX_SRVCONF_PATH, ORVEX_SRVCONF_PORT_DYNAMIC,\n"
    "ORVEX_SRVCONF_PORT_BASE, ORVEX_SRVCONF_PORT_RANGE, ORVEX_DYNAMIC_LAUNCH (what --dynamic\n"
    "sets), ORVEX_TRACE_LEVEL; ORVEX_TRACE_FILE and ORVEX_ERRMSG_FILE default to /dev/null\n"
    "(see -v). The README's environment table lists every variable.\n";

// The least number of inserted, deleted or replaced characters that turns `a` into `b`, with one
// row of the table kept instead of all: "slts" to "slots" is 1.
size_t edit_distance(const std::string &a, const std::string &b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            // Before the assignment row[j] is still the value from the line above, row[j - 1] is
            // already this line's, and `diagonal` is the one above and to the left, saved before
            // it was overwritten.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Where a path of names ("dynports record") leads: the command, or the
// deepest command found and the index of the first name it lacks.
struct Found {
    CLI::App *command;
    size_t missing;  // path.size() when the whole path was found
};

Found find_command(CLI::App &app, const std::vector<std::string> &path) {
    CLI::App *at = &app;
    for (size_t i = 0; i < path.size(); ++i) {
        CLI::App *next = nullptr;
        for (CLI::App *sub : at->get_subcommands({}))
            if (sub->get_name() == path[i]) next = sub;
        if (!next) return Found{at, i};
        at = next;
    }
    return Found{at, path.size()};
}

void run_help(CLI::App &app, const std::vector<std::string> &path) {
    const Found found = find_command(app, path);
    if (found.missing < path.size()) {
        // Name the word that is missing, with the command it is missing from.
        std::string parent;
        for (size_t i = 0; i < found.missing; ++i) parent += path[i] + " ";
        const std::string hint = suggest_command(*found.command, path[found.missing]);
        fail_usage("no command '" + parent + path[found.missing] + "'" +
                   (hint.empty() ? "" : "; did you mean '" + parent + hint + "'?"));
    }
    CLI::App *command = found.command;
    std::string usage_name = "orvexctl";
    for (const std::string &name : path) usage_name += " " + name;
    // The formatter directly: App::help() of the tool would describe the
    // selected subcommand, help itself.
    std::cout << command->get_formatter()->make_help(command, usage_name,
                                                     CLI::AppFormatMode::Normal);
}

}  // namespace

std::string suggest_command(CLI::App &app, const std::string &word) {
    std::string best;
    // Starts one past the limit, so a name 3 or more edits away is not taken.
    size_t best_distance = kMaxSuggestionDistance + 1;
    for (const CLI::App *sub : app.get_subcommands({})) {
        const std::string &name = sub->get_name();
        // A word that begins a name counts as distance 0: "mast" finds "mastership" although 6
        // letters are missing. An empty word begins every name, so it is kept out of this rule.
        const size_t distance =
            name.rfind(word, 0) == 0 && !word.empty() ? 0 : edit_distance(word, name);
        // Strictly less, so of equally near names the first one listed wins.
        if (distance < best_distance) {
            best = name;
            best_distance = distance;
        }
    }
    return best;
}

void register_help(CLI::App &app, const std::string &version) {
    app.set_version_flag("--version", "orvexctl " + version);
    app.footer(kFooter);
    auto *help =
        app.add_subcommand("help", "Help for the tool or for one command (help dynports record)");
    static std::vector<std::string> path;
    help->add_option("COMMAND", path, "command, and subcommand");
    // `app` is held by reference and must still exist when the command line is parsed.
    help->callback([&app] { run_help(app, path); });
}

}  // namespace orvexctl
