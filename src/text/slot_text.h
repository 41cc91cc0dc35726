// Slot and bay numbers as text, both ways, and the slot phrase of
// messages.
#pragma once

#include <stdint.h>

namespace orvex {

// Slot or bay number of a text (decimal, 0x hex or leading-0 octal, below
// kSlotTextLimit); -1 with EINVAL or ERANGE in *err; -1 without a look
// when *err already holds an error.
int16_t string_to_slot(const char *text, int *err);
int16_t string_to_bay(const char *text, int *err);
// Decimal text of a valid slot or bay; *err (not null) 0, EINVAL for no
// room or a cut text, ERANGE out of range.
void slot_to_string(char *buf, unsigned buflen, int slot, int *err);
void bay_to_string(char *buf, unsigned buflen, int16_t bay, int *err);
// "<prefix>slot N", or "chassis C <prefix>slot N" under the 4-tuple
// scheme, cut to ORVEX_ANYSLOT_STR_LEN bytes of `buf`; returns `buf`.
char *anyslot_to_string(int slot, const char *prefix, char *buf);

}  // namespace orvex
