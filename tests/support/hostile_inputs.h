// Hostile inputs for the exported functions: FRU codes outside the table,
// numbers at the ends of their types, texts that are empty, very long or
// full of control and binary bytes, and buffers of exactly the size passed
// (heap blocks, so that a sanitizer build sees any byte written past them).
// The library runs in every process of the router: none of these may
// crash, read or write past a buffer, or report a failure as success.
#pragma once

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "orvex_svcs.h"
#include "test_support.h"

namespace orvex_test {

inline constexpr orvex_fru_t kBadFrus[] = {ORVEX_FRU_NONE, ORVEX_FRU_COUNT, 0xFFFFFFFFu};
inline constexpr orvex_fru_t kAllFrus[] = {ORVEX_FRU_RP,    ORVEX_FRU_FP, ORVEX_FRU_CC,
                                           ORVEX_FRU_NONE,  ORVEX_FRU_FC, ORVEX_FRU_BP,
                                           ORVEX_FRU_COUNT, 0xFFFFFFFFu};
inline constexpr int kNumbers[] = {-1, 0, 1, -32768, 32767, 65535, INT_MIN, INT_MAX};
inline constexpr int16_t kFields[] = {-1, 0, 1, INT16_MIN, INT16_MAX};

inline const std::string kLong(10 * 1024, 'x');
inline const std::string kDigits(10 * 1024, '9');
// Control and binary bytes, and printf directives that must stay text.
inline constexpr char kBinaryBytes[] = "a\x01\x02\x1b[31m\x7f\x80\xff\t\n%s%n%x b";
inline const std::string kBinary(kBinaryBytes, sizeof kBinaryBytes - 1);

inline std::vector<std::string> hostile_texts() {
    return {"", kLong, kDigits, kBinary, "99999999999999999999999", "-1", "0x", "../..", " "};
}

// A heap block of exactly `n` bytes (at least one, so that a zero-length
// call still gets a pointer no byte may be written through).
struct Block {
    explicit Block(size_t n) : size(n), bytes(new char[n ? n : 1]) {
        memset(bytes.get(), 'Z', n ? n : 1);
    }
    char *get() { return bytes.get(); }
    bool terminated() const { return size > 0 && memchr(bytes.get(), '\0', size) != nullptr; }
    size_t size;
    std::unique_ptr<char[]> bytes;
};

// Every FRU code with every field at each extreme.
inline std::vector<orvex_loc_t> hostile_locations() {
    std::vector<orvex_loc_t> locs;
    for (orvex_fru_t fru : kAllFrus)
        for (int16_t v : kFields)
            locs.push_back(orvex_loc_t{fru, v, v, v, static_cast<uint16_t>(v)});
    return locs;
}

// A yes/no answer is 0 or 1, nothing else.
inline bool is_flag(int answer) { return answer == 0 || answer == 1; }

}  // namespace orvex_test
