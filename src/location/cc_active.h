// Whether a CC is the active one of its pair.
#pragma once

namespace orvex {

// 1 when the CC in `slot` (or, with centralized forwarding, this board) is
// the active one, else 0.
int is_cc_active(int slot);

}  // namespace orvex
