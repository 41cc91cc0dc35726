// names: the text forms of FRU types, transports, roles and process types,
// from code to text and back.
#include <ctype.h>

#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "args.h"
#include "commands.h"
#include "orvexctl.h"
#include "output.h"

namespace orvexctl {
namespace {

// Translates FRU types, transports and roles between codes and text, and process type names into
// codes. For the first three, an empty argument lists the known codes in a loop, while a given one
// is read as a number or looked up as a name and shown as a single row. Both paths use the same
// row builder, so their columns agree. add_kind ties the handlers, which share one signature, to
// the subcommands.
constexpr orvex_fru_t kFruCodes = ORVEX_FRU_COUNT;
// Used as an exclusive bound, so the list of transports stops just before ORVEX_IPCT_NOT_FOUND.
constexpr orvex_ipct_t kIpctCodes = ORVEX_IPCT_NOT_FOUND;
// One past ORVEX_ROLE_NONE, so that this role is listed and accepted too; its row says whether the
// library counts it as valid.
constexpr orvex_role_t kRoleCodes = ORVEX_ROLE_NONE + 1;
constexpr uint64_t kMaxCode = UINT32_MAX;

// Only the first character decides: "3x" is sent to parse_unsigned and not to the name lookup. The
// cast is needed because isdigit is undefined for negative char values.
bool is_number(const std::string &text) {
    return !text.empty() && isdigit(static_cast<unsigned char>(text[0]));
}

std::string text_or_dash(const char *text) { return text && *text ? text : "-"; }

std::vector<Json> fru_row(orvex_fru_t fru) {
    int err = 0;
    return {fru,
            text_or_dash(orvex_fru_to_enumstring(fru, &err)),
            text_or_dash(orvex_fru_to_shortstring(fru, &err)),
            text_or_dash(orvex_fru_to_longstring(fru, &err)),
            text_or_dash(orvex_fru_to_abbrupperstring(fru, &err)),
            text_or_dash(orvex_fru_to_abbrccstring(fru, &err))};
}

void run_fru(const std::string &text) {
    Table table({"code", "enum", "short", "long", "upper", "cc_style"});
    if (text.empty()) {
        for (orvex_fru_t fru = 0; fru < kFruCodes; ++fru) table.row(fru_row(fru));
    } else {
        // The parse limit only keeps the code within 32 bits. Whether it is a FRU type is settled
        // by orvex_fru_valid below, which also has to catch names that fru_by_name does not know.
        const auto fru = is_number(text)
                             ? static_cast<orvex_fru_t>(parse_unsigned(text, "FRU code", kMaxCode))
                             : fru_by_name(text);
        if (!orvex_fru_valid(fru)) fail_not_found("'" + text + "' names no FRU type");
        table.row(fru_row(fru));
    }
    emit(table);
}

std::vector<Json> ipct_row(orvex_ipct_t ipct) {
    return {ipct, orvex_ipct_to_str(ipct), orvex_ipct_to_shortstring(ipct),
            orvex_ipct_is_oipc(ipct) != 0};
}

void run_transport(const std::string &text) {
    Table table({"code", "name", "short", "oipc"});
    if (text.empty()) {
        for (orvex_ipct_t ipct = 0; ipct < kIpctCodes; ++ipct) table.row(ipct_row(ipct));
    } else {
        int err = 0;
        const auto ipct =
            is_number(text)
                ? static_cast<orvex_ipct_t>(parse_unsigned(text, "transport code", kMaxCode))
                : orvex_string_to_ipct(text.c_str(), &err);
        if (!orvex_ipct_valid(ipct)) fail_not_found("'" + text + "' names no transport");
        table.row(ipct_row(ipct));
    }
    emit(table);
}

void run_role(const std::string &text) {
    Table table({"code", "name", "valid"});
    auto row = [&](orvex_role_t role) {
        int err = 0;
        const char *name = orvex_role_to_string(role, &err);
        table.row({role, name ? Json(name) : Json(), orvex_role_valid(role) != 0});
    };
    if (text.empty()) {
        for (orvex_role_t role = 0; role < kRoleCodes; ++role) row(role);
    } else {
        int err = 0;
        const auto role =
            is_number(text) ? static_cast<orvex_role_t>(parse_unsigned(text, "role code", kMaxCode))
                            : orvex_string_to_role(text.c_str(), &err);
        // For a name, err tells a failed lookup, because the returned role could itself be a
        // listed code. A numeric argument leaves err at 0, so only the range test applies to it.
        if (role >= kRoleCodes || (!is_number(text) && err != 0))
            fail_not_found("'" + text + "' names no role");
        row(role);
    }
    emit(table);
}

void run_process(const std::string &text) {
    int err = 0;
    const orvex_proct_t code = orvex_owner_string_to_proct(text.c_str(), &err);
    if (err != 0) fail_not_found("'" + text + "' names no process type (names are OPROC_...)");
    emit(Fields().add("name", text).add("code", code));
}

void add_kind(CLI::App &names, const char *kind, const char *help, void (*run)(const std::string &),
              bool required = false) {
    auto *cmd = names.add_subcommand(kind, help);
    // CLI11 writes to this string during parsing and the callback reads it afterwards, both after
    // add_kind has returned. The callback's copy of the shared pointer keeps it alive; a reference
    // to a local string would dangle.
    auto text = std::make_shared<std::string>();
    auto *opt = cmd->add_option("TEXT", *text, "a name, or a code (shows its names)");
    if (required) opt->required();
    cmd->callback([run, text] { run(*text); });
}

}  // namespace

void register_name_commands(CLI::App &app) {
    auto *names =
        app.add_subcommand("names", "Text forms of FRU types, transports, roles and process types");
    // Exactly one kind has to be named; plain "names" is a usage error.
    names->require_subcommand(1);
    add_kind(*names, "fru", "FRU type names: enum, short, long and abbreviations", run_fru);
    add_kind(*names, "transport", "IPC transport names", run_transport);
    add_kind(*names, "role", "Role names", run_role);
    add_kind(*names, "process", "Process type code of a name (OPROC_...)", run_process, true);
}

}  // namespace orvexctl
