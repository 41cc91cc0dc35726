// cluster up|status|exec|failover|down: a simulated system run for real,
// one network namespace per unit, joined by bridges in a namespace of the
// cluster's own, each unit holding the addresses the library gives it.
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "args.h"
#include "cluster_build.h"
#include "cluster_failover.h"
#include "cluster_net.h"
#include "cluster_plan.h"
#include "cluster_state.h"
#include "cluster_stores.h"
#include "commands.h"
#include "format.h"
#include "orvex_platform.h"
#include "orvexctl.h"
#include "output.h"
#include "sim_env.h"

extern char **environ;

namespace orvexctl {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char *kDefaultPrefix = "ovx";
constexpr const char *kSysrootDir = "sysroot";
// Test hook: `up` stops itself (SIGSTOP) once the fabric is made and
// before any unit is wired, so a test can kill it provably half way.
constexpr const char *kUpHaltVar = "ORVEX_CLUSTER_TEST_HALT_UP";
// The same for `failover`: it stops after the addresses have moved and before the record is saved.
constexpr const char *kFailoverHaltVar = "ORVEX_CLUSTER_TEST_HALT_FAILOVER";
constexpr const char *kDirectoriesStore = "directories";
// The failover probe: one connection attempt at a time, until the bound.
constexpr int kProbeAttemptMs = 50;
// Counted from the start of the failover command, not from the first attempt; see probe_ms.
constexpr int kDefaultProbeBoundMs = 5000;
// Nothing needs to listen on this port, since a refused connection also shows that the address is
// reachable.
constexpr uint16_t kDefaultProbePort = 1;

// A steady clock, so setting the system time during a command cannot bend the result or the
// probe's bound.
double elapsed_ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// The label says the unit ("time ms").
std::string ms_text(double ms) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.1f", ms);
    return buf;
}

void require_namespaces() {
    if (!namespaces_available())
        fail_not_found("cluster commands need root and a working 'ip netns' (iproute2)");
}

// The prefix is checked before it becomes part of a path. The record may be of a half-made
// cluster: callers that need a whole one test `complete` themselves, as run_failover does.
ClusterState load_cluster(const std::string &prefix) {
    require_valid_prefix(prefix);
    ClusterState state;
    if (!load_state(prefix, state))
        fail_not_found("no cluster '" + prefix + "' (orvexctl cluster up SIM --prefix " + prefix +
                       ")");
    return state;
}

// The path goes into the record, so it is made absolute and free of links; a relative one would
// mean something else to a command run from another directory. canonical also fails when the path
// does not exist.
std::string absolute_sim_directory(const std::string &dir) {
    std::error_code ec;
    const fs::path path = fs::canonical(dir, ec);
    if (ec || !fs::is_directory(path, ec))
        fail_not_found("simulated system " + dir + ": " + strerror(ENOTDIR));
    if (!is_simulated_chassis(path.string()))
        fail_not_found("simulated system " + dir + ": " +
                       not_simulated_chassis_text("try examples/single-chassis"));
    return path.string();
}

// Stops here when the test hook asks for it; the test kills the process.
void halt_for_test(const char *hook) {
    // An empty variable counts as unset. SIGSTOP cannot be caught or ignored, so the process halts
    // exactly here and goes on from here if it is continued.
    const char *halt = getenv(hook);
    if (halt && *halt) raise(SIGSTOP);
}

// Makes the cluster in an order that lets `down` clean up after a stop at any step: directory and
// copy, first record, stores, plan, second record, and only then namespaces. The caller has filled
// in prefix, source, sysroot, URL and fabric namespace, and holds the lock.
void create_cluster(ClusterState &state) {
    std::error_code ec;
    fs::create_directories(state_dir(state.prefix), ec);
    if (ec) fail_not_found("cannot create " + state_dir(state.prefix) + ": " + ec.message());
    // Links are followed: the copy holds its own files, so no write of the
    // cluster can reach the system it was made from.
    fs::copy(state.source, state.sysroot, fs::copy_options::recursive, ec);
    if (ec) fail_not_found("cannot copy " + state.source + ": " + ec.message());
    // Recorded before anything is made, so `down` finds a half-made cluster.
    save_state(state);
    // From here on the library looks at the copy. It has to come before the stores are made,
    // because the store of a single chassis is that of the sysroot in force, and before units and
    // roles are worked out from it.
    enter_cluster_environment(state);
    make_chassis_stores(state, cluster_chassis_numbers());
    state.units = plan_units(state);
    state.roles = resolve_roles(state);
    for (int subnet = 0; subnet < eobc_subnet_count(); ++subnet)
        state.bridges.push_back(bridge_name(state.prefix, subnet));
    // Saved again before the first namespace is made, so the record names the units, roles and
    // bridges that the next steps create.
    save_state(state);
    build_fabric(state);
    halt_for_test(kUpHaltVar);
    wire_units(state);
    // Set only after the wiring, so a run that stops earlier leaves a record that run_failover
    // refuses.
    state.complete = true;
    save_state(state);
}

void run_up(const std::string &sim, const std::string &prefix, const std::string &url) {
    const Clock::time_point start = Clock::now();
    require_valid_prefix(prefix);
    require_namespaces();
    // Taken before the check for an existing cluster. Otherwise two runs could both find none and
    // build the same one.
    const ClusterLock turn;
    ClusterState state;
    // Namespaces without a record also count as an existing cluster. A damaged record makes
    // load_state throw, which ends the command here too; run_down copes with both cases.
    if (load_state(prefix, state) || !cluster_namespaces(prefix, nullptr).empty())
        fail_not_found("cluster '" + prefix + "' exists (orvexctl cluster down --prefix " + prefix +
                       ")");
    // Files of an `up` that stopped before it wrote its record.
    remove_state(prefix);
    state.prefix = prefix;
    state.source = absolute_sim_directory(sim);
    state.sysroot = state_dir(prefix) + "/" + kSysrootDir;
    state.propdir_url = url;
    state.fabric_ns = fabric_namespace(prefix);
    try {
        create_cluster(state);
    } catch (const Failure &f) {
        // Before the first namespace there is only the cluster's directory.
        if (cluster_namespaces(prefix, nullptr).empty()) {
            // Nothing but files was made, so they go and the user can simply try again. Once a
            // namespace exists everything is kept, and the error names the command that removes
            // it.
            remove_state(prefix);
            throw;
        }
        // A new Failure with the same code, so the exit status still tells what went wrong while
        // the text gains the hint.
        throw Failure(f.code(), std::string(f.what()) + " (orvexctl cluster down --prefix " +
                                    prefix + " removes what was made)");
    }
    // The namespace count is one more than the units because the bridges have a namespace of their
    // own: 4 units make 5.
    Fields fields;
    fields.add("cluster", prefix)
        .add("system", state.source)
        .add("units", state.units.size())
        .add("namespaces", state.units.size() + 1)
        .add("role_addresses", state.roles.size())
        .add("time_ms", elapsed_ms(start), ms_text(elapsed_ms(start)));
    emit(fields);
}

// Works with a good record, a damaged one or none, so it does not go through load_cluster and a
// cluster that does not exist is no error: it reports 0 namespaces removed if none carry the
// prefix.
void run_down(const std::string &prefix) {
    const Clock::time_point start = Clock::now();
    require_valid_prefix(prefix);
    require_namespaces();
    const ClusterLock turn;
    ClusterState state;
    bool recorded = false;
    try {
        recorded = load_state(prefix, state);
    } catch (const Failure &) {
        // A damaged record names nothing to trust: the cluster's
        // namespaces are found by their names, and the record goes too.
    }
    size_t stopped = 0;
    // A null state means that only the names can tell which namespaces belong to the cluster.
    const size_t removed = delete_cluster_namespaces(prefix, recorded ? &state : nullptr, &stopped);
    remove_state(prefix);
    // Counted afresh instead of trusting the number removed. The record is gone by now, but
    // another `down` can still find the rest by name.
    const size_t left = cluster_namespaces(prefix, nullptr).size();
    if (left != 0)
        fail_not_found(std::to_string(left) + " namespaces of cluster '" + prefix + "' remain");
    Fields fields;
    fields.add("cluster", prefix)
        .add("namespaces_removed", removed)
        .add("processes_stopped", stopped)
        .add("time_ms", elapsed_ms(start), ms_text(elapsed_ms(start)));
    emit(fields);
}

std::string addresses_text(const std::vector<HeldAddress> &addresses) {
    std::string out;
    for (const HeldAddress &a : addresses) out += (out.empty() ? "" : " ") + a.cidr;
    return out;
}

std::string role_text(const RoleHolding &role) {
    int err = 0;
    return std::string(orvex_role_to_string(role.role, &err)) + " " + fru_short_name(role.fru);
}

// The shape for output, with the keys "interface" and "address". The record on disk uses "ifname"
// and "cidr", so the two can change independently.
Json addresses_json(const std::vector<HeldAddress> &addresses) {
    Json out = Json::array();
    for (const HeldAddress &a : addresses)
        out.push_back({{"interface", a.ifname}, {"address", a.cidr}});
    return out;
}

// Takes no lock, so it answers while `up` or `failover` runs and then shows the record last saved.
// Only the record and the list of namespaces are consulted; the units themselves are not
// contacted.
void run_status(const std::string &prefix) {
    const ClusterState state = load_cluster(prefix);
    const std::vector<std::string> now = list_namespaces();
    Table units({"unit", "object", "namespace", "up", "addresses", "roles"});
    for (const ClusterUnit &unit : state.units) {
        std::string roles;
        Json roles_json = Json::array();
        std::vector<HeldAddress> role_addresses;
        for (const RoleHolding &role : state.roles) {
            // Compares addresses of elements, so `unit` has to be a reference into state.units; a
            // copy would match no role.
            if (find_unit(state, role.holder) != &unit) continue;
            roles += (roles.empty() ? "" : ", ") + role_text(role) + " " +
                     addresses_text(role.addresses);
            roles_json.push_back(
                {{"role", role_text(role)}, {"addresses", addresses_json(role.addresses)}});
        }
        // "Up" means that the namespace exists, not that anything runs in it.
        const bool up = std::find(now.begin(), now.end(), unit.ns) != now.end();
        const std::string object = unit_object_name(unit.loc);
        // One row is given twice, as JSON values and as text, both in the order of the column
        // heads above.
        units.row({unit.name, object, unit.ns, up, addresses_json(unit.addresses), roles_json},
                  {unit.name, object, unit.ns, up ? "yes" : "no", addresses_text(unit.addresses),
                   roles.empty() ? "-" : roles});
    }
    Fields head;
    head.add("cluster", state.prefix)
        .add("system", state.source)
        .add("sysroot", state.sysroot)
        .add("store", state.propdir_url.empty() ? kDirectoriesStore : state.propdir_url)
        .add("complete", state.complete);
    emit(head, "units", units);
}

// multi_chassis() answers for the environment in force, so enter_cluster_environment has to come
// first, as in run_exec. The result refers into `state` and must not outlive it.
const ClusterUnit &unit_named(const ClusterState &state, const std::string &text) {
    const orvex_loc_t loc = parse_explicit_location(text);
    if (multi_chassis() && loc.chassisnum < 0)
        fail_usage("unit '" + text + "' needs its chassis on this system (e.g. 2:F0)");
    const ClusterUnit *unit = find_unit(state, loc);
    if (!unit)
        fail_not_found("unit '" + text + "' is not a unit of cluster '" + state.prefix + "'");
    return *unit;
}

// The caller's environment without what the tool set for itself, with
// the unit's variables in force.
std::vector<std::string> exec_environment(const ClusterState &state, const ClusterUnit &unit) {
    // Names that will be set again are dropped from the inherited list before the unit's values
    // are added. With both left in, the program would find two entries of one name, and getenv
    // usually returns the first.
    const std::vector<EnvVar> vars = unit_environment(state, unit);
    std::set<std::string> replaced(quieting_variables().begin(), quieting_variables().end());
    for (const EnvVar &var : vars) replaced.insert(var.first);
    std::vector<std::string> out;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // The name is the text before the first '=', so "A=b=c" is compared as "A". An entry
        // without '=' is compared whole, since substr takes npos as the full length.
        if (replaced.count(text.substr(0, text.find('='))) == 0) out.push_back(text);
    }
    for (const EnvVar &var : vars) out.push_back(var.first + "=" + var.second);
    return out;
}

// Holds no ClusterLock, so a command that runs for long does not keep `failover` or `down`
// waiting.
void run_exec(const std::string &prefix, const std::string &unit_text,
              const std::vector<std::string> &command) {
    if (command.empty()) fail_usage("cluster exec needs a command (cluster exec UNIT -- CMD ...)");
    require_namespaces();
    const ClusterState state = load_cluster(prefix);
    enter_cluster_environment(state);
    const ClusterUnit &unit = unit_named(state, unit_text);
    // The command takes the place of this process, and output still in the buffer would be lost
    // with it.
    std::cout.flush();
    exec_in_namespace(unit.ns, command, exec_environment(state, unit));
    // Reached only when the command could not be started; errno still holds the reason.
    fail_errno("cannot run " + command[0] + " on " + unit.name, errno);
}

// Compares the same three fields as find_unit, so both agree on what one unit is.
bool same_unit(const orvex_loc_t &a, const orvex_loc_t &b) {
    return a.fru == b.fru && a.slotnum == b.slotnum && a.chassisnum == b.chassisnum;
}

// The role of `fru` that changed holder, the active one first; null when
// none did (a chassis that held no system-wide role).
const RoleHolding *moved_role(const std::vector<RoleHolding> &before,
                              const std::vector<RoleHolding> &after, orvex_fru_t fru) {
    // With R0 active and R1 standby before, and the two swapped after, both roles have moved and
    // the active one, now on R1, is returned. The pointer goes into `after`.
    for (orvex_role_t role : {ORVEX_ROLE_ACTIVE, ORVEX_ROLE_STANDBY})
        for (const RoleHolding &now : after) {
            // A holding without addresses is passed over, because run_failover takes the first
            // address of the result to probe.
            if (now.fru != fru || now.role != role || now.addresses.empty()) continue;
            for (const RoleHolding &was : before)
                if (was.fru == fru && was.role == role && !same_unit(was.holder, now.holder))
                    return &now;
        }
    return nullptr;
}

// A unit that holds neither end of the move, to watch from.
const ClusterUnit &observer(const ClusterState &state, orvex_fru_t fru,
                            const std::vector<RoleHolding> &before) {
    // Looks at the holders before and after the move, since the old active unit would be as poor a
    // witness as the new one.
    auto holds_a_role = [&](const ClusterUnit &unit) {
        for (const std::vector<RoleHolding> *roles : {&before, &state.roles})
            for (const RoleHolding &r : *roles)
                if (r.fru == fru && find_unit(state, r.holder) == &unit) return true;
        return false;
    };
    for (const ClusterUnit &unit : state.units)
        if (unit.loc.fru != fru && !holds_a_role(unit)) return unit;
    // Every unit may be of the type that moved or hold one of its roles; then the first one
    // watches. There is a first one: run_failover refuses an incomplete cluster, and state_from
    // refuses a complete record without units.
    return state.units.front();
}

// How long the moved role address took to answer from `watcher`, or a
// refusal when it did not within the bound.
double probe_ms(const ClusterUnit &watcher, const std::string &cidr, uint16_t port, int bound_ms,
                Clock::time_point start) {
    const uint32_t target = cidr_host_order(cidr);
    const int rc = run_in_namespace(watcher.ns, [&] {
        // The clock started with the command, so the handover uses up part of the bound: with 5000
        // ms allowed and 1200 ms already spent, 3800 ms are left for attempts. If the bound has
        // already passed, no attempt is made and the command fails.
        while (elapsed_ms(start) < bound_ms)
            if (address_answers(target, port, kProbeAttemptMs)) return 0;
        return static_cast<int>(kExitNotFound);
    });
    if (rc != 0)
        fail_not_found(cidr + " did not answer from " + watcher.name + " within " +
                       std::to_string(bound_ms) + " ms");
    return elapsed_ms(start);
}

// "2/rp/1/0" -> "2:R1:0", as every other location is shown.
std::string object_text(const std::string &object) {
    // Text that does not parse as an object is shown as it stands, so an odd value in the store
    // does not hide the rest of the result.
    orvex_loc_t loc{ORVEX_FRU_NONE, -1, -1, -1, 0};
    if (propdir_location_from_object(0, object.c_str(), &loc) != 0) return object;
    return location_text(loc);
}

void run_failover(const std::string &prefix, const std::string &fru_text,
                  const std::string &chassis_text, uint16_t port, int bound_ms) {
    // Started before the lock is waited for, so time spent behind another command counts towards
    // the answer time and the bound.
    const Clock::time_point start = Clock::now();
    // Arguments are checked before the lock is taken, so a typing error is reported at once and
    // does not wait for another command.
    if (bound_ms <= 0) fail_usage("--bound-ms must be a positive number of milliseconds");
    const orvex_fru_t fru = parse_fru(fru_text);
    const int chassis =
        chassis_text.empty()
            ? -1
            : static_cast<int>(parse_unsigned(chassis_text, "chassis number", INT16_MAX));
    require_failover_fru(fru);
    require_namespaces();
    // The record is read under the lock; one read earlier could name holders that another failover
    // has since replaced.
    const ClusterLock turn;
    ClusterState state = load_cluster(prefix);
    if (!state.complete)
        fail_not_found("cluster '" + prefix + "' was not made completely (cluster down, then up)");
    enter_cluster_environment(state);
    // A copy, because state.roles is overwritten below, while moving the addresses, finding the
    // moved role and choosing the observer all need the old holders.
    const std::vector<RoleHolding> before = state.roles;
    // The store changes first, since resolve_roles works out the new holders from it; then the
    // addresses follow from the old and the new list.
    const Handover handover = fail_over_in_store(state, fru, chassis);
    state.roles = resolve_roles(state);
    move_role_addresses(state, before);
    halt_for_test(kFailoverHaltVar);
    // Until this point the record on disk names the old holders, also when the addresses have
    // already moved.
    save_state(state);
    Fields fields;
    fields.add("fru", fru_short_name(fru));
    if (chassis >= 0) fields.add("chassis", chassis);
    fields.add("active_before", object_text(handover.before))
        .add("active_now", object_text(handover.after));
    const RoleHolding *moved = moved_role(before, state.roles, fru);
    // No moved role address is a valid outcome: the command succeeds without a probe, with null in
    // JSON and a note in the text.
    if (!moved) {
        fields.add("role_address", nullptr, "- (no role address moved)");
        emit(fields);
        return;
    }
    const ClusterUnit &watcher = observer(state, fru, before);
    const std::string address = moved->addresses.front().cidr;
    // The new holders are already saved, so a probe without an answer makes the command fail but
    // does not undo the failover.
    const double answered_ms = probe_ms(watcher, address, port, bound_ms, start);
    fields.add("role_address", address)
        .add("role", role_text(*moved))
        .add("held_by", location_text(moved->holder))
        .add("probed_from", watcher.name)
        .add("answered_ms", answered_ms, ms_text(answered_ms));
    emit(fields);
}

}  // namespace

void register_cluster(CLI::App &app) {
    auto *cluster = app.add_subcommand(
        "cluster", "A simulated system run for real: one network namespace per unit (needs root)");
    cluster->require_subcommand(1);
    // One variable serves all the subcommands, which works because exactly one of them runs per
    // call.
    static std::string prefix = kDefaultPrefix;
    auto add_prefix = [](CLI::App *cmd) {
        cmd->add_option("--prefix", prefix,
                        "name prefix of the cluster's namespaces and links (default ovx)");
    };

    auto *up = cluster->add_subcommand("up", "Make the cluster of a simulated system");
    static std::string sim, url;
    up->add_option("SIM", sim, "simulated system directory (examples/two-chassis)")->required();
    up->add_option("--propdir-url", url,
                   "property store server for every unit (ORVEX_PROPDIR_URL)");
    add_prefix(up);
    up->callback([] { run_up(sim, prefix, url); });

    auto *status = cluster->add_subcommand(
        "status", "Units, their addresses and who holds which role address");
    add_prefix(status);
    status->callback([] { run_status(prefix); });

    auto *exec =
        cluster->add_subcommand("exec", "Run a command as a unit (cluster exec UNIT -- CMD ...)");
    static std::string unit;
    // CMD is not marked as required, so an empty list reaches run_exec, which answers with its own
    // usage text.
    static std::vector<std::string> command;
    exec->add_option("UNIT", unit, "unit: R0, F1, 2:F0, or its object form (2/cc/0)")->required();
    exec->add_option("CMD", command, "command and its arguments, after --")->expected(-1);
    add_prefix(exec);
    exec->callback([] { run_exec(prefix, unit, command); });

    auto *failover = cluster->add_subcommand(
        "failover", "The standby of a FRU type becomes active; its role addresses move");
    static std::string fru, chassis;
    // Kept as text and parsed in the callback, so a bad port is refused by parse_port before
    // run_failover begins.
    static std::string port = std::to_string(kDefaultProbePort);
    static int bound_ms = kDefaultProbeBoundMs;
    failover->add_option("FRU", fru, "rp or fp")->required();
    failover->add_option("--chassis", chassis,
                         "fail over within this chassis (multi-chassis systems)");
    failover->add_option(
        "--port", port,
        "port probed on the new active's role address (default 1; a refusal counts as an answer)");
    failover->add_option("--bound-ms", bound_ms, "how long to wait for the answer (default 5000)");
    add_prefix(failover);
    failover->callback([] { run_failover(prefix, fru, chassis, parse_port(port), bound_ms); });

    auto *down = cluster->add_subcommand(
        "down", "Remove everything the cluster made (also after a failed up)");
    add_prefix(down);
    down->callback([] { run_down(prefix); });
}

}  // namespace orvexctl
