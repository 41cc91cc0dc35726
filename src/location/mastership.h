// The "mastership" object of the chassis property store: which object
// holds the active or standby role of a FRU type (internal).
#pragma once

#include "orvex_svcs.h"

namespace orvex {

// Capacity of a mastership value (an object name) with its terminator.
inline constexpr size_t kMastershipValueSize = 32;

enum class Role { kActive, kStandby };

// Property naming the holder of `role` for FRU type `fru` (a valid code).
const char *mastership_property(orvex_fru_t fru, Role role);

// Reads property `property` of "mastership" into object[kMastershipValueSize].
int read_mastership(orvex_propdir_ctx_t ctx, const char *property, char *object);

// Turns a mastership object name into *loc. Besides the store's own
// parse errors, EINVAL when the name is of an RP, FP or BP slot beyond
// this chassis's count or of a chassis out of range; *loc is changed only
// on success. Slots outside the slot rules of orvex_fru_slot_valid convert,
// for the caller's validation to refuse.
int mastership_location(orvex_propdir_ctx_t ctx, const char *object, orvex_loc_t *loc);

// Reads `property` of "mastership" and converts the object it names into
// *loc, with the traces of the global (multi-chassis) resolutions: info
// "Failed to get global <role> fru property (%d)" and EAGAIN when the read
// fails or yields an empty text; debug "%s is active" / "%s is standby";
// error "Cannot convert object %s to a location (%d)" and the store's
// error when the name does not convert. No lock is taken.
int read_mastership_location(orvex_propdir_ctx_t ctx, const char *property, orvex_role_t role,
                             orvex_loc_t *loc);

// Mastership property names of the active and standby RP
// ("global-active-rp"/"global-standby-rp" on multi-chassis platforms).
const char *resolve_active_rp_property();
const char *resolve_standby_rp_property();

}  // namespace orvex
