// Chassis-identity reads shared with the global resolution.
#pragma once

#include <stdint.h>

#include "runtime/store_text.h"

namespace orvex {

// Reads "my_chassis_number" of the chassis store into *number (cut to
// 16 bits, not validated) and its text into `text`. EINVAL without a
// chassis context, EAGAIN when unreadable or empty; both are traced.
int read_own_chassis_number(int16_t *number, char (&text)[kStoreTextLen]);

}  // namespace orvex
