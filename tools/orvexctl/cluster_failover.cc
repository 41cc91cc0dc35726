#include "cluster_failover.h"

#include <stdint.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "cluster_plan.h"
#include "cluster_stores.h"
#include "commands.h"
#include "format.h"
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

using Stores = std::vector<std::unique_ptr<OpenStore>>;

Stores open_stores(const ClusterState &state) {
    Stores out;
    for (int16_t chassis : cluster_chassis_numbers())
        out.push_back(std::make_unique<OpenStore>(chassis_store(state, chassis)));
    return out;
}

const OpenStore &store_of(const Stores &stores, int chassis) {
    for (const auto &store : stores)
        if (store->chassis() == chassis) return *store;
    fail_not_found("chassis " + std::to_string(chassis) + " is not a chassis of this system");
}

std::string get(const OpenStore &store, const std::string &property) {
    return store.get(kMastership, property);
}

void set(const OpenStore &store, const std::string &property, const std::string &value) {
    store.set(kMastership, property, value);
}

// System-wide properties are the same in every chassis's store: read from
// one, written to all.
void set_everywhere(const Stores &stores, const std::string &property, const std::string &value) {
    for (const auto &store : stores) set(*store, property, value);
}

void swap_in(const OpenStore &store, const std::string &a, const std::string &b) {
    const std::string first = get(store, a), second = get(store, b);
    set(store, a, second);
    set(store, b, first);
}

// "2/rp/0/0" -> "rp/0/0": the in-chassis form of a global object name.
std::string in_chassis_form(const std::string &global_object) {
    const size_t slash = global_object.find('/');
    return slash == std::string::npos ? global_object : global_object.substr(slash + 1);
}

int chassis_of(const std::string &global_object) {
    char *end = nullptr;
    const long number = strtol(global_object.c_str(), &end, 10);
    if (end == global_object.c_str() || *end != '/' || number < 0 || number > INT16_MAX)
        fail_not_found("the global mastership names " + global_object + ", without its chassis");
    return static_cast<int>(number);
}

// The global standby becomes the global active everywhere; in the new
// active's chassis the in-chassis objects then name it active.
Handover fail_over_globally(const Stores &stores, const std::string &fru) {
    const std::string active = kGlobal + std::string(kActive) + fru;
    const std::string standby = kGlobal + std::string(kStandby) + fru;
    const Handover handover{get(*stores.front(), active), get(*stores.front(), standby)};
    set_everywhere(stores, active, handover.after);
    set_everywhere(stores, standby, handover.before);
    const OpenStore &chassis = store_of(stores, chassis_of(handover.after));
    const std::string new_active = in_chassis_form(handover.after);
    const std::string old_active = get(chassis, kActive + fru);
    if (new_active != old_active) {
        set(chassis, kStandby + fru, old_active);
        set(chassis, kActive + fru, new_active);
    }
    return handover;
}

// The two units of one chassis swap roles in its store, and a global role
// that one of them held moves to the other in every store.
Handover fail_over_in_chassis(const Stores &stores, const std::string &fru, int chassis) {
    const OpenStore &own = store_of(stores, chassis);
    const std::string active = get(own, kActive + fru), standby = get(own, kStandby + fru);
    swap_in(own, kActive + fru, kStandby + fru);
    const std::string number = std::to_string(chassis) + "/";
    for (const char *role : {kActive, kStandby}) {
        const std::string property = kGlobal + std::string(role) + fru;
        const std::string holder = get(*stores.front(), property);
        if (holder.compare(0, number.size(), number) != 0) continue;
        const std::string unit = in_chassis_form(holder);
        if (unit == active) set_everywhere(stores, property, number + standby);
        if (unit == standby) set_everywhere(stores, property, number + active);
    }
    return {number + active, number + standby};
}

}  // namespace

void require_failover_fru(orvex_fru_t fru) {
    if (fru != ORVEX_FRU_RP && fru != ORVEX_FRU_FP)
        fail_not_found(fru_upper_name(fru) + " has no standby unit to take over (rp or fp)");
}

Handover fail_over_in_store(const ClusterState &state, orvex_fru_t fru, int chassis) {
    require_failover_fru(fru);
    const std::string name = fru_short_name(fru);
    if (!multi_chassis()) {
        if (chassis >= 0) fail_not_found("--chassis applies to multi-chassis systems only");
        const Stores stores = open_stores(state);
        const Handover handover{get(*stores.front(), kActive + name),
                                get(*stores.front(), kStandby + name)};
        swap_in(*stores.front(), kActive + name, kStandby + name);
        return handover;
    }
    if (chassis >= 0 && !orvex_chassis_number_valid(chassis))
        fail_not_found("chassis " + std::to_string(chassis) + " is not a chassis of this system");
    const Stores stores = open_stores(state);
    return chassis < 0 ? fail_over_globally(stores, name)
                       : fail_over_in_chassis(stores, name, chassis);
}

}  // namespace orvexctl
