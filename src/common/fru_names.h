// Text forms of FRU types. Conversions follow the error-slot protocol of
// common/name_lookup.h.
#pragma once

#include "orvex_svcs.h"

namespace orvex {

// Code to text, one column each; "" for ORVEX_FRU_NONE.
const char *fru_to_enumstring(orvex_fru_t fru, int *err);
const char *fru_to_shortstring(orvex_fru_t fru, int *err);
const char *fru_to_longstring(orvex_fru_t fru, int *err);
const char *fru_to_abbrupperstring(orvex_fru_t fru, int *err);
const char *fru_to_abbrccstring(orvex_fru_t fru, int *err);
// Enumeration name without an error slot; "" for a code past the table.
const char *fru_to_string(orvex_fru_t fru);

// Text to code; the short name is matched ignoring case.
orvex_fru_t enumstring_to_fru(const char *text, int *err);
orvex_fru_t shortstring_to_fru(const char *text, int *err);
orvex_fru_t longstring_to_fru(const char *text, int *err);
// Any of the three forms, tried in that order; ORVEX_FRU_NONE for none.
orvex_fru_t string_to_fru(const char *text);

}  // namespace orvex
