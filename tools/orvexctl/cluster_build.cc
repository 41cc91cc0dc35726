#include "cluster_build.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "args.h"
#include "cluster_net.h"
#include "cluster_plan.h"
#include "format.h"
#include "orvexctl.h"

namespace orvexctl {
namespace {

// `down` looks again this often for namespaces still being made.
constexpr int kDownRounds = 10;
constexpr useconds_t kDownRoundPauseUs = 50000;
constexpr int kBitsPerAddress = 32;

const ClusterUnit &holder_unit(const ClusterState &state, const RoleHolding &role) {
    const ClusterUnit *unit = find_unit(state, role.holder);
    if (!unit)
        fail_not_found("the property store names " + location_text(role.holder) +
                       ", which is not a unit of this system");
    return *unit;
}

void place_role_addresses(const ClusterState &state, const RoleHolding &role) {
    const ClusterUnit &unit = holder_unit(state, role);
    for (const HeldAddress &a : role.addresses) add_address(unit.ns, a.ifname, a.cidr);
}

void build_unit(const ClusterState &state, const ClusterUnit &unit) {
    add_namespace(unit.ns);
    bring_up_loopback(unit.ns);
    for (int subnet = 0; subnet < eobc_subnet_count(); ++subnet)
        add_unit_link(state.fabric_ns, state.bridges[static_cast<size_t>(subnet)],
                      fabric_end_name(state.prefix, unit, subnet), unit.ns, unit_interface(subnet));
    for (const HeldAddress &a : unit.addresses) add_address(unit.ns, a.ifname, a.cidr);
}

// "10.129.1.0/16" -> "10.129.0.0/16".
std::string network_of(const std::string &cidr) {
    const size_t slash = cidr.find('/');
    const int bits = std::stoi(cidr.substr(slash + 1));
    const uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (kBitsPerAddress - bits);
    return host_addr_text(cidr_host_order(cidr) & mask) + cidr.substr(slash);
}

// Every subnet that some unit's addresses lie in, with the interface
// that carries it.
std::map<std::string, std::string> cluster_networks(const ClusterState &state) {
    std::map<std::string, std::string> out;
    for (const ClusterUnit &unit : state.units)
        for (const HeldAddress &a : unit.addresses) out.emplace(network_of(a.cidr), a.ifname);
    for (const RoleHolding &role : state.roles)
        for (const HeldAddress &a : role.addresses) out.emplace(network_of(a.cidr), a.ifname);
    return out;
}

// The chassis subnets of one bridge are all on one link: a unit reaches
// the subnets it holds no address in directly, without a gateway (and
// nothing else: no default route).
void add_unit_routes(const ClusterState &state, const ClusterUnit &unit,
                     const std::map<std::string, std::string> &networks) {
    std::set<std::string> own;
    for (const HeldAddress &a : unit.addresses) own.insert(network_of(a.cidr));
    for (const RoleHolding &role : state.roles)
        if (find_unit(state, role.holder) == &unit)
            for (const HeldAddress &a : role.addresses) own.insert(network_of(a.cidr));
    for (const auto &[network, ifname] : networks)
        if (own.count(network) == 0) add_link_route(unit.ns, ifname, network);
}

}  // namespace

std::set<std::string> cluster_namespaces(const std::string &prefix, const ClusterState *state) {
    std::set<std::string> out;
    if (state) {
        if (!state->fabric_ns.empty()) out.insert(state->fabric_ns);
        for (const ClusterUnit &u : state->units) out.insert(u.ns);
    }
    const std::string lead = prefix + "-";
    for (const std::string &ns : list_namespaces())
        if (ns.compare(0, lead.size(), lead) == 0) out.insert(ns);
    std::set<std::string> existing;
    const std::vector<std::string> now = list_namespaces();
    for (const std::string &ns : out)
        if (std::find(now.begin(), now.end(), ns) != now.end()) existing.insert(ns);
    return existing;
}

uint32_t cidr_host_order(const std::string &cidr) {
    return parse_ipv4(cidr.substr(0, cidr.find('/')));
}

void build_network(const ClusterState &state) {
    add_namespace(state.fabric_ns);
    bring_up_loopback(state.fabric_ns);
    for (const std::string &bridge : state.bridges) add_bridge(state.fabric_ns, bridge);
    for (const ClusterUnit &unit : state.units) build_unit(state, unit);
    for (const RoleHolding &role : state.roles) place_role_addresses(state, role);
    const std::map<std::string, std::string> networks = cluster_networks(state);
    for (const ClusterUnit &unit : state.units) add_unit_routes(state, unit, networks);
}

// Units first (their links go with them), then the fabric's bridges;
// again while any is left, since the last `ip` of an `up` that was killed
// may still be making one.
size_t delete_cluster_namespaces(const std::string &prefix, const ClusterState *state) {
    std::set<std::string> removed;
    for (int round = 0; round < kDownRounds; ++round) {
        if (round > 0) usleep(kDownRoundPauseUs);
        const std::set<std::string> namespaces = cluster_namespaces(prefix, state);
        if (namespaces.empty()) break;
        for (const std::string &ns : namespaces)
            if (ns != fabric_namespace(prefix)) delete_namespace(ns);
        delete_namespace(fabric_namespace(prefix));
        removed.insert(namespaces.begin(), namespaces.end());
    }
    return removed.size();
}

// All are taken away first, so no address is held twice at any moment; a
// unit that gave up a role keeps reaching its subnet over the link.
void move_role_addresses(const ClusterState &state, const std::vector<RoleHolding> &before) {
    std::set<const ClusterUnit *> gave_up;
    for (const RoleHolding &old : before) {
        const ClusterUnit *unit = find_unit(state, old.holder);
        if (!unit) continue;
        for (const HeldAddress &a : old.addresses) delete_address(unit->ns, a.ifname, a.cidr);
        gave_up.insert(unit);
    }
    for (const RoleHolding &now : state.roles) place_role_addresses(state, now);
    const std::map<std::string, std::string> networks = cluster_networks(state);
    for (const ClusterUnit *unit : gave_up) add_unit_routes(state, *unit, networks);
    for (const ClusterUnit &unit : state.units)
        for (int subnet = 0; subnet < eobc_subnet_count(); ++subnet)
            flush_neighbours(unit.ns, unit_interface(subnet));
}

}  // namespace orvexctl
