// Namespace and link plumbing of `orvexctl cluster`: iproute2 run as an
// argv (never through a shell), and work done inside a named network
// namespace by a child process that joins it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvexctl {

// Runs `ip ARGS...`; throws Failure with ip's own message when it fails.
void run_ip(const std::vector<std::string> &args);
// The same, returning false instead of throwing (for removals that may
// find nothing to remove).
bool try_run_ip(const std::vector<std::string> &args);

// Names of the network namespaces that exist now.
std::vector<std::string> list_namespaces();
// True when `ip netns` can be used here (root and a working iproute2).
bool namespaces_available();

void add_namespace(const std::string &name);
void delete_namespace(const std::string &name);

// A bridge named `bridge` inside namespace `ns`, up.
void add_bridge(const std::string &ns, const std::string &bridge);
// A veth pair born in `fabric_ns`: `fabric_end` joins `bridge` there and
// `unit_end` moves into `unit_ns` with the name `unit_ifname`; both up.
void add_unit_link(const std::string &fabric_ns, const std::string &bridge,
                   const std::string &fabric_end, const std::string &unit_ns,
                   const std::string &unit_ifname);
// Loopback of a namespace up (a process there may talk to itself).
void bring_up_loopback(const std::string &ns);

// IPv4 address (dotted, with its prefix length) on an interface of `ns`.
void add_address(const std::string &ns, const std::string &ifname, const std::string &cidr);
bool delete_address(const std::string &ns, const std::string &ifname, const std::string &cidr);
// A route to `network` (dotted, with prefix length) straight out of
// `ifname` in `ns`: the network is on the same link, no gateway. Replaces
// a route to the same network.
void add_link_route(const std::string &ns, const std::string &ifname, const std::string &network);
// Forgets every neighbour entry of `ifname` in `ns`, so an address that
// moved is looked up again at once instead of after the entry ages out.
void flush_neighbours(const std::string &ns, const std::string &ifname);

// Runs `body` in a child process that has joined namespace `ns`; the
// child's exit status (the body's result), or -1 when it could not run.
int run_in_namespace(const std::string &ns, const std::function<int()> &body);

// Replaces the calling process by `argv` inside namespace `ns`, with
// `env` as the whole environment. Returns only on failure (errno set).
void exec_in_namespace(const std::string &ns, const std::vector<std::string> &argv,
                       const std::vector<std::string> &env);

// Tries a TCP connection to `host_order_addr`:`port` from inside the
// calling process's namespace within `timeout_ms`. True when the address
// answered: the connection was accepted or refused by the host holding it.
bool address_answers(uint32_t host_order_addr, uint16_t port, int timeout_ms);

}  // namespace orvexctl
