// Slot and bay numbers as text, both ways, and the slot phrase of
// messages ("slot 4", "chassis 2 slot 1").
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include "common/trace.h"

namespace orvex {
namespace {

constexpr int16_t kNoNumber = -1;
// Slot and bay texts name numbers below this bound.
constexpr unsigned long kNumberLimit = 32768;
constexpr int kAutoBase = 0;

int16_t fail_with(int code, int *err) {
    if (err != nullptr) *err = code;
    return kNoNumber;
}

// Slot or bay text: decimal, 0x hexadecimal or leading-0 octal, nothing
// after the number. A minus sign is refused: the unsigned conversion
// would turn "-65535" into 1.
int16_t parse_slot_number(const char *text, int *err) {
    PLATFORM_ASSERT(text != nullptr);
    PLATFORM_ASSERT(err == nullptr || *err == 0);
    if (text[0] == '\0') return fail_with(EINVAL, err);
    const char *p = text;
    while (isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '-') return fail_with(EINVAL, err);
    char *end = nullptr;
    errno = 0;
    const unsigned long value = strtoul(text, &end, kAutoBase);
    if (end == text || *end != '\0') return fail_with(EINVAL, err);
    if (errno == ERANGE || value >= kNumberLimit) return fail_with(ERANGE, err);
    return static_cast<int16_t>(value);
}

// Prints a number that passed its range test; EINVAL when cut.
void print_number(char *buf, unsigned buflen, int number, int *err) {
    const int printed = snprintf(buf, buflen, "%d", number);
    *err = printed >= 0 && static_cast<unsigned>(printed) < buflen ? 0 : EINVAL;
}

}  // namespace
}  // namespace orvex

using namespace orvex;

extern "C" {

ORVEX_API int16_t orvex_string_to_slot(const char *text, int *err) {
    return parse_slot_number(text, err);
}

ORVEX_API int16_t orvex_string_to_bay(const char *text, int *err) {
    return parse_slot_number(text, err);
}

ORVEX_API void orvex_slot_to_string(char *buf, unsigned buflen, int slot, int *err) {
    PLATFORM_ASSERT(err != nullptr);
    if (buf == nullptr || buflen == 0) {
        *err = EINVAL;
    } else if (!orvex_slot_valid(slot)) {
        *err = ERANGE;
    } else {
        print_number(buf, buflen, slot, err);
    }
}

ORVEX_API void orvex_bay_to_string(char *buf, unsigned buflen, int16_t bay, int *err) {
    PLATFORM_ASSERT(err != nullptr);
    if (buf == nullptr || buflen == 0) {
        *err = EINVAL;
    } else if (!orvex_bay_valid(static_cast<uint16_t>(bay))) {
        *err = ERANGE;
    } else {
        print_number(buf, buflen, bay, err);
    }
}

ORVEX_API char *orvex_anyslot_to_string(int slot, const char *prefix, char *buf) {
    if (buf == nullptr) return buf;
    if (prefix == nullptr) prefix = "";
    int printed = 0;
    if (orvex_is_4_tuple_scheme_enabled()) {
        orvex_loc_t loc{};
        orvex_global_absolute_to_location(slot, &loc);
        printed = snprintf(buf, ORVEX_ANYSLOT_STR_LEN, "chassis %d %sslot %d", loc.chassisnum,
                           prefix, loc.slotnum);
    } else {
        printed = snprintf(buf, ORVEX_ANYSLOT_STR_LEN, "%sslot %d", prefix, slot);
    }
    // The phrase is cut to the buffer; there is no error to report.
    if (printed < 0) buf[0] = '\0';
    return buf;
}

}  // extern "C"
