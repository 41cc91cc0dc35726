/*
 * Turns the record of a cluster into JSON and back and keeps it on disk below the state root.
 * save_state goes through state_json and replaces cluster.json in the cluster's directory, which
 * has to exist by then; load_state goes through state_from, where a missing key, a wrong type or a
 * bad prefix length throws and comes out as a damaged record. ClusterLock makes commands take
 * turns, but nothing here takes it: callers hold it around load, change and save. The prefix
 * becomes part of paths, so it has to pass require_valid_prefix first.
 */
#include "cluster_state.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "orvexctl.h"
#include "output.h"

namespace orvexctl {
namespace {

constexpr const char *kStateRootVar = "ORVEX_CLUSTER_STATE_DIR";
constexpr const char *kDefaultStateRoot = "/run/orvexctl-cluster";
constexpr const char *kRecordName = "cluster.json";
constexpr size_t kMaxPrefix = 6;

std::string record_path(const std::string &prefix) { return state_dir(prefix) + "/" + kRecordName; }

// The position in the array is the only key, so this order and the indexes in loc_from have to
// change together.
Json loc_json(const orvex_loc_t &loc) {
    return Json::array({loc.fru, loc.slotnum, loc.baynum, loc.chassisnum, loc.nodenum});
}

orvex_loc_t loc_from(const Json &j) {
    return orvex_loc_t{j.at(0).get<uint32_t>(), j.at(1).get<int16_t>(), j.at(2).get<int16_t>(),
                       j.at(3).get<int16_t>(), j.at(4).get<uint16_t>()};
}

Json addresses_json(const std::vector<HeldAddress> &addresses) {
    Json out = Json::array();
    for (const HeldAddress &a : addresses) out.push_back({{"ifname", a.ifname}, {"cidr", a.cidr}});
    return out;
}

// The addresses of a record feed masks and shifts: a damaged one is
// refused as it is read.
const std::string &checked_cidr(const std::string &cidr) {
    if (cidr_prefix_bits(cidr) < 0)
        throw std::runtime_error("address '" + cidr + "' has no prefix length of 0 to 32");
    return cidr;
}

std::vector<HeldAddress> addresses_from(const Json &j) {
    std::vector<HeldAddress> out;
    for (const Json &a : j)
        out.push_back({a.at("ifname"), checked_cidr(a.at("cidr").get<std::string>())});
    return out;
}

Json state_json(const ClusterState &s) {
    Json units = Json::array();
    for (const ClusterUnit &u : s.units)
        units.push_back({{"loc", loc_json(u.loc)},
                         {"name", u.name},
                         {"ns", u.ns},
                         {"addresses", addresses_json(u.addresses)}});
    Json roles = Json::array();
    for (const RoleHolding &r : s.roles)
        roles.push_back({{"fru", r.fru},
                         {"role", r.role},
                         {"holder", loc_json(r.holder)},
                         {"addresses", addresses_json(r.addresses)}});
    return {{"prefix", s.prefix},           {"source", s.source},     {"sysroot", s.sysroot},
            {"propdir_url", s.propdir_url}, {"complete", s.complete}, {"fabric_ns", s.fabric_ns},
            {"bridges", s.bridges},         {"units", units},         {"roles", roles}};
}

// at() throws on an absent key, so a field newly required here makes records written without it
// count as damaged.
ClusterState state_from(const Json &j) {
    ClusterState s;
    s.prefix = j.at("prefix");
    s.source = j.at("source");
    s.sysroot = j.at("sysroot");
    s.propdir_url = j.at("propdir_url");
    s.complete = j.at("complete");
    s.fabric_ns = j.at("fabric_ns");
    s.bridges = j.at("bridges").get<std::vector<std::string>>();
    for (const Json &u : j.at("units"))
        s.units.push_back(
            {loc_from(u.at("loc")), u.at("name"), u.at("ns"), addresses_from(u.at("addresses"))});
    // An `up` records its cluster before it plans the units.
    if (s.units.empty() && s.complete) throw std::runtime_error("it names no unit");
    for (const Json &r : j.at("roles")) {
        RoleHolding holding;
        holding.fru = r.at("fru").get<orvex_fru_t>();
        holding.role = r.at("role").get<orvex_role_t>();
        holding.holder = loc_from(r.at("holder"));
        holding.addresses = addresses_from(r.at("addresses"));
        s.roles.push_back(holding);
    }
    return s;
}

}  // namespace

int cidr_prefix_bits(const std::string &cidr) {
    const size_t slash = cidr.find('/');
    const std::string bits = slash == std::string::npos ? "" : cidr.substr(slash + 1);
    // At most two digits keeps stoi far from overflow and refuses "/024". "/24" gives 24, while
    // "/33" passes here and becomes -1 in the range check below.
    const bool digits = !bits.empty() && bits.size() <= 2 &&
                        std::all_of(bits.begin(), bits.end(),
                                    [](char c) { return isdigit(static_cast<unsigned char>(c)); });
    if (!digits) return -1;
    const int n = std::stoi(bits);
    return n <= kBitsPerAddress ? n : -1;
}

std::string state_root() {
    const char *root = getenv(kStateRootVar);
    return root && *root ? root : kDefaultStateRoot;
}

std::string state_dir(const std::string &prefix) { return state_root() + "/" + prefix; }

void require_valid_prefix(const std::string &prefix) {
    bool ok = !prefix.empty() && prefix.size() <= kMaxPrefix;
    // The casts matter: islower and isdigit are undefined for a negative char, which a byte of
    // non-ASCII text can be.
    for (char c : prefix)
        if (!islower(static_cast<unsigned char>(c)) && !isdigit(static_cast<unsigned char>(c)))
            ok = false;
    if (!ok)
        fail_usage("invalid cluster prefix '" + prefix + "' (1 to 6 lower-case letters or digits)");
}

ClusterLock::ClusterLock() {
    const std::string root = state_root();
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    // A root that could not be created shows up here as a failed open. Close-on-exec keeps a
    // program started under the lock from inheriting the descriptor and holding the lock on.
    fd_ = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int rc = fd_ < 0 ? -1 : 0;
    while (rc == 0 && flock(fd_, LOCK_EX) != 0)
        if (errno != EINTR) rc = -1;
    if (rc != 0) {
        // Saved first because close may change errno. The destructor does not run for an object
        // whose constructor throws, so the descriptor is closed here.
        const int err = errno;
        if (fd_ >= 0) close(fd_);
        fail_errno("cannot lock the cluster state directory " + root, err);
    }
}

ClusterLock::~ClusterLock() { close(fd_); }

void save_state(const ClusterState &state) {
    const std::string path = record_path(state.prefix);
    // The temp file lies beside the record, so the rename stays within one file system and a
    // reader sees the old record or the new one, whole. The inner block closes the stream before
    // the rename.
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << json_dump(state_json(state), 2) << '\n';
        if (!out.flush()) fail_not_found("cannot write the cluster record " + temp);
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) fail_not_found("cannot write the cluster record " + path + ": " + ec.message());
}

bool load_state(const std::string &prefix, ClusterState &state) {
    std::ifstream in(record_path(prefix));
    if (!in) return false;
    try {
        // Assigned only once the whole record is read, so a damaged one leaves the caller's state
        // as it was.
        state = state_from(Json::parse(in));
    } catch (const std::exception &e) {
        fail_not_found("cluster record " + record_path(prefix) + " is damaged: " + e.what());
    }
    return true;
}

void remove_state(const std::string &prefix) {
    std::error_code ec;
    // A directory that does not exist is no error; run_up and run_down rely on that.
    std::filesystem::remove_all(state_dir(prefix), ec);
    if (ec) fail_not_found("cannot remove " + state_dir(prefix) + ": " + ec.message());
}

// Bay and node numbers do not count. The pointer goes into state.units and ends with the state or
// the next change of that vector; run_status compares such pointers for identity.
const ClusterUnit *find_unit(const ClusterState &state, const orvex_loc_t &loc) {
    for (const ClusterUnit &u : state.units)
        if (u.loc.fru == loc.fru && u.loc.slotnum == loc.slotnum &&
            u.loc.chassisnum == loc.chassisnum)
            return &u;
    return nullptr;
}

}  // namespace orvexctl
