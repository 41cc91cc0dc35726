// The property stores of a cluster, one set per chassis. Each chassis of
// a real system keeps its in-chassis state (which of its own units is
// active) in a global store of its own, and holds the same system-wide
// properties (global-*) as every other chassis. A multi-chassis cluster
// therefore gives every chassis a copy of the system's global store, in
// <state dir>/chassis<N>/propdir; on a Redis server the stores of chassis
// N (its global store and the chassis store) live in database N of the
// server, in the layout of every store, so `redis-cli -n N` reads them. A
// single-chassis cluster uses the copy's own store and the URL as given.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "cluster_state.h"
#include "orvex_platform.h"
#include "sim_env.h"

namespace orvexctl {

struct ChassisStore {
    int chassis = -1;  // -1: the only chassis of a single-chassis system
    std::string dir;   // its global store on directories
    std::string url;   // its server, empty on directories
};

// The store of `chassis`. The cluster's sysroot must be in force
// (enter_cluster_environment): the single chassis's store is the system's.
ChassisStore chassis_store(const ClusterState &state, int chassis);
// What makes a process open `store` as its global store.
std::vector<EnvVar> store_environment(const ChassisStore &store);

// Makes the store of each of `chassis` from the system's stores.
void make_chassis_stores(const ClusterState &state, const std::vector<int16_t> &chassis);

// One chassis's global store, opened for the lifetime of the object.
// Every call reads or writes that chassis's copy, also on a server where
// each chassis has a database of its own.
class OpenStore {
public:
    explicit OpenStore(const ChassisStore &store);
    ~OpenStore();
    OpenStore(const OpenStore &) = delete;
    OpenStore &operator=(const OpenStore &) = delete;

    std::string get(const std::string &object, const std::string &property) const;
    void set(const std::string &object, const std::string &property,
             const std::string &value) const;
    int chassis() const { return chassis_; }

private:
    // The process's cache of server reads is keyed without the database:
    // emptied before each call, so no chassis reads another's values.
    void forget_other_databases() const;

    orvex_propdir_ctx_t ctx_ = 0;
    int chassis_;
    bool on_server_;
};

}  // namespace orvexctl
