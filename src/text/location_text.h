// Location texts ("R1:2", "5:0", "FC1", "2:F0") and the chassis phrase.
#pragma once

#include "orvex_svcs.h"

namespace orvex {

// Text of `loc` ("LOCAL" for ORVEX_LOC_LOCAL) into `buf`; 0, EINVAL for
// bad arguments, ENOSPC when the text was cut to fit.
int location_to_str(const orvex_loc_t *loc, char *buf, int buflen);
// The same with "<chassis>:" in front when the record names a chassis.
int global_location_to_str(const orvex_loc_t *loc, char *buf, int buflen);
// "<word> <chassis>" of a record naming a chassis: length written, or -1.
int loc_get_chassis_string(char *buf, int buflen, const orvex_loc_t *loc);

// Placeholders for callers of older releases: ENOENT and EINVAL always.
int location_to_str_scheme(const orvex_loc_t *loc, char *buf, int buflen);
int location_to_nv_scheme(const orvex_loc_t *loc, locsvcs_nvlist_t *list);

}  // namespace orvex
