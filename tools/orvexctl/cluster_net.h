// Namespace and link plumbing of `orvexctl cluster`: iproute2 run as an
// argv (never through a shell), and work done inside a named network
// namespace by a child process that joins it.
#pragma once

#include <cstdint>
#include <cstddef>
#include <functional>
#include <set>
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

// Ends every process that runs in one of `namespaces` (what `cluster
// exec` started, or an ip of an `up` that was killed): SIGTERM, then
// SIGKILL for those still there after a short grace. A namespace is only
// gone once no process holds it. The number of processes found.
size_t stop_namespace_processes(const std::set<std::string> &namespaces);

void add_namespace(const std::string &name);
void delete_namespace(const std::string &name);

// Commands of one `ip -batch` run inside namespace `ns` (empty: the
// caller's), in ip's own words: "addr add 10.0.1.0/16 dev eobc0".
struct IpBatch {
    std::string ns;
    std::vector<std::string> lines;
};
// Runs the batches side by side, a few at a time, each as one ip process
// that reads its lines; throws Failure naming the first that failed.
// With `keep_going`, ip goes on past a failed line (removals of what may
// be gone already) and only a failure to run counts.
void run_ip_batches(const std::vector<IpBatch> &batches, bool keep_going = false);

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
