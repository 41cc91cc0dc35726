// The process-type table: code and name of every platform process type.
#pragma once

#include "orvex_svcs.h"

namespace orvex {

// Name of a process-type row, or nullptr for a code past the table.
const char *proct_name(orvex_proct_t code);

// Code of an "OPROC_*" name, matched exactly, with the error-slot protocol
// of common/name_lookup.h; OPROC_INVALID for a name in no row.
orvex_proct_t owner_string_to_proct(const char *text, int *err);
// The same for `len` bytes at `text` (no NUL needed): OPROC_INVALID when
// they name no process type.
orvex_proct_t owner_text_to_proct(const char *text, size_t len);

}  // namespace orvex
