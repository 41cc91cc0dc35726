// addr, role-addr, locate: internal addresses of slots and roles on the
// control network, and an address decoded back to a location.
#include <arpa/inet.h>
#include <errno.h>

#include <string>

#include <CLI/CLI.hpp>

#include "args.h"
#include "commands.h"
#include "format.h"
#include "orvex_platform.h"
#include "orvexctl.h"
#include "output.h"
#include "sim_env.h"
#include "system_units.h"

namespace orvexctl {
namespace {

// Second octets of the address plan.
constexpr uint32_t kSlotSubnetSecondary = 1;
constexpr uint32_t kRoleSubnetPrimary = 2;
constexpr uint32_t kRoleSubnetSecondary = 3;
constexpr uint32_t kChassisSubnetBase = 128;
constexpr int kOctetShift = 16;
constexpr uint32_t kOctetMask = 0xff;
constexpr int kEobcSubnets = 2;

// Address functions resolve the active and standby units through the
// calling thread's store context, which creating a handle opens.
void open_store_context() { service_handle(); }

// The location a command names, the own one resolved for `local`.
orvex_loc_t resolved(const LocArg &arg) {
    if (!arg.local) return arg.loc;
    orvex_loc_t loc{};
    clear_library_error();
    const int rc = orvex_resolve_local(nullptr, &loc);
    if (rc != 0) fail_errno("cannot resolve the local FRU", rc);
    return loc;
}

// Whether a role address (network order) names a host: a FRU type without
// role hosts (the BP) gets host 0 of the subnet, the network's own address.
bool role_host_given(uint32_t net_order) {
    constexpr uint32_t kHostMask = 0xFF;
    return net_order != 0 && (ntohl(net_order) & kHostMask) != 0;
}

// For the own slot the library is asked with ORVEX_LOC_LOCAL, while the resolved loc serves the
// texts and the other lookups. The first address comes back in host order and the others in
// network order, hence the two text functions.
void run_addr(const std::string &text) {
    open_store_context();
    const LocArg arg = parse_location(text);
    const orvex_loc_t loc = resolved(arg);
    uint32_t host = 0;
    clear_library_error();
    const int rc = orvex_location_get_addr(arg.local ? ORVEX_LOC_LOCAL : &loc, &host);
    if (rc != 0) fail_errno("no address for " + location_text(loc), rc);
    Fields fields;
    fields.add("location", location_text(loc))
        .add("address", host_addr_text(host))
        .add("address_standby_reference", net_addr_text(orvex_get_slot_addr(0, loc, 0)));
    if (arg.local) fields.add("own_address", net_addr_text(orvex_get_slot_addr(1, loc, 1)));
    if (eobc_forms_safe())
        for (int subnet = 0; subnet < kEobcSubnets; ++subnet)
            fields.add("eobc_subnet_" + std::to_string(subnet),
                       net_addr_text(orvex_get_slot_addr_for_eobc_v2(subnet, &loc)));
    const uint32_t role = orvex_get_pri_roleaddr(loc.fru, loc.slotnum);
    // A unit without a role host shows null instead of the subnet's own address, and the command
    // still succeeds, unlike run_role_addr.
    fields.add("primary_role_address", role_host_given(role) ? Json(net_addr_text(role)) : Json());
    emit(fields);
}

// A FRU name (slot 0) or a location.
orvex_loc_t role_target(const std::string &text) {
    // The FRU name is tried first: "rp" becomes slot 0 with bay and chassis -1. Only text that
    // names no FRU type is parsed as a location, such as FC1.
    if (orvex_fru_valid(fru_by_name(text))) return orvex_loc_t{parse_fru(text), 0, -1, -1, 0};
    return parse_explicit_location(text);
}

// Turns the two choices into the library's 1-or-0 flags: "standby" with --secondary asks for
// primary 0 and active 0. The address is tested for a host part before any field is made, so a
// missing role address ends in an error without output.
void run_role_addr(const std::string &role_text, const std::string &target, bool secondary) {
    open_store_context();
    const orvex_role_t role = parse_role(role_text);
    const orvex_loc_t loc = role_target(target);
    const int primary = secondary ? 0 : 1;
    const int active = role == ORVEX_ROLE_ACTIVE ? 1 : 0;
    const uint32_t addr = orvex_get_role_addr(primary, loc, active);
    if (!role_host_given(addr)) fail_not_found("no role address for " + location_text(loc));
    Fields fields;
    int err = 0;
    fields.add("role", orvex_role_to_string(role, &err))
        .add("fru", fru_short_name(loc.fru))
        .add("subnet", secondary ? "secondary" : "primary")
        .add("address", net_addr_text(addr))
        .add("broadcast", net_addr_text(orvex_get_role_baddr(primary)));
    emit(fields);
}

std::string address_kind(uint32_t host) {
    const uint32_t second = (host >> kOctetShift) & kOctetMask;
    if (second >= kChassisSubnetBase) return "chassis slot";
    if (second == kRoleSubnetPrimary) return "role (primary subnet)";
    if (second == kRoleSubnetSecondary) return "role (secondary subnet)";
    return second == kSlotSubnetSecondary ? "slot (subnet 1)" : "slot (subnet 0)";
}

void run_locate(const std::string &text) {
    const uint32_t host = parse_ipv4(text);
    open_store_context();
    orvex_loc_t loc{};
    clear_library_error();
    const int rc = orvex_get_fru_location(host, &loc);
    // EINVAL gets a plain "not found" answer because it concerns the address typed; other codes
    // are reported as errors of the decoding.
    if (rc == EINVAL) fail_not_found(text + " is not an internal address of this platform");
    if (rc != 0) fail_errno("cannot decode " + text, rc);
    Fields fields;
    fields.add("address", text).add("kind", address_kind(host));
    // This check and the next come before emit, so an address that decodes to no unit of the
    // system prints no partial result.
    if (!orvex_fru_valid(loc.fru)) fail_not_found(text + " decodes to no FRU");
    // The address plan has room for more than the system has.
    require_valid_location(loc);
    emit(Fields(fields).add("unit", location_fields(loc)));
}

}  // namespace

// The option variables are static because CLI11 writes to them and runs the callbacks while
// parsing, after this function has returned. Without LOC the initial "local" stays in force, and
// without --secondary the primary subnet.
void register_address_commands(CLI::App &app) {
    auto *addr = app.add_subcommand("addr", "Internal address of a slot (seen from elsewhere)");
    static std::string loc = "local";
    addr->add_option("LOC", loc, "location (default: local)");
    addr->callback([] { run_addr(loc); });

    auto *role =
        app.add_subcommand("role-addr", "Address of the active or standby member of a FRU type");
    static std::string role_text, target;
    static bool secondary = false;
    role->add_option("ROLE", role_text, "active or standby")->required();
    role->add_option("TARGET", target, "FRU type, or a location for slot-based roles (CC 3, FC1)")
        ->required();
    role->add_flag("--secondary", secondary, "on the secondary role subnet");
    role->callback([] { run_role_addr(role_text, target, secondary); });

    auto *locate = app.add_subcommand("locate", "Decode an internal address to a location");
    static std::string address;
    locate->add_option("ADDR", address, "IPv4 address, e.g. 10.0.2.1")->required();
    locate->callback([] { run_locate(address); });
}

}  // namespace orvexctl
