/*
 * Works out which directory and server URL hold the property store of a chassis, creates those
 * stores, and opens them for reading and writing. chassis_store derives the description and
 * store_environment turns it into variables, which make_chassis_stores and OpenStore put in force
 * around their library calls. The process environment and the library's cache of server reads are
 * shared by all stores, so the order of switching, dropping the cache and calling the library
 * matters.
 */
#include "cluster_stores.h"

#include <filesystem>

#include "commands.h"
#include "orvexctl.h"

namespace orvexctl {
namespace {

namespace fs = std::filesystem;

constexpr const char *kGlobalStoreVar = "ORVEX_PROPDIR_GLOBAL";
constexpr const char *kPropdirUrlVar = "ORVEX_PROPDIR_URL";
constexpr const char *kChassisPathVar = "ORVEX_CHASSIS_PATH";
constexpr const char *kChassisDirPrefix = "/chassis";
constexpr const char *kStoreDirName = "/propdir";
// Room for one property value, as the library reads mastership objects.
constexpr size_t kValueSize = 64;
constexpr size_t kUrlSize = 512;

std::string chassis_url(const std::string &url, int chassis) {
    char buf[kUrlSize];
    const int rc = propdir_sim_url_with_db(url.c_str(), chassis, buf, sizeof buf);
    if (rc != 0) fail_errno("property store server " + url, rc);
    return buf;
}

// The system's global store and, when the system names one, its chassis
// store, into the store of the backend in force.
void load_system_stores(const std::string &global_dir) {
    int rc = propdir_sim_load(global_dir.c_str(), nullptr);
    if (rc != 0) fail_errno("cannot load the global property store " + global_dir, rc);
    // The chassis store is optional: without the variable only the global store is loaded.
    const char *chassis = getenv(kChassisPathVar);
    if (chassis && (rc = propdir_sim_load(chassis, chassis)) != 0)
        fail_errno(std::string("cannot load the chassis store ") + chassis, rc);
}

}  // namespace

// Only computes names and creates nothing. With the default state root, prefix "ab" and chassis 2
// give /run/orvexctl-cluster/ab/chassis2/propdir. An empty URL stays empty, which the other
// functions here take to mean a store on directories.
ChassisStore chassis_store(const ClusterState &state, int chassis) {
    ChassisStore store;
    store.chassis = chassis;
    if (chassis < 0) {
        store.dir = system_store_path();
        store.url = state.propdir_url;
        return store;
    }
    store.dir = state_dir(state.prefix) + kChassisDirPrefix + std::to_string(chassis) +
                kStoreDirName;
    if (!state.propdir_url.empty()) store.url = chassis_url(state.propdir_url, chassis);
    return store;
}

// unit_environment lets these replace system variables of the same name, which is how a chassis's
// own URL wins over the system's.
std::vector<EnvVar> store_environment(const ChassisStore &store) {
    std::vector<EnvVar> vars = {{kGlobalStoreVar, store.dir}};
    if (!store.url.empty()) vars.emplace_back(kPropdirUrlVar, store.url);
    return vars;
}

void make_chassis_stores(const ClusterState &state, const std::vector<int16_t> &chassis) {
    const std::string system_store = system_store_path();
    for (int16_t c : chassis) {
        const ChassisStore store = chassis_store(state, c);
        // Chassis -1 uses the system's store itself, so a copy would have the same source and
        // target.
        if (c >= 0) {
            std::error_code ec;
            // Only the parent is created, since the recursive copy makes the last directory
            // itself. A file already present in the target makes the copy fail, because no
            // overwrite option is given.
            fs::create_directories(fs::path(store.dir).parent_path(), ec);
            // Skipped after a failed create_directories, as the copy would reset `ec` and hide the
            // first error.
            if (!ec) fs::copy(system_store, store.dir, fs::copy_options::recursive, ec);
            if (ec) fail_not_found("cannot copy " + system_store + ": " + ec.message());
        }
        if (store.url.empty()) continue;
        // In force for this pass of the loop only, so that each load goes to the database of its
        // own chassis. The source is the directory copy made just above.
        const ScopedEnvironment on_chassis(store_environment(store));
        load_system_stores(store.dir);
    }
}

OpenStore::OpenStore(const ChassisStore &store)
    : chassis_(store.chassis), on_server_(!store.url.empty()) {
    // Needed only while the context is opened; get and set then work through ctx_. The cache is
    // dropped before opening, so that values read from another chassis's database are not reused.
    const ScopedEnvironment on_chassis(store_environment(store));
    forget_other_databases();
    const int rc = propdir_initialize(nullptr, &ctx_);
    if (rc != 0) fail_errno("cannot open the property store of " + store.dir, rc);
}

OpenStore::~OpenStore() { propdir_terminate(ctx_); }

void OpenStore::forget_other_databases() const {
    // Stores on directories have no server reads to forget. The method can be const because the
    // cache belongs to the process, not to this object.
    if (on_server_) propdir_sim_drop_cache();
}

std::string OpenStore::get(const std::string &object, const std::string &property) const {
    forget_other_databases();
    char buf[kValueSize] = {};
    const int rc =
        propdir_property_get_string(ctx_, object.c_str(), property.c_str(), buf, sizeof buf);
    if (rc != 0) fail_errno("cannot read " + object + "/" + property, rc);
    return buf;
}

void OpenStore::set(const std::string &object, const std::string &property,
                    const std::string &value) const {
    forget_other_databases();
    // The length leaves out the terminating null: "active" is written as 6 bytes.
    const size_t len = value.size();
    const int rc = propdir_property_set(ctx_, object.c_str(), property.c_str(), value.c_str(), &len);
    if (rc != 0) fail_errno("cannot write " + object + "/" + property, rc);
}

}  // namespace orvexctl
