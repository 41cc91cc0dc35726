// Slot and bay numbers as text, both ways, and the slot phrase of
// messages ("slot 4", "chassis 2 slot 1").
#include "text/slot_text.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include "chassis/global_numbering.h"
#include "common/limits.h"
#include "common/name_lookup.h"
#include "common/trace.h"
#include "slots/bays.h"
#include "slots/slot_numbering.h"

namespace orvex {
namespace {

constexpr int kAutoBase = 0;

int16_t fail_with(int code, int *err) {
    if (err != nullptr) *err = code;
    return kNoSlot;
}

// Slot or bay text: decimal, 0x hexadecimal or leading-0 octal, nothing
// after the number. A minus sign is refused: the unsigned conversion
// would turn "-65535" into 1.
int16_t parse_slot_number(const char *text, int *err) {
    PLATFORM_ASSERT(text != nullptr);
    // A slot already holding an error refuses, as the name conversions do:
    // callers read a slot and a bay with one error slot.
    if (error_slot_busy(err)) return kNoSlot;
    if (text[0] == '\0') return fail_with(EINVAL, err);
    const char *p = text;
    while (isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '-') return fail_with(EINVAL, err);
    char *end = nullptr;
    errno = 0;
    const unsigned long value = strtoul(text, &end, kAutoBase);
    if (end == text || *end != '\0') return fail_with(EINVAL, err);
    if (errno == ERANGE || value >= kSlotTextLimit) return fail_with(ERANGE, err);
    return static_cast<int16_t>(value);
}

// Prints a number that passed its range test; EINVAL when cut.
void print_number(char *buf, unsigned buflen, int number, int *err) {
    const int printed = snprintf(buf, buflen, "%d", number);
    *err = printed >= 0 && static_cast<unsigned>(printed) < buflen ? 0 : EINVAL;
}

}  // namespace

int16_t string_to_slot(const char *text, int *err) { return parse_slot_number(text, err); }

int16_t string_to_bay(const char *text, int *err) { return parse_slot_number(text, err); }

void slot_to_string(char *buf, unsigned buflen, int slot, int *err) {
    PLATFORM_ASSERT(err != nullptr);
    if (buf == nullptr || buflen == 0) {
        *err = EINVAL;
    } else if (!slot_valid(slot)) {
        *err = ERANGE;
    } else {
        print_number(buf, buflen, slot, err);
    }
}

void bay_to_string(char *buf, unsigned buflen, int16_t bay, int *err) {
    PLATFORM_ASSERT(err != nullptr);
    if (buf == nullptr || buflen == 0) {
        *err = EINVAL;
    } else if (!bay_valid(static_cast<uint16_t>(bay))) {
        *err = ERANGE;
    } else {
        print_number(buf, buflen, bay, err);
    }
}

char *anyslot_to_string(int slot, const char *prefix, char *buf) {
    if (buf == nullptr) return buf;
    if (prefix == nullptr) prefix = "";
    int chassis = kLocalChassis;
    int number = slot;
    const bool with_chassis = is_4_tuple_scheme_enabled() != 0;
    if (with_chassis) {
        orvex_loc_t loc{};
        global_absolute_to_location(slot, &loc);
        chassis = loc.chassisnum;
        number = loc.slotnum;
    }
    // A phrase cut inside a number would name another slot ("slot 1" for
    // slot 12): when the whole phrase does not fit, the prefix goes first.
    for (const char *p : {prefix, ""}) {
        const int printed =
            with_chassis
                ? snprintf(buf, ORVEX_ANYSLOT_STR_LEN, "chassis %d %sslot %d", chassis, p, number)
                : snprintf(buf, ORVEX_ANYSLOT_STR_LEN, "%sslot %d", p, number);
        if (printed >= 0 && printed < ORVEX_ANYSLOT_STR_LEN) return buf;
    }
    buf[0] = '\0';
    return buf;
}

}  // namespace orvex
