// Location objects of the property store: "[<chassis>/]<fru>/<slot>/<bay>".
#include <errno.h>
#include <stdint.h>
#include <string.h>

#include "orvex_platform.h"

namespace {

// FRU short names of location objects, with their codes.
struct FruName {
    const char *name;
    uint32_t code;
};
constexpr FruName kFruNames[] = {
    {"rp", ORVEX_FRU_RP}, {"fp", ORVEX_FRU_FP}, {"cc", ORVEX_FRU_CC},
    {"fc", ORVEX_FRU_FC}, {"bp", ORVEX_FRU_BP},
};
static_assert(sizeof kFruNames / sizeof kFruNames[0] == ORVEX_FRU_COUNT - 1,
              "every FRU type but none has a name");

constexpr size_t kMaxLocationParts = 4;  // chassis, fru, slot, bay
constexpr size_t kMinLocationParts = 3;  // fru, slot, bay
constexpr int kDecimal = 10;

struct Part {
    const char *text;
    size_t len;
};

// Splits on '/' into at most kMaxLocationParts parts; 0 when there are more.
size_t split_parts(const char *text, Part *parts) {
    size_t count = 0;
    for (const char *p = text;; ++count) {
        if (count == kMaxLocationParts) return 0;
        const char *end = strchr(p, '/');
        parts[count] = {p, end ? static_cast<size_t>(end - p) : strlen(p)};
        if (!end) return count + 1;
        p = end + 1;
    }
}

// Plain decimal digits within int16 range.
bool parse_part_number(const Part &part, int16_t *out) {
    if (part.len == 0) return false;
    int value = 0;
    for (size_t i = 0; i < part.len; ++i) {
        const char c = part.text[i];
        if (c < '0' || c > '9') return false;
        value = value * kDecimal + (c - '0');
        if (value > INT16_MAX) return false;
    }
    *out = static_cast<int16_t>(value);
    return true;
}

bool parse_fru(const Part &part, uint32_t *code) {
    for (const FruName &fru : kFruNames)
        if (strlen(fru.name) == part.len && memcmp(fru.name, part.text, part.len) == 0) {
            *code = fru.code;
            return true;
        }
    return false;
}

}  // namespace

// The context is not consulted: the name alone carries the location.
extern "C" int propdir_location_from_object(orvex_propdir_ctx_t ctx, const char *object,
                                            orvex_loc_t *loc) {
    (void)ctx;
    if (!object || !loc) return EINVAL;
    Part parts[kMaxLocationParts];
    const size_t count = split_parts(object, parts);
    if (count < kMinLocationParts) return EINVAL;
    const size_t first = count - kMinLocationParts;  // 1 when a chassis leads
    int16_t chassis = -1;
    int16_t slot = 0;
    int16_t bay = 0;
    uint32_t fru = 0;
    if ((first && !parse_part_number(parts[0], &chassis)) || !parse_fru(parts[first], &fru) ||
        !parse_part_number(parts[first + 1], &slot) || !parse_part_number(parts[first + 2], &bay))
        return EINVAL;
    loc->fru = fru;
    loc->slotnum = slot;
    loc->baynum = bay;
    loc->chassisnum = chassis;
    return 0;
}
