// Whether this chassis runs a standby instance of zepd.
#pragma once

namespace orvex {

// 1 with a second RP, or when ORVEX_DUAL_ZEP_REQUESTED is "1".
int chassis_configured_for_standby_zep();
// 1 when the standby runs in software: no second RP, and requested.
int chassis_configured_for_sw_standby_zep();

}  // namespace orvex
