#include "cluster_plan.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "args.h"
#include "cluster_stores.h"
#include "commands.h"
#include "format.h"
#include "orvexctl.h"
#include "system_units.h"

extern char **environ;

namespace orvexctl {
namespace {

constexpr const char *kPropdirUrlVar = "ORVEX_PROPDIR_URL";
// Variables that describe a system or a process of it: in a cluster the
// cluster's own system sets them (its env file, its stores, each unit's
// location), never the caller's environment. Tuning (the store's
// timeout), traces and the tool's own variables pass through.
constexpr const char *kSystemVariables[] = {"ORVEX_SYSROOT",
                                            "ORVEX_FRU_LOCAL",
                                            "ORVEX_SLOT_LOCAL",
                                            "ORVEX_BAY_LOCAL",
                                            "ORVEX_CHASSIS_LOCAL",
                                            "ORVEX_CHASSIS_NUM",
                                            "SR_BAY_IS_GLOBAL",
                                            "ORVEX_CPLD_ROOT",
                                            "BOARD_SUBTYPE",
                                            "BOARD_VTYPE",
                                            "ORVEX_SLOT_ACTIVE",
                                            "ORVEX_BAY_ACTIVE",
                                            "ORVEX_SLOT_STANDBY",
                                            "ORVEX_BAY_STANDBY",
                                            "ORVEX_DUAL_ZEP_REQUESTED",
                                            "BOOTFW_CLUSTER_NODE_ID",
                                            "ORVEX_CHASSIS_PATH",
                                            "ORVEX_FRU",
                                            "ORVEX_PEXA_FILE",
                                            "ORVEX_PROPDIR_GLOBAL",
                                            "ORVEX_PROPDIR_URL",
                                            "ORVEX_SRVCONF_PATH",
                                            "SW_FRU_BASE",
                                            "ORVEX_DYNAMIC_LAUNCH",
                                            "ORVEX_SRVCONF_PORT_BASE",
                                            "ORVEX_SRVCONF_PORT_RANGE",
                                            "ORVEX_SRVCONF_PORT_DYNAMIC",
                                            "DYNAMIC_TEST_LAUNCH"};
// ORVEX_IPADDR_<FRU>_<slot>: a slot's address instead of the plan's.
constexpr const char *kAddressOverridePrefix = "ORVEX_IPADDR_";
// The store of a process's own FRU type is found through this variable.
constexpr const char *kFruTypeVar = "ORVEX_FRU";
// Every subnet of the address plan is fixed by its first two octets.
constexpr const char *kSubnetPrefix = "/16";
constexpr uint32_t kSubnetMask = 0xffff0000u;  // host order, as kSubnetPrefix
constexpr size_t kMaxInterfaceName = 15;
constexpr int kDualEobcSubnets = 2;
// Roles that the property store names a holder for; FC and BP roles follow
// the RP's or have no address of their own.
constexpr orvex_fru_t kRoleFrus[] = {ORVEX_FRU_RP, ORVEX_FRU_FP, ORVEX_FRU_CC};
constexpr orvex_role_t kRoles[] = {ORVEX_ROLE_ACTIVE, ORVEX_ROLE_STANDBY};
constexpr int kPrimarySubnet = 1;
constexpr int kSecondarySubnet = 0;

// "rp0", "c2fp1": the unit's part of its namespace and link names.
std::string unit_code(const orvex_loc_t &loc) {
    std::string code = fru_short_name(loc.fru) + std::to_string(loc.slotnum);
    return loc.chassisnum < 0 ? code : "c" + std::to_string(loc.chassisnum) + code;
}

std::vector<EnvVar> system_environment(const ClusterState &state) {
    std::vector<EnvVar> vars = sysroot_environment(state.sysroot);
    if (!state.propdir_url.empty()) vars.emplace_back(kPropdirUrlVar, state.propdir_url);
    return vars;
}

// Adds `addr` (network order; 0 is no address) to `out` once.
void hold(std::vector<HeldAddress> &out, const std::string &ifname, uint32_t addr) {
    if (addr == 0) return;
    const HeldAddress held{ifname, net_addr_text(addr) + kSubnetPrefix};
    for (const HeldAddress &a : out)
        if (a.cidr == held.cidr) return;
    out.push_back(held);
}

// The unit's link an address goes on. With dual EOBC subnets each slot
// subnet has a bridge of its own: an address on the secondary slot subnet
// (the one whose broadcast the library gives for "not primary") is on the
// link to the second bridge, every other address on the first.
std::string link_of(uint32_t net_addr) {
    if (eobc_subnet_count() != kDualEobcSubnets) return unit_interface(0);
    const uint32_t secondary = ntohl(orvex_get_slot_baddr(0)) & kSubnetMask;
    return unit_interface((ntohl(net_addr) & kSubnetMask) == secondary ? 1 : 0);
}

// The slot addresses the library gives the calling process (run with the
// unit's environment in force): both references of the slot address, the
// one it uses for itself, and its EOBC forms, each on its subnet's link.
std::vector<HeldAddress> own_slot_addresses() {
    orvex_loc_t self{};
    const int rc = orvex_resolve_global_location(service_handle(), &self);
    if (rc != 0) fail_errno("cannot resolve a unit's own location", rc);
    std::vector<uint32_t> addresses = {orvex_get_slot_addr(1, self, 0),
                                       orvex_get_slot_addr(0, self, 0),
                                       orvex_get_slot_addr(1, self, 1)};
    if (eobc_forms_safe())
        for (int subnet = 0; subnet < kDualEobcSubnets; ++subnet)
            addresses.push_back(orvex_get_slot_addr_for_eobc_v2(subnet, &self));
    std::vector<HeldAddress> out;
    for (uint32_t addr : addresses) hold(out, link_of(addr), addr);
    return out;
}

int resolve_holder(orvex_fru_t fru, orvex_role_t role, orvex_loc_t &loc) {
    if (multi_chassis()) return orvex_resolve_global_role(service_handle(), fru, role, &loc);
    return orvex_resolve_role(service_handle(), fru, role, &loc);
}

}  // namespace

std::string fabric_namespace(const std::string &prefix) { return prefix + "-fabric"; }

bool is_cluster_namespace_name(const std::string &prefix, const std::string &ns) {
    if (ns == fabric_namespace(prefix)) return true;
    const std::string lead = prefix + "-";
    if (ns.compare(0, lead.size(), lead) != 0) return false;
    // What unit_code makes: [c<chassis>]<fru><slot>.
    size_t at = lead.size();
    auto digits = [&] {
        const size_t from = at;
        while (at < ns.size() && isdigit(static_cast<unsigned char>(ns[at]))) ++at;
        return at > from;
    };
    if (at < ns.size() && ns[at] == 'c' && at + 1 < ns.size() &&
        isdigit(static_cast<unsigned char>(ns[at + 1]))) {
        ++at;
        digits();
    }
    for (orvex_fru_t fru : kFruTypes) {
        const std::string name = fru_short_name(fru);
        if (ns.compare(at, name.size(), name) != 0) continue;
        at += name.size();
        return digits() && at == ns.size();
    }
    return false;
}

std::string bridge_name(const std::string &prefix, int subnet) {
    return prefix + "-eobc" + std::to_string(subnet);
}

std::string unit_interface(int subnet) { return "eobc" + std::to_string(subnet); }

std::string fabric_end_name(const std::string &prefix, const ClusterUnit &unit, int subnet) {
    return prefix + unit_code(unit.loc) + "e" + std::to_string(subnet);
}

std::string unit_object_name(const orvex_loc_t &loc) {
    const std::string unit =
        fru_short_name(static_cast<orvex_fru_t>(loc.fru)) + "/" + std::to_string(loc.slotnum);
    return loc.chassisnum < 0 ? unit : std::to_string(loc.chassisnum) + "/" + unit;
}

int eobc_subnet_count() { return orvex_platform_is_eobc_dual_subnets() ? kDualEobcSubnets : 1; }

namespace {

void clear_system_environment() {
    for (const char *name : kSystemVariables) unsetenv(name);
    std::vector<std::string> overrides;  // unsetenv changes environ: names first
    const size_t lead = strlen(kAddressOverridePrefix);
    for (char **entry = environ; *entry; ++entry)
        if (strncmp(*entry, kAddressOverridePrefix, lead) == 0)
            overrides.emplace_back(*entry, strcspn(*entry, "="));
    for (const std::string &name : overrides) unsetenv(name.c_str());
}

}  // namespace

void enter_cluster_environment(const ClusterState &state) {
    // The system's own stores, files and locations, not what the caller's
    // environment named.
    clear_system_environment();
    for (const EnvVar &var : system_environment(state))
        setenv(var.first.c_str(), var.second.c_str(), 1);
    // The tool looks from the first chassis: every chassis holds the same
    // system-wide roles.
    const std::vector<int16_t> chassis = cluster_chassis_numbers();
    if (chassis.empty() || chassis.front() < 0) return;
    for (const EnvVar &var : store_environment(chassis_store(state, chassis.front())))
        setenv(var.first.c_str(), var.second.c_str(), 1);
}

std::vector<EnvVar> unit_environment(const ClusterState &state, const ClusterUnit &unit) {
    std::vector<EnvVar> vars = system_environment(state);
    std::vector<EnvVar> own = store_environment(chassis_store(state, unit.loc.chassisnum));
    const std::vector<EnvVar> location = location_environment(unit.loc);
    own.insert(own.end(), location.begin(), location.end());
    own.emplace_back(kFruTypeVar, fru_short_name(static_cast<orvex_fru_t>(unit.loc.fru)));
    // The unit's own values replace those of the system's env file (which
    // describes one process of it), so each name appears once.
    for (const EnvVar &var : own) {
        auto same = [&](const EnvVar &v) { return v.first == var.first; };
        vars.erase(std::remove_if(vars.begin(), vars.end(), same), vars.end());
        vars.push_back(var);
    }
    return vars;
}

std::vector<int16_t> cluster_chassis_numbers() {
    if (!multi_chassis()) return {-1};
    std::vector<int16_t> out;
    for (int c : valid_chassis_numbers()) out.push_back(static_cast<int16_t>(c));
    return out;
}

std::vector<ClusterUnit> plan_units(const ClusterState &state) {
    std::vector<ClusterUnit> units;
    for (int16_t chassis : cluster_chassis_numbers()) {
        for (orvex_fru_t fru : kFruTypes) {
            for (int slot : relative_slots(fru)) {
                ClusterUnit unit;
                unit.loc = orvex_loc_t{fru, static_cast<int16_t>(slot), 0, chassis, 0};
                unit.name = location_text(orvex_loc_t{fru, unit.loc.slotnum, -1, chassis, 0});
                unit.ns = state.prefix + "-" + unit_code(unit.loc);
                for (int subnet = 0; subnet < eobc_subnet_count(); ++subnet)
                    if (fabric_end_name(state.prefix, unit, subnet).size() > kMaxInterfaceName)
                        fail_usage("prefix '" + state.prefix + "' is too long for the link of " +
                                   unit.name + " (interface names have at most 15 characters)");
                const ScopedEnvironment as_unit(unit_environment(state, unit));
                unit.addresses = own_slot_addresses();
                units.push_back(unit);
            }
        }
    }
    return units;
}

std::vector<RoleHolding> resolve_roles(const ClusterState &) {
    std::vector<RoleHolding> out;
    for (orvex_fru_t fru : kRoleFrus) {
        for (orvex_role_t role : kRoles) {
            RoleHolding holding;
            holding.fru = fru;
            holding.role = role;
            // A role the platform does not have (CC without redundant CCs,
            // CC on a multi-chassis system) does not resolve. Every
            // platform has an active RP: without it the store is wrong.
            const int rc = resolve_holder(fru, role, holding.holder);
            if (rc != 0 && fru == ORVEX_FRU_RP && role == ORVEX_ROLE_ACTIVE)
                fail_errno("cannot resolve the active RP of the system", rc);
            if (rc != 0 || holding.holder.fru != fru) continue;
            const int active = role == ORVEX_ROLE_ACTIVE ? 1 : 0;
            for (int primary : {kPrimarySubnet, kSecondarySubnet}) {
                const uint32_t addr = orvex_get_role_addr(primary, holding.holder, active);
                hold(holding.addresses, link_of(addr), addr);
            }
            out.push_back(holding);
        }
    }
    return out;
}

}  // namespace orvexctl
