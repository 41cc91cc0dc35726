// Bounded text reads of the property store and the lookups that go with
// them.
#include "runtime/store_text.h"
#include "runtime/propdir_contexts.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace orvex {

orvex_propdir_ctx_t chassis_context() { return get_chassis_propdir_context(); }

int read_store_text(orvex_propdir_ctx_t ctx, const char *object, const char *property, char *buf,
                    size_t size) {
    if (buf == nullptr || size == 0) return EINVAL;
    memset(buf, 0, size);
    int err = propdir_property_get_string(ctx, object, property, buf, size);
    // A store that cut the value without saying so still must not hand
    // out an unterminated or shortened text.
    if (err == 0 && memchr(buf, '\0', size) == nullptr) err = ENOSPC;
    if (err != 0) buf[0] = '\0';
    return err;
}

bool chassis_object_name(int chassis, char (&buf)[kStoreTextLen]) {
    const int n = snprintf(buf, sizeof buf, "%d", chassis);
    return n > 0 && static_cast<size_t>(n) < sizeof buf;
}

// Converted over 64 bits on every target and cut to unsigned long: callers
// keep at most the low 32 bits, so a 32-bit long (where strtoul would
// saturate at ULONG_MAX) changes no answer.
unsigned long parse_unsigned_auto(const char *text) {
    return static_cast<unsigned long>(strtoull(text, nullptr, 0));
}

bool parse_field16(const char *text, int16_t *field) {
    constexpr unsigned long long kUnsignedMax = UINT16_MAX;
    // strtoull negates a number written with a sign: -1 reads as 2^64 - 1.
    constexpr unsigned long long kNegativeMin = 0ULL - (uint64_t{INT16_MAX} + 1);
    const int saved = errno;
    errno = 0;
    const unsigned long long value = strtoull(text, nullptr, 0);
    const bool out_of_range = errno == ERANGE;
    errno = saved;
    if (out_of_range || (value > kUnsignedMax && value < kNegativeMin)) return false;
    *field = static_cast<int16_t>(static_cast<uint16_t>(value));
    return true;
}

int16_t chassis_number_from_text(const char *text) {
    int16_t chassis = 0;
    return parse_field16(text, &chassis) ? chassis : kChassisBeyondField;
}

}  // namespace orvex
