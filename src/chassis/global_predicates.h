// Yes/no questions built on global resolution.
#pragma once

#include "orvex_svcs.h"

namespace orvex {

// 1 when the calling FRU matches every criterion given (a global role, a
// chassis other than -1, the FRU type, a role, a slot below the chassis's
// reservation); *err (may be null) follows the error-slot protocol.
int fru_is_local(orvex_role_t global_role, int chassis, orvex_fru_t fru, orvex_role_t role,
                 int slot, int *err);
// *active = 1 when ORVEX_CHASSIS_NUM names the global active RP's chassis:
// 0; EINVAL; ENOENT without the variable; the resolution's error.
int am_i_global_active(int *active);
// *on = 1 when loc's chassis is the global active RP's: 0, EINVAL or the
// resolution's error.
int is_location_on_global_active_chassis(const orvex_loc_t *loc, int *on);
// 1 when chassis and slot are those of the global active / standby RP.
int is_switch_slot_global_active(int chassis, int slot);
int is_switch_slot_global_standby(int chassis, int slot);

}  // namespace orvex
