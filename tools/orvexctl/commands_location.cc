// where, active, standby, mastership: the own location and the active and
// standby units, within the chassis and across chassis.
#include <string.h>

#include <array>
#include <string>

#include <CLI/CLI.hpp>

#include "args.h"
#include "commands.h"
#include "format.h"
#include "orvexctl.h"
#include "output.h"
#include "sim_env.h"

namespace orvexctl {
namespace {

// Both lengths size zeroed stack buffers that the library fills, so a text has to fit together
// with its terminating null.
constexpr size_t kBoardTextLen = 32;
constexpr size_t kChassisPropertyLen = 32;

// Any value other than ORVEX_ROLE_ACTIVE reads as "standby". The word serves as output text and
// also as the subcommand name in add_role_command, so changing it here renames a command.
std::string role_name(orvex_role_t role) {
    return role == ORVEX_ROLE_ACTIVE ? "active" : "standby";
}

// Resolution of one role; 0 or the library's error.
int resolve(orvex_fru_t fru, orvex_role_t role, bool global, orvex_loc_t &loc) {
    orvex_svcs_handle_t *handle = service_handle();
    // Drops the error text of earlier calls, so that whatever is read after this lookup belongs to
    // it. run_mastership resolves many roles in a row and depends on this.
    clear_library_error();
    return global ? orvex_resolve_global_role(handle, fru, role, &loc)
                  : orvex_resolve_role(handle, fru, role, &loc);
}

// The reader is passed as a function so that subtype and variant share one buffer and one rule: a
// nonzero return becomes an empty string and does not end the command.
std::string board_text(int (*read)(char *, size_t)) {
    char buf[kBoardTextLen] = {};
    return read(buf, sizeof buf) == 0 ? buf : "";
}

// The two questions fail differently: a chassis role that cannot be read stays in the output as
// null, while global_active_chassis is left out altogether. Readers of the JSON must expect that
// key to be missing.
void add_chassis_identity(Fields &fields, const orvex_loc_t &global) {
    char role[kChassisPropertyLen] = {};
    const int rc = orvex_location_get_chassis_property(&global, "chassis_role", role, sizeof role);
    fields.add("chassis_role", rc == 0 ? Json(role) : Json());
    int active = 0;
    if (orvex_is_location_on_global_active_chassis(&global, &active) == 0)
        fields.add("global_active_chassis", active != 0);
}

// A local FRU that cannot be resolved ends the command before anything is printed, since all
// fields are gathered first and emitted once at the end. The global keys exist on multi-chassis
// systems only.
void run_where() {
    orvex_svcs_handle_t *handle = service_handle();
    orvex_loc_t loc{};
    clear_library_error();
    int rc = orvex_resolve_local(handle, &loc);
    if (rc != 0) fail_errno("cannot resolve the local FRU", rc);
    Fields fields = location_fields(loc);
    int err = 0;
    fields.add("fru_name", orvex_fru_to_longstring(loc.fru, &err));
    if (multi_chassis()) {
        // A second location, kept apart from loc: this one supplies the chassis and node numbers
        // of the global scope, and the chassis identity is asked about it.
        orvex_loc_t node{};
        rc = orvex_resolve_node_location(handle, &node);
        if (rc != 0) fail_errno("cannot resolve the global location", rc);
        fields.add("global_location", location_text(node))
            .add("global_chassis", node.chassisnum)
            .add("cluster_node", node.nodenum);
        add_chassis_identity(fields, node);
    }
    fields.add("board_subtype", board_text(orvex_board_subtype_str))
        .add("board_variant", board_text(orvex_board_vtype_str));
    emit(fields);
}

void run_role(orvex_role_t role, const std::string &fru_text, bool global) {
    const orvex_fru_t fru = parse_fru(fru_text);
    // A chassis-scope answer labelled global would mislead.
    if (global && !multi_chassis())
        fail_usage(
            "--global applies to multi-chassis systems only: a single chassis has no "
            "global scope");
    orvex_loc_t loc{};
    const int rc = resolve(fru, role, global, loc);
    const std::string what = std::string("cannot resolve the ") + (global ? "global " : "") +
                             role_name(role) + " " + fru_upper_name(fru);
    // The two hardware checks run only after a failed resolution. They replace a bare error code
    // with the reason, and a chassis that does answer is never turned away by them. Other failures
    // keep the library's code.
    if (rc != 0 && fru == ORVEX_FRU_CC && !orvex_platform_has_redundant_cc())
        fail_not_found(what + ": this chassis has no redundant CCs");
    if (rc != 0 && fru == ORVEX_FRU_BP && orvex_chassis_max_bps_pf() == 0)
        fail_not_found(what + ": this chassis has no BP");
    if (rc != 0) fail_errno(what, rc);
    Fields fields;
    fields.add("role", role_name(role))
        .add("scope", global ? "global" : "chassis")
        .add("fru", fru_short_name(fru));
    const Fields where = location_fields(loc);
    emit(Fields(fields).add("unit", where));
}

// A failed cell is an object with "error" and "errno" in place of a location, so a JSON reader
// tells the two apart by the "error" key.
Json cell_json(int rc, const orvex_loc_t &loc) {
    if (rc == 0) return location_json(loc);
    return Json{{"error", strerror(rc)}, {"errno", rc}};
}

// The cells are pushed in the order of the keys: the scope loop is the outer one, chassis before
// global, and the role loop the inner one, active before standby. A row thus has 3 cells on a
// single chassis and 5 on a multi-chassis system. Change keys and loops together.
void run_mastership() {
    const bool global = multi_chassis();
    std::vector<std::string> keys = {"fru", "active", "standby"};
    if (global) keys.insert(keys.end(), {"global_active", "global_standby"});
    Table table(keys);
    for (orvex_fru_t fru : kFruTypes) {
        // Two parallel rows, one for JSON and one for the text table; each cell must be pushed to
        // both. Only the JSON row keeps the error of a failed lookup.
        std::vector<Json> values = {fru_short_name(fru)};
        std::vector<std::string> texts = {fru_upper_name(fru)};
        for (bool scope : {false, true}) {
            if (scope && !global) continue;
            for (orvex_role_t role : {ORVEX_ROLE_ACTIVE, ORVEX_ROLE_STANDBY}) {
                orvex_loc_t loc{};
                const int rc = resolve(fru, role, scope, loc);
                values.push_back(cell_json(rc, loc));
                texts.push_back(rc == 0 ? location_text(loc) : "-");
            }
        }
        table.row(values, texts);
    }
    // Emitted before the check below, so the table is still shown when the command then fails.
    emit(table);
    // Every platform has an active RP: without it the table's dashes are
    // a failure (a store that cannot be read, no mastership record), not
    // units that do not exist.
    orvex_loc_t rp{};
    const int rc = resolve(ORVEX_FRU_RP, ORVEX_ROLE_ACTIVE, false, rp);
    if (rc != 0) fail_errno("cannot resolve the active RP", rc);
}

void add_role_command(CLI::App &app, orvex_role_t role) {
    const std::string name = role_name(role);
    auto *cmd = app.add_subcommand(name, "Where the " + name + " unit of a FRU type is");
    // CLI11 keeps references to these variables and runs the callback after this function has
    // returned, hence static storage. One element per role keeps the two commands from sharing
    // values; the index requires the role values to be 0 and 1.
    static std::string fru[2];
    static bool global[2];
    cmd->add_option("FRU", fru[role], "FRU type: rp, fp, cc, fc or bp")->required();
    cmd->add_flag("--global", global[role], "across chassis (the system-wide " + name + ")");
    cmd->callback([role] { run_role(role, fru[role], global[role]); });
}

}  // namespace

void register_location_commands(CLI::App &app) {
    app.add_subcommand("where", "Where this process runs: FRU, slot, bay, chassis and node")
        ->callback(run_where);
    add_role_command(app, ORVEX_ROLE_ACTIVE);
    add_role_command(app, ORVEX_ROLE_STANDBY);
    app.add_subcommand("mastership",
                       "Active and standby units of every FRU type, in the chassis and globally")
        ->callback(run_mastership);
}

}  // namespace orvexctl
