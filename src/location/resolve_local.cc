// Location of the calling FRU: the handle's saved location, else the
// environment the launcher sets, else the board CPLD.
#include "location/resolve_local.h"

#include <errno.h>
#include <string.h>

#include <array>

#include "common/env.h"
#include "common/errno_text.h"
#include "common/fru_names.h"
#include "common/location_record.h"
#include "common/start_location.h"
#include "common/trace.h"
#include "location/cpld_reader.h"
#include "runtime/error_messages.h"
#include "runtime/handle.h"
#include "runtime/lock.h"
#include "runtime/store_text.h"

namespace orvex {
namespace {

constexpr char kFruEnv[] = "ORVEX_FRU_LOCAL";
constexpr char kSlotEnv[] = "ORVEX_SLOT_LOCAL";
constexpr char kBayEnv[] = "ORVEX_BAY_LOCAL";
constexpr char kChassisEnv[] = "ORVEX_CHASSIS_LOCAL";
constexpr char kBoardTypeAttr[] = "board_type";

// The launcher names the FRU type by its enumeration name; short names
// label the traces.
struct EnvFru {
    const char *enum_name;
    orvex_fru_t code;
    const char *label;
};
constexpr std::array<EnvFru, 5> kEnvFrus = {{
    {"ORVEX_FRU_RP", ORVEX_FRU_RP, "RP"},
    {"ORVEX_FRU_FP", ORVEX_FRU_FP, "FP"},
    {"ORVEX_FRU_CC", ORVEX_FRU_CC, "CC"},
    {"ORVEX_FRU_FC", ORVEX_FRU_FC, "FC"},
    {"ORVEX_FRU_BP", ORVEX_FRU_BP, "BP"},
}};

const EnvFru *find_env_fru(const char *value) {
    for (const EnvFru &f : kEnvFrus)
        if (strcmp(value, f.enum_name) == 0) return &f;
    return nullptr;
}

unsigned for_trace(int16_t field) { return static_cast<unsigned>(field); }

// `value` of variable `what` ("slot") into `field`; EINVAL (traced) for a
// number beyond 16 bits.
int take_env_field(const char *what, const char *value, int16_t *field) {
    if (parse_field16(value, field)) return 0;
    SVC_ERROR("Invalid value for environment local %s variable: %s", what, value);
    return EINVAL;
}

enum class Source { kEnvironment, kCpld };

// Bay from ORVEX_BAY_LOCAL, 0 when absent; the trace names the path taken.
int take_bay(orvex_loc_t *loc, Source source) {
    const char *bay = lookup_env(kBayEnv);
    if (!bay) {
        loc->baynum = 0;
        SVC_DEBUG("Bay number environment variable not found. Using 0.");
        return 0;
    }
    if (const int rc = take_env_field("bay", bay, &loc->baynum)) return rc;
    if (source == Source::kEnvironment)
        SVC_DEBUG("Found environment for bay: %u", for_trace(loc->baynum));
    else
        SVC_DEBUG("Local bay is %u", for_trace(loc->baynum));
    return 0;
}

int resolve_from_env(const char *fru, const char *slot, orvex_loc_t *loc) {
    SVC_DEBUG("Getting local FRU information from environment.");
    const EnvFru *f = find_env_fru(fru);
    if (!f) {
        SVC_ERROR("Invalid value for environment local FRU variable: %s", fru);
        return EINVAL;
    }
    SVC_DEBUG("Local FRU type is %s", f->label);
    loc->fru = f->code;
    if (const int rc = take_env_field("slot", slot, &loc->slotnum)) return rc;
    SVC_DEBUG("Local FRU relative slot number is %u", for_trace(loc->slotnum));
    if (const int rc = take_bay(loc, Source::kEnvironment)) return rc;
    if (const char *chassis = lookup_env(kChassisEnv)) {
        if (const int rc = take_env_field("chassis", chassis, &loc->chassisnum)) return rc;
        SVC_DEBUG("Found environment for chassis: %u", for_trace(loc->chassisnum));
    }
    return 0;
}

// Runs without svc_mutex: the reads may be slow, and no other thread
// should wait for them.
int read_cpld_location(orvex_loc_t *loc) {
    std::array<char, kCpldValueSize> value{};
    int rc = cpld_attr_read_whole(kBoardTypeAttr, value.data(), value.size());
    if (rc != 0) {
        SVC_ERROR("Could not read or invalid FRU type");
        return rc;
    }
    loc->fru = string_to_fru(value.data());
    if (loc->fru == ORVEX_FRU_NONE) {
        SVC_ERROR("Invalid FRU type %s.", value.data());
        return EINVAL;
    }
    SVC_DEBUG("Local FRU is %s", value.data());
    rc = cpld_attr_read_whole(kCpldSlotNumberAttr, value.data(), value.size());
    if (rc != 0) {
        SVC_ERROR("Could not read or invalid slot number");
        return rc;
    }
    if (!parse_field16(value.data(), &loc->slotnum)) {
        SVC_ERROR("Could not read or invalid slot number");
        return EINVAL;
    }
    SVC_DEBUG("Local slot number is %u", for_trace(loc->slotnum));
    return take_bay(loc, Source::kCpld);
}

// Callers hold svc_mutex to keep the CPLD path's answer out while they
// work, so it is still taken here, but only to publish what was read: the
// file and environment reads come first and never run under the lock.
int resolve_from_cpld(orvex_loc_t *loc) {
    SVC_DEBUG("Getting local FRU information from sysfs.");
    orvex_loc_t found = *loc;
    const int rc = read_cpld_location(&found);
    SvcMutexLock lock;
    *loc = found;  // a failure keeps what was found before it, as callers see
    return rc;
}

int resolve_fresh(orvex_loc_t *loc) {
    start_location(ORVEX_FRU_NONE, loc);
    const char *fru = lookup_env(kFruEnv);
    const char *slot = lookup_env(kSlotEnv);
    // Only both together describe a FRU; one alone is ignored.
    if (fru && slot) return resolve_from_env(fru, slot, loc);
    return resolve_from_cpld(loc);
}

bool has_saved_location(const orvex_svcs_handle_t *handle) {
    return handle && handle->saved_loc && handle->saved_loc != ORVEX_LOC_LOCAL;
}

}  // namespace

int resolve_local(orvex_svcs_handle_t *handle, orvex_loc_t *loc) {
    // The sentinel stands for the calling FRU; it is no record to fill.
    if (!loc || loc == ORVEX_LOC_LOCAL) {
        SVC_ERROR("Cannot resolve local FRU: invalid NULL location pointer.");
        orvex::em_services_NORESOLVE_LOCAL(orvex_errno_text(EINVAL));
        return EINVAL;
    }
    if (handle) orvex_svcs_check_owner(handle, "orvex_resolve_local failed the thread check");
    if (has_saved_location(handle)) {
        SVC_DEBUG("Resolving local FRU from service initialization data.");
        loc_copy(loc, handle->saved_loc);
        return 0;
    }
    int rc = resolve_fresh(loc);
    if (rc != 0) orvex::em_services_NORESOLVE_LOCAL(orvex_errno_text(rc));
    return rc;
}

}  // namespace orvex
