// Text forms of IPC transports. Conversions follow the error-slot protocol
// of common/name_lookup.h.
#pragma once

#include "orvex_svcs.h"

namespace orvex {

// 1 for a code of the table (INVALID included), else 0. Inline: every
// query tests it.
inline int ipct_valid(orvex_ipct_t ipct) { return ipct < ORVEX_IPCT_NOT_FOUND; }
// Upper-case and short names; "INVALID" for a code past the table.
const char *ipct_to_str(orvex_ipct_t ipct);
const char *ipct_to_shortstring(orvex_ipct_t ipct);
// Upper-case name, any case, to code; ORVEX_IPCT_NOT_FOUND for none.
orvex_ipct_t string_to_ipct(const char *text, int *err);
// The same for `len` bytes at `text` (no NUL needed, no error slot):
// ORVEX_IPCT_NOT_FOUND for a text in no row.
orvex_ipct_t ipct_text_to_code(const char *text, size_t len);
// 1 for LIPC, RIPC, ERIPC and NATIVE.
int ipct_is_oipc(orvex_ipct_t ipct);

}  // namespace orvex
