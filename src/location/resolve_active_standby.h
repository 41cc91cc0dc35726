// Where the active and standby units of a FRU type sit in this chassis.
#pragma once

#include "orvex_svcs.h"

namespace orvex {

// Location of the active unit of `fru` (a valid code, asserted): from
// ORVEX_SLOT_ACTIVE/ORVEX_BAY_ACTIVE, else from the store's "mastership"
// object. 0, EAGAIN when the store cannot be read, EINVAL for invalid
// data or a null or local-sentinel `loc`, or the store's conversion error.
int resolve_active(orvex_svcs_handle_t *handle, orvex_fru_t fru, orvex_loc_t *loc);
// Location of the standby unit of `fru`; results as resolve_active.
int resolve_standby(orvex_svcs_handle_t *handle, orvex_fru_t fru, orvex_loc_t *loc);
// resolve_active or resolve_standby by `role`; EINVAL for another role.
int resolve_role(orvex_svcs_handle_t *handle, orvex_fru_t fru, orvex_role_t role, orvex_loc_t *loc);

}  // namespace orvex
