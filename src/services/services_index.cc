// Line-start index of the mapped services file. A lookup by name wants the
// line starts whose text begins with an entry key, in file order; sorting
// the line starts by their first word (ties in file order) makes all the
// words that begin with a key one contiguous range, found by binary search.
#include <string.h>

#include <algorithm>

#include "services_image.h"
#include "sid_layout.h"

namespace orvex {
namespace {

// A line that can begin with a key starts with a non-space character and
// ends with a newline unless it is the last: a 64 KiB text holds at most
// half as many such lines as bytes.
constexpr size_t kMaxIndexedLines = (size_t{kSidMaxOffset} + 1) / 2;

// Written once while a backend's init runs; read lock-free afterwards.
uint16_t g_line_starts[kMaxIndexedLines];
size_t g_line_count;
SvcText g_index_text;

size_t word_length(uint32_t offset) {
    size_t end = offset;
    while (end < g_index_text.size && !svc_is_space(g_index_text.data[end])) ++end;
    return end - offset;
}

// memcmp order of the first words, shorter first on a common prefix.
int compare_words(uint32_t a, uint32_t b) {
    const size_t la = word_length(a), lb = word_length(b);
    const int c = memcmp(g_index_text.data + a, g_index_text.data + b, std::min(la, lb));
    if (c != 0) return c;
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

bool line_before(uint16_t a, uint16_t b) {
    const int c = compare_words(a, b);
    return c != 0 ? c < 0 : a < b;
}

// Comparison of the line's first word with `key`, over the key's length
// only: 0 means the line begins with the key.
int compare_prefix(uint16_t line, const char *key, size_t key_len) {
    const size_t lw = word_length(line);
    const int c = memcmp(g_index_text.data + line, key, std::min(lw, key_len));
    if (c != 0) return c;
    return lw < key_len ? -1 : 0;
}

bool same_word(uint16_t a, uint16_t b) { return compare_words(a, b) == 0; }

}  // namespace

void services_index_build(const SvcText &text) {
    g_index_text = text;
    g_line_count = 0;
    const size_t limit = std::min(text.size, size_t{kSidMaxOffset} + 1);
    for (size_t pos = 0; pos < limit; pos = svc_find_char(text, pos, '\n') + 1) {
        if (!svc_is_space(text.data[pos]) && g_line_count < kMaxIndexedLines)
            g_line_starts[g_line_count++] = static_cast<uint16_t>(pos);
    }
    std::sort(g_line_starts, g_line_starts + g_line_count, line_before);
}

KeyOccurrences::KeyOccurrences(const char *key, size_t key_len, uint32_t start) : start_(start) {
    if (key_len == 0) return;
    const uint16_t *first = g_line_starts, *last = g_line_starts + g_line_count;
    const uint16_t *lo = std::partition_point(
        first, last, [&](uint16_t line) { return compare_prefix(line, key, key_len) < 0; });
    const uint16_t *hi = std::partition_point(
        lo, last, [&](uint16_t line) { return compare_prefix(line, key, key_len) == 0; });
    lo_ = static_cast<size_t>(lo - first);
    hi_ = static_cast<size_t>(hi - first);
    ordered_ = lo_ == hi_ || same_word(g_line_starts[lo_], g_line_starts[hi_ - 1]);
    cursor_ = lo_;
    if (ordered_)
        cursor_ = static_cast<size_t>(
            std::lower_bound(lo, hi, start, [](uint16_t line, uint32_t s) { return line < s; }) -
            first);
}

bool KeyOccurrences::next(uint32_t *offset) {
    if (ordered_) {
        if (cursor_ >= hi_) return false;
        *offset = g_line_starts[cursor_++];
        last_ = *offset;
        return true;
    }
    // Several words share the key as a prefix (hub__lipc, hub__lipcx): the
    // range is in word order, so pick the next offset in file order.
    int64_t best = -1;
    for (size_t i = lo_; i < hi_; ++i) {
        const int64_t line = g_line_starts[i];
        if (line > last_ && line >= start_ && (best < 0 || line < best)) best = line;
    }
    if (best < 0) return false;
    last_ = best;
    *offset = static_cast<uint32_t>(best);
    return true;
}

}  // namespace orvex
