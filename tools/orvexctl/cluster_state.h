// The record of a running cluster (`orvexctl cluster up`): what was made,
// so that status, exec, failover and down find it, also after an `up`
// that stopped half way. Kept as JSON in <state root>/<prefix>/.
#pragma once

#include <string>
#include <vector>

#include "orvex_svcs.h"

namespace orvexctl {

// An address a unit holds: on which of its interfaces, dotted with the
// prefix length.
struct HeldAddress {
    std::string ifname;
    std::string cidr;
};

// Bits of an IPv4 address.
constexpr int kBitsPerAddress = 32;

// The prefix length of "a.b.c.d/bits": 0 to kBitsPerAddress, or -1 for
// anything else (no slash, no digits, more than 32).
int cidr_prefix_bits(const std::string &cidr);

struct ClusterUnit {
    orvex_loc_t loc{ORVEX_FRU_NONE, -1, -1, -1, 0};
    std::string name;                    // location text, as status shows it
    std::string ns;                      // its network namespace
    std::vector<HeldAddress> addresses;  // slot addresses (role addresses apart)
};

// One role of the address plan and the unit that holds it now.
struct RoleHolding {
    orvex_fru_t fru = ORVEX_FRU_NONE;
    orvex_role_t role = ORVEX_ROLE_ACTIVE;
    orvex_loc_t holder{ORVEX_FRU_NONE, -1, -1, -1, 0};
    std::vector<HeldAddress> addresses;  // primary and secondary role address
};

struct ClusterState {
    std::string prefix;
    std::string source;       // the simulated system it was made from
    std::string sysroot;      // the cluster's own copy of it
    std::string propdir_url;  // property store server, empty for directories
    bool complete = false;    // false until `up` has made everything
    std::string fabric_ns;
    std::vector<std::string> bridges;
    std::vector<ClusterUnit> units;
    std::vector<RoleHolding> roles;
};

// Directory of all cluster records: ORVEX_CLUSTER_STATE_DIR, else
// /run/orvexctl-cluster.
std::string state_root();
// Directory of one cluster's record and files.
std::string state_dir(const std::string &prefix);

// Refuses (usage error) a prefix other than 1 to 6 lower-case letters or
// digits: every namespace and link name is built from it.
void require_valid_prefix(const std::string &prefix);

// Held by up, failover and down for their whole run, so that commands
// that change clusters take turns: two `up`s would build one cluster
// twice into one record, two failovers move the same role twice. It is a
// lock on the state root itself, which leaves no file behind; waits for
// the holder.
class ClusterLock {
public:
    ClusterLock();
    ~ClusterLock();
    ClusterLock(const ClusterLock &) = delete;
    ClusterLock &operator=(const ClusterLock &) = delete;

private:
    int fd_ = -1;
};

// Writes the record atomically (temp file and rename).
void save_state(const ClusterState &state);
// Reads the record; false when there is none. Throws Failure for a record
// that cannot be read back.
bool load_state(const std::string &prefix, ClusterState &state);
// Removes the cluster's directory and everything in it.
void remove_state(const std::string &prefix);

// The unit at `loc` (chassis compared only on multi-chassis records), or
// null.
const ClusterUnit *find_unit(const ClusterState &state, const orvex_loc_t &loc);

}  // namespace orvexctl
