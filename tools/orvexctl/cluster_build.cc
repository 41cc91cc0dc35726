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

// Subnet (dotted, with prefix length) -> the unit interface that carries it.
using Networks = std::map<std::string, std::string>;

// "10.129.1.0/16" -> "10.129.0.0/16".
// The addresses are the tool's own or a checked record's: their prefix
// lengths are 0 to 32.
std::string network_of(const std::string &cidr) {
    const int bits = cidr_prefix_bits(cidr);
    const uint32_t mask = bits <= 0 ? 0 : ~uint32_t{0} << (kBitsPerAddress - bits);
    return host_addr_text(cidr_host_order(cidr) & mask) + cidr.substr(cidr.find('/'));
}

std::string addr_line(const char *verb, const HeldAddress &a) {
    return std::string("addr ") + verb + " " + a.cidr + " dev " + a.ifname;
}

const ClusterUnit &holder_unit(const ClusterState &state, const RoleHolding &role) {
    const ClusterUnit *unit = find_unit(state, role.holder);
    if (!unit)
        fail_not_found("the property store names " + location_text(role.holder) +
                       ", which is not a unit of this system");
    return *unit;
}

// Role addresses `unit` holds in `roles`.
std::vector<HeldAddress> role_addresses_of(const ClusterState &state, const ClusterUnit &unit,
                                           const std::vector<RoleHolding> &roles) {
    std::vector<HeldAddress> out;
    for (const RoleHolding &role : roles)
        if (&holder_unit(state, role) == &unit)
            out.insert(out.end(), role.addresses.begin(), role.addresses.end());
    return out;
}

// Every subnet that some unit's addresses lie in.
Networks cluster_networks(const ClusterState &state) {
    Networks out;
    for (const ClusterUnit &unit : state.units)
        for (const HeldAddress &a : unit.addresses) out.emplace(network_of(a.cidr), a.ifname);
    for (const RoleHolding &role : state.roles)
        for (const HeldAddress &a : role.addresses) out.emplace(network_of(a.cidr), a.ifname);
    return out;
}

// The subnets of one bridge are all on one link: a unit reaches those it
// holds no address in directly, without a gateway (and nothing else: no
// default route).
void add_route_lines(const ClusterState &state, const ClusterUnit &unit, const Networks &networks,
                     std::vector<std::string> &lines) {
    std::set<std::string> own;
    for (const HeldAddress &a : unit.addresses) own.insert(network_of(a.cidr));
    for (const HeldAddress &a : role_addresses_of(state, unit, state.roles))
        own.insert(network_of(a.cidr));
    for (const auto &[network, ifname] : networks)
        if (own.count(network) == 0)
            lines.push_back("route replace " + network + " dev " + ifname + " scope link");
}

// The fabric's side: its bridges and one link per unit and subnet, whose
// other end goes into the unit's namespace.
IpBatch fabric_batch(const ClusterState &state) {
    IpBatch batch{state.fabric_ns, {"link set lo up"}};
    for (const std::string &bridge : state.bridges) {
        batch.lines.push_back("link add " + bridge + " type bridge");
        batch.lines.push_back("link set " + bridge + " up");
    }
    for (const ClusterUnit &unit : state.units) {
        for (int subnet = 0; subnet < eobc_subnet_count(); ++subnet) {
            const std::string end = fabric_end_name(state.prefix, unit, subnet);
            batch.lines.push_back("link add " + end + " type veth peer name " +
                                  unit_interface(subnet) + " netns " + unit.ns);
            batch.lines.push_back("link set " + end + " master " +
                                  state.bridges[static_cast<size_t>(subnet)] + " up");
        }
    }
    return batch;
}

IpBatch unit_batch(const ClusterState &state, const ClusterUnit &unit, const Networks &networks) {
    IpBatch batch{unit.ns, {"link set lo up"}};
    for (int subnet = 0; subnet < eobc_subnet_count(); ++subnet)
        batch.lines.push_back("link set " + unit_interface(subnet) + " up");
    for (const HeldAddress &a : unit.addresses) batch.lines.push_back(addr_line("add", a));
    for (const HeldAddress &a : role_addresses_of(state, unit, state.roles))
        batch.lines.push_back(addr_line("add", a));
    add_route_lines(state, unit, networks, batch.lines);
    return batch;
}

bool holds(const std::vector<HeldAddress> &addresses, const HeldAddress &a) {
    for (const HeldAddress &b : addresses)
        if (b.cidr == a.cidr && b.ifname == a.ifname) return true;
    return false;
}

}  // namespace

std::set<std::string> cluster_namespaces(const std::string &prefix, const ClusterState *state) {
    std::set<std::string> out;
    if (state) {
        if (!state->fabric_ns.empty()) out.insert(state->fabric_ns);
        for (const ClusterUnit &u : state->units) out.insert(u.ns);
    }
    for (const std::string &ns : list_namespaces())
        if (is_cluster_namespace_name(prefix, ns)) out.insert(ns);
    std::set<std::string> existing;
    const std::vector<std::string> now = list_namespaces();
    for (const std::string &ns : out)
        if (std::find(now.begin(), now.end(), ns) != now.end()) existing.insert(ns);
    return existing;
}

uint32_t cidr_host_order(const std::string &cidr) {
    return parse_ipv4(cidr.substr(0, cidr.find('/')));
}

void build_fabric(const ClusterState &state) {
    add_namespace(state.fabric_ns);
    IpBatch namespaces{"", {}};
    for (const ClusterUnit &unit : state.units) namespaces.lines.push_back("netns add " + unit.ns);
    run_ip_batches({namespaces});
    run_ip_batches({fabric_batch(state)});
}

void wire_units(const ClusterState &state) {
    const Networks networks = cluster_networks(state);
    std::vector<IpBatch> units;
    for (const ClusterUnit &unit : state.units) units.push_back(unit_batch(state, unit, networks));
    run_ip_batches(units);
}

// Programs first (a namespace lives on while a process holds it), then
// units (their links go with them), then the fabric's bridges;
// again while any is left, since the last `ip` of an `up` that was killed
// may still be making one.
size_t delete_cluster_namespaces(const std::string &prefix, const ClusterState *state,
                                 size_t *stopped) {
    std::set<std::string> removed;
    *stopped = 0;
    for (int round = 0; round < kDownRounds; ++round) {
        if (round > 0) usleep(kDownRoundPauseUs);
        const std::set<std::string> namespaces = cluster_namespaces(prefix, state);
        if (namespaces.empty()) break;
        *stopped += stop_namespace_processes(namespaces);
        IpBatch batch{"", {}};
        for (const std::string &ns : namespaces)
            if (ns != fabric_namespace(prefix)) batch.lines.push_back("netns delete " + ns);
        if (namespaces.count(fabric_namespace(prefix)))
            batch.lines.push_back("netns delete " + fabric_namespace(prefix));
        run_ip_batches({batch}, true);
        removed.insert(namespaces.begin(), namespaces.end());
    }
    return removed.size();
}

// In three steps, each on all units at once: the moved addresses leave
// their old holders, then reach the new ones (so no address is held twice
// at any moment), then every unit forgets its neighbours and looks the
// addresses up again; a unit that gave up a role keeps reaching its subnet
// over the link.
void move_role_addresses(const ClusterState &state, const std::vector<RoleHolding> &before) {
    std::vector<IpBatch> leave, reach, relearn;
    const Networks networks = cluster_networks(state);
    // Every role address of the roles before and now. A unit gives up each
    // one it is not to hold now, and takes (replace: adds when missing) each
    // one it is: whatever a failover cut short left in the units, the moves
    // do not depend on the record of where the addresses were.
    std::vector<HeldAddress> any_role;
    for (const std::vector<RoleHolding> *roles : {&before, &state.roles})
        for (const RoleHolding &role : *roles)
            for (const HeldAddress &a : role.addresses)
                if (!holds(any_role, a)) any_role.push_back(a);
    for (const ClusterUnit &unit : state.units) {
        const std::vector<HeldAddress> has = role_addresses_of(state, unit, state.roles);
        IpBatch gone{unit.ns, {}}, come{unit.ns, {}}, learn{unit.ns, {}};
        for (const HeldAddress &a : any_role)
            if (!holds(has, a)) gone.lines.push_back(addr_line("del", a));
        for (const HeldAddress &a : has) come.lines.push_back(addr_line("replace", a));
        // The routes an address may have taken with it (a route that
        // stayed makes its line fail: the batch goes on past errors).
        if (!gone.lines.empty()) add_route_lines(state, unit, networks, learn.lines);
        for (int subnet = 0; subnet < eobc_subnet_count(); ++subnet)
            learn.lines.push_back("neigh flush dev " + unit_interface(subnet));
        // A del of an address the unit does not hold fails: those batches
        // go on past errors.
        if (!gone.lines.empty()) leave.push_back(gone);
        if (!come.lines.empty()) reach.push_back(come);
        relearn.push_back(learn);
    }
    run_ip_batches(leave, true);
    run_ip_batches(reach);
    run_ip_batches(relearn, true);
}

}  // namespace orvexctl
