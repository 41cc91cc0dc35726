// Attribute-store file parser. The input is the whole pexa file; after a
// reload every key of the input must read back as the last line that
// names it says (text with its blanks trimmed, numbers and booleans
// converted, a number beyond a getter's width read as 0 by it), and every
// getter must stay within its type.
#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>

#include "fuzz_support.h"
#include "orvex_platform.h"

namespace {

constexpr uint64_t kByteMax = 0xff;
constexpr uint64_t kWordMax = 0xffffffffu;

// A number beyond the width it is read at reads as 0.
uint64_t within(uint64_t number, uint64_t max) { return number <= max ? number : 0; }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trim(const std::string &s) {
    size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b])) ++b;
    while (e > b && is_blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Key to value text, last line wins; a line holding a NUL byte is skipped
// and costs no other line.
std::map<std::string, std::string> expected_entries(const uint8_t *data, size_t size) {
    std::map<std::string, std::string> out;
    for (const std::string &raw : orvex_fuzz::split_lines(data, size)) {
        if (raw.find('\0') != std::string::npos) continue;
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        size_t key_end = 0;
        while (key_end < line.size() && !is_blank(line[key_end])) ++key_end;
        out[line.substr(0, key_end)] = trim(line.substr(key_end));
    }
    return out;
}

// Decimal or 0x hex digits, the whole text, within 64 bits.
bool parse_number(const std::string &text, uint64_t *value) {
    const char *p = text.c_str();
    int (*is_digit)(int) = isdigit;
    int base = 10;
    if (text.size() > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        is_digit = isxdigit;
        base = 16;
        p += 2;
    }
    if (!*p) return false;
    for (const char *q = p; *q; ++q)
        if (!is_digit(static_cast<unsigned char>(*q))) return false;
    errno = 0;
    unsigned long long v = strtoull(p, nullptr, base);
    if (errno != 0) return false;
    *value = v;
    return true;
}

void check_key(const std::string &key, const std::string &text) {
    const char *k = key.c_str();
    uint64_t number = 0;
    if (text == "true")
        number = 1;
    else if (text != "false" && !parse_number(text, &number))
        number = 0;

    FUZZ_CHECK(pexa_get_uint32(nullptr, k, 0) == within(number, kWordMax));
    FUZZ_CHECK(pexa_get_uint8(nullptr, k, 0) == within(number, kByteMax));
    FUZZ_CHECK(pexa_get_uint8_local_chassis(k, 0) == within(number, kByteMax));
    FUZZ_CHECK(pexa_get_boolean(nullptr, k, 0) == (number != 0));
    FUZZ_CHECK(pexa_get_boolean_local_chassis(k, 0) == (number != 0));

    uint8_t failed = 0xff;
    char *got = pexa_get_string_local_chassis(k, 0, 0, &failed);
    FUZZ_CHECK(got != nullptr && failed == 0);
    FUZZ_CHECK(text == got);
    __tavlok_free(got);

    // The bounds count whole: a number past 8 bits admits no 8-bit value,
    // its low byte included.
    const uint8_t v = static_cast<uint8_t>(number & kByteMax);
    FUZZ_CHECK((pexa_range_check_uint8(nullptr, k, k, v) != 0) == (number <= kByteMax));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    orvex_fuzz::isolate_platform();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    orvex_fuzz::scratch().write("pexa.conf", data, size);
    FUZZ_CHECK(pexa_sim_reload() == 0);
    const auto expected = expected_entries(data, size);
    for (const auto &entry : expected) {
        if (entry.first.empty()) continue;
        check_key(entry.first, entry.second);
    }
    uint8_t failed = 0;
    char *absent = pexa_get_string_local_chassis("PEXAKEY_FUZZ_ABSENT_KEY", 0, 0, &failed);
    if (expected.count("PEXAKEY_FUZZ_ABSENT_KEY") == 0) FUZZ_CHECK(absent == nullptr && failed);
    __tavlok_free(absent);
    return 0;
}
