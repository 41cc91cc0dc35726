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

// One line start and the length of its first word (the sort key), kept
// together so that a search touches the text only to compare.
struct IndexedLine {
    uint16_t offset;
    uint16_t word_len;
};

// Written once while a backend's init runs; read lock-free afterwards.
IndexedLine g_lines[kMaxIndexedLines];
size_t g_line_count;
SvcText g_index_text;

uint16_t word_length(size_t offset) {
    size_t end = offset;
    while (end < g_index_text.size && !svc_is_space(g_index_text.data[end])) ++end;
    return static_cast<uint16_t>(std::min(end - offset, size_t{UINT16_MAX}));
}

// memcmp order of the first words, shorter first on a common prefix.
int compare_words(const IndexedLine &a, const IndexedLine &b) {
    const int c = memcmp(g_index_text.data + a.offset, g_index_text.data + b.offset,
                         std::min(a.word_len, b.word_len));
    if (c != 0) return c;
    return a.word_len < b.word_len ? -1 : (a.word_len > b.word_len ? 1 : 0);
}

bool line_before(const IndexedLine &a, const IndexedLine &b) {
    const int c = compare_words(a, b);
    return c != 0 ? c < 0 : a.offset < b.offset;
}

// Comparison of the line's first word with `key`, over the key's length
// only: 0 means the line begins with the key.
int compare_prefix(const IndexedLine &line, const char *key, size_t key_len) {
    const int c = memcmp(g_index_text.data + line.offset, key, std::min<size_t>(line.word_len, key_len));
    if (c != 0) return c;
    return line.word_len < key_len ? -1 : 0;
}

}  // namespace

void services_index_build(const SvcText &text) {
    g_index_text = text;
    g_line_count = 0;
    services_for_each_line_start(text, [](uint32_t pos) {
        if (g_line_count < kMaxIndexedLines)
            g_lines[g_line_count++] = {static_cast<uint16_t>(pos), word_length(pos)};
    });
    std::sort(g_lines, g_lines + g_line_count, line_before);
}

KeyOccurrences::KeyOccurrences(const char *key, size_t key_len, uint32_t start) : start_(start) {
    if (key_len == 0) return;
    const IndexedLine *first = g_lines, *last = g_lines + g_line_count;
    const IndexedLine *lo = std::partition_point(first, last, [&](const IndexedLine &line) {
        return compare_prefix(line, key, key_len) < 0;
    });
    // The words that begin with the key follow; there are few of them.
    const IndexedLine *hi = lo;
    while (hi < last && compare_prefix(*hi, key, key_len) == 0) ++hi;
    lo_ = static_cast<size_t>(lo - first);
    hi_ = static_cast<size_t>(hi - first);
    ordered_ = lo == hi || compare_words(*lo, hi[-1]) == 0;
    cursor_ = lo_;
    while (ordered_ && cursor_ < hi_ && g_lines[cursor_].offset < start) ++cursor_;
}

bool KeyOccurrences::next(uint32_t *offset) {
    if (ordered_) {
        if (cursor_ >= hi_) return false;
        *offset = g_lines[cursor_++].offset;
        last_ = *offset;
        return true;
    }
    // Several words share the key as a prefix (hub__lipc, hub__lipcx): the
    // range is in word order, so pick the next offset in file order.
    int64_t best = -1;
    for (size_t i = lo_; i < hi_; ++i) {
        const int64_t line = g_lines[i].offset;
        if (line > last_ && line >= start_ && (best < 0 || line < best)) best = line;
    }
    if (best < 0) return false;
    last_ = best;
    *offset = static_cast<uint32_t>(best);
    return true;
}

}  // namespace orvex
