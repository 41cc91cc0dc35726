// Text forms of roles. Conversions follow the error-slot protocol of
// common/name_lookup.h.
#pragma once

#include "orvex_svcs.h"

namespace orvex {

// 1 for active and standby.
int role_valid(orvex_role_t role);
// "active" or "standby"; nullptr for ORVEX_ROLE_NONE, "" past the table.
const char *role_to_string(orvex_role_t role, int *err);
orvex_role_t string_to_role(const char *text, int *err);

}  // namespace orvex
