// Interface indices and names on platforms with a BP FRU.
#pragma once

#include <stdint.h>

namespace orvex {

// 1 when the BP, or the RP, owns the interface index, else 0.
int if_idx_from_bp(uint64_t if_idx);
int if_idx_from_rp(uint64_t if_idx);
// First interface index of the RP and of the BP.
int rp_first_if_idx();
int bp_first_if_idx();
// The name without its chassis number, or a BP-owned index's name with the
// caller's chassis number in front, into `out` (ORVEX_IF_NAME_LEN bytes,
// terminated): 1 when a name was written, else 0.
int platform_convert_to_bp_owned_if_name(const char *ifname, char *out);
int platform_modify_bp_owned_if_name(uint64_t if_idx, const char *ifname, char *out);

}  // namespace orvex
