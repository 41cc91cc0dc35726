// Whether the BP's own zepd is launched.
#pragma once

namespace orvex {

// The attribute that makes the launch depend on the configuration.
int platform_is_zepd_bp_enabled_by_config();
// *launched set from the platform attributes, or from the chassis store's
// recorded decision: 0; EINVAL for a null pointer; EAGAIN while the
// decision is not (validly) recorded.
int platform_is_zepd_bp_launched(int *launched);

}  // namespace orvex
