// Lookups shared by the name tables, and the error-slot protocol of the
// conversions:
//  - a non-null `err` already holding a nonzero value makes a conversion
//    do nothing and answer its failure value (nullptr for code to text,
//    all 32 bits set for text to code);
//  - text to code sets *err to ENOENT before it searches and to 0 when it
//    finds the text;
//  - code to text leaves *err alone for a code in its table and sets
//    ENOENT for a code outside it.
// Tables are constexpr arrays whose row index is the code; nothing here
// allocates.
#pragma once

#include <errno.h>
#include <stddef.h>
#include <stdint.h>

#include <array>

namespace orvex {

constexpr uint32_t kCodeLookupFailed = UINT32_MAX;
constexpr size_t kNoRow = SIZE_MAX;

enum class Match { kExact, kIgnoreCase };

inline bool error_slot_busy(const int *err) { return err && *err != 0; }

inline void error_slot_set(int *err, int value) {
    if (err) *err = value;
}

constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Byte-wise equality; kIgnoreCase folds ASCII letters only.
constexpr bool text_equal(const char *a, const char *b, Match how) {
    for (;; ++a, ++b) {
        const char x = how == Match::kIgnoreCase ? ascii_lower(*a) : *a;
        const char y = how == Match::kIgnoreCase ? ascii_lower(*b) : *b;
        if (x != y) return false;
        if (x == '\0') return true;
    }
}

// First row, in code order, whose `column` equals `text`; rows without a
// text (nullptr) never match.
template <typename Row, size_t N>
constexpr size_t find_row(const std::array<Row, N> &table, const char *Row::*column,
                          const char *text, Match how) {
    if (!text) return kNoRow;
    for (size_t i = 0; i < N; ++i) {
        const char *name = table[i].*column;
        if (name && text_equal(name, text, how)) return i;
    }
    return kNoRow;
}

// Text to code with the error slot around `search`, which answers the row
// found or kNoRow; `not_found` is the code answered for a text in no row.
template <typename Search>
uint32_t text_to_code_by(Search search, uint32_t not_found, int *err) {
    if (error_slot_busy(err)) return kCodeLookupFailed;
    error_slot_set(err, ENOENT);
    const size_t row = search();
    if (row == kNoRow) return not_found;
    error_slot_set(err, 0);
    return static_cast<uint32_t>(row);
}

template <typename Row, size_t N>
uint32_t text_to_code(const std::array<Row, N> &table, const char *Row::*column, const char *text,
                      Match how, uint32_t not_found, int *err) {
    return text_to_code_by([&] { return find_row(table, column, text, how); }, not_found, err);
}

// Code to text with the error slot; `outside` is answered (with ENOENT)
// for a code past the table.
template <typename Row, size_t N>
const char *code_to_text(const std::array<Row, N> &table, const char *Row::*column, uint32_t code,
                         const char *outside, int *err) {
    if (error_slot_busy(err)) return nullptr;
    if (code >= N) {
        error_slot_set(err, ENOENT);
        return outside;
    }
    return table[code].*column;
}

// Code to text without an error slot.
template <typename Row, size_t N>
const char *code_to_text_or(const std::array<Row, N> &table, const char *Row::*column,
                            uint32_t code, const char *outside) {
    return code < N ? table[code].*column : outside;
}

}  // namespace orvex
