#include "cluster_failover.h"

#include <string>

#include "commands.h"
#include "format.h"
#include "orvex_platform.h"
#include "orvexctl.h"

namespace orvexctl {
namespace {

// Object and properties of the mastership records, as the library reads
// them: "<role>-<fru>" names the unit's object ("rp/1/0"), "global-<role>-
// <fru>" the same with its chassis ("2/rp/0/0").
constexpr const char *kMastership = "mastership";
constexpr const char *kActive = "active-";
constexpr const char *kStandby = "standby-";
constexpr const char *kGlobal = "global-";
// Room for one object name, as the library reads them.
constexpr size_t kObjectNameSize = 32;

// The global store, opened for the lifetime of the object.
class Store {
public:
    Store() {
        const int rc = propdir_initialize(nullptr, &ctx_);
        if (rc != 0) fail_errno("cannot open the property store", rc);
    }
    ~Store() { propdir_terminate(ctx_); }
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    std::string get(const std::string &property) const {
        char buf[kObjectNameSize] = {};
        const int rc =
            propdir_property_get_string(ctx_, kMastership, property.c_str(), buf, sizeof buf);
        if (rc != 0) fail_errno("cannot read " + std::string(kMastership) + "/" + property, rc);
        return buf;
    }
    void set(const std::string &property, const std::string &value) const {
        const size_t len = value.size();
        const int rc =
            propdir_property_set(ctx_, kMastership, property.c_str(), value.c_str(), &len);
        if (rc != 0) fail_errno("cannot write " + std::string(kMastership) + "/" + property, rc);
    }
    void swap(const std::string &a, const std::string &b) const {
        const std::string first = get(a), second = get(b);
        set(a, second);
        set(b, first);
    }

private:
    orvex_propdir_ctx_t ctx_ = 0;
};

// "2/rp/0/0" -> "rp/0/0": the in-chassis form of a global object name.
std::string in_chassis_form(const std::string &global_object) {
    const size_t slash = global_object.find('/');
    return slash == std::string::npos ? global_object : global_object.substr(slash + 1);
}

std::string chassis_of(const std::string &global_object) {
    return global_object.substr(0, global_object.find('/'));
}

// System-wide: the global standby becomes the global active; the
// in-chassis objects then name the new active as active.
void fail_over_globally(const Store &store, const std::string &fru) {
    store.swap(kGlobal + std::string(kActive) + fru, kGlobal + std::string(kStandby) + fru);
    const std::string new_active = in_chassis_form(store.get(kGlobal + std::string(kActive) + fru));
    const std::string old_active = store.get(kActive + fru);
    if (new_active == old_active) return;
    store.set(kStandby + fru, old_active);
    store.set(kActive + fru, new_active);
}

// Within one chassis: the two units swap roles, and a global role that
// one of them held moves to the other.
void fail_over_in_chassis(const Store &store, const std::string &fru, int chassis) {
    const std::string active = store.get(kActive + fru), standby = store.get(kStandby + fru);
    store.swap(kActive + fru, kStandby + fru);
    const std::string number = std::to_string(chassis);
    for (const char *role : {kActive, kStandby}) {
        const std::string property = kGlobal + std::string(role) + fru;
        const std::string holder = store.get(property);
        if (chassis_of(holder) != number) continue;
        const std::string unit = in_chassis_form(holder);
        if (unit == active) store.set(property, number + "/" + standby);
        if (unit == standby) store.set(property, number + "/" + active);
    }
}

}  // namespace

void fail_over_in_store(orvex_fru_t fru, int chassis) {
    if (fru != ORVEX_FRU_RP && fru != ORVEX_FRU_FP)
        fail_usage(fru_upper_name(fru) + " has no standby unit to take over (rp or fp)");
    const Store store;
    const std::string name = fru_short_name(fru);
    if (!multi_chassis()) {
        if (chassis >= 0) fail_usage("--chassis applies to multi-chassis systems only");
        store.swap(kActive + name, kStandby + name);
    } else if (chassis < 0) {
        fail_over_globally(store, name);
    } else {
        if (!orvex_chassis_number_valid(chassis))
            fail_not_found("chassis " + std::to_string(chassis) +
                           " is not a chassis of this system");
        fail_over_in_chassis(store, name, chassis);
    }
}

}  // namespace orvexctl
