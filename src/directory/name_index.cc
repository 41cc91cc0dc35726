// Line-start index of the mapped services file. A lookup by name wants the
// line starts whose text begins with an entry key, in file order; sorting
// the line starts by their first word (ties in file order) makes all the
// words that begin with a key one contiguous range, found by binary search.
#include <string.h>

#include <algorithm>

#include "directory/image.h"
#include "common/trace.h"
#include "directory/sid_layout.h"

namespace orvex {
namespace {

constexpr const char *kIndexType = "svc_index_line";
// Bytes of a word kept in its index entry: most comparisons end there.
constexpr size_t kHeadBytes = sizeof(uint64_t);
constexpr unsigned kBitsPerByte = 8;

struct IndexedLine {
    uint64_t head;      // the word's first bytes, big-endian, zero-padded
    uint16_t offset;    // of the line
    uint16_t word_len;  // of its first word (the sort key)
};

// Written once while a backend's init runs; read lock-free afterwards.
// Without memory for the index, lookups walk the lines instead.
IndexedLine *g_lines;
size_t g_line_count;
SvcText g_index_text;

uint16_t word_length(size_t offset) {
    size_t end = offset;
    while (end < g_index_text.size && !svc_is_space(g_index_text.data[end])) ++end;
    return static_cast<uint16_t>(std::min(end - offset, size_t{UINT16_MAX}));
}

// Words hold no NUL (the text ends at the first one), so zero padding
// orders a shorter word before the longer words it begins.
uint64_t word_head(const char *word, size_t len) {
    uint64_t head = 0;
    for (size_t i = 0; i < kHeadBytes; ++i)
        head = (head << kBitsPerByte) | (i < len ? static_cast<unsigned char>(word[i]) : 0u);
    return head;
}

IndexedLine indexed_line(uint32_t offset) {
    const uint16_t len = word_length(offset);
    return IndexedLine{word_head(g_index_text.data + offset, len), static_cast<uint16_t>(offset),
                       len};
}

int compare_tails(const char *a, size_t la, const char *b, size_t lb) {
    const size_t common = std::min(la, lb);
    const int c = common > kHeadBytes ? memcmp(a + kHeadBytes, b + kHeadBytes, common - kHeadBytes)
                                      : 0;
    if (c != 0) return c;
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

// memcmp order of the first words, shorter first on a common prefix.
int compare_words(const IndexedLine &a, const IndexedLine &b) {
    if (a.head != b.head) return a.head < b.head ? -1 : 1;
    return compare_tails(g_index_text.data + a.offset, a.word_len, g_index_text.data + b.offset,
                         b.word_len);
}

bool line_before(const IndexedLine &a, const IndexedLine &b) {
    const int c = compare_words(a, b);
    return c != 0 ? c < 0 : a.offset < b.offset;
}

struct Key {
    const char *text;
    size_t len;
    uint64_t head;
    uint64_t head_mask;  // the key's own bytes of `head`
};

Key make_key(const char *text, size_t len) {
    const size_t n = std::min(len, kHeadBytes);
    const uint64_t mask = n == kHeadBytes ? ~uint64_t{0} : ~(~uint64_t{0} >> (n * kBitsPerByte));
    return Key{text, len, word_head(text, len), mask};
}

// Comparison of a word with the key over the key's length only: 0 means
// the word begins with the key.
int compare_prefix(uint64_t head, const char *word, size_t word_len, const Key &key) {
    const uint64_t h = head & key.head_mask;
    if (h != key.head) return h < key.head ? -1 : 1;
    if (key.len <= kHeadBytes) return 0;
    // The heads are equal and the key fills its head: the word has at
    // least kHeadBytes characters too.
    const size_t common = std::min(word_len, key.len);
    const int c = memcmp(word + kHeadBytes, key.text + kHeadBytes, common - kHeadBytes);
    if (c != 0) return c;
    return word_len < key.len ? -1 : 0;
}

int compare_prefix(const IndexedLine &line, const Key &key) {
    return compare_prefix(line.head, g_index_text.data + line.offset, line.word_len, key);
}

// A key with white space in it can begin a line but never a line's first
// word: the index cannot see its occurrences, the text search can.
bool key_has_space(const char *key, size_t key_len) {
    for (size_t i = 0; i < key_len; ++i)
        if (svc_is_space(key[i])) return true;
    return false;
}

}  // namespace

void services_index_build(const SvcText &text) {
    __tavlok_free(g_lines);
    g_index_text = text;
    g_line_count = 0;
    size_t count = 0;
    services_for_each_line_start(text, [&](uint32_t) { ++count; });
    g_lines = static_cast<IndexedLine *>(
        __tavlok_calloc(count ? count : 1, sizeof(IndexedLine), kIndexType, ORVEX_SVCS_ALLOC_MODULE));
    if (!g_lines) {
        SVC_ERROR("No memory for the index of the services file: lookups walk its lines");
        return;
    }
    services_for_each_line_start(text, [](uint32_t pos) { g_lines[g_line_count++] = indexed_line(pos); });
    std::sort(g_lines, g_lines + g_line_count, line_before);
}

KeyOccurrences::KeyOccurrences(const char *key, size_t key_len, uint32_t start) : start_(start) {
    key_ = key;
    key_len_ = key_len;
    if (key_len == 0) return;
    if (!g_lines || key_has_space(key, key_len)) {
        walk_ = true;
        cursor_ = start;
        return;
    }
    const Key k = make_key(key, key_len);
    const IndexedLine *first = g_lines, *last = g_lines + g_line_count;
    const IndexedLine *lo = std::partition_point(
        first, last, [&](const IndexedLine &line) { return compare_prefix(line, k) < 0; });
    // The words that begin with the key follow; there are few of them.
    const IndexedLine *hi = lo;
    while (hi < last && compare_prefix(*hi, k) == 0) ++hi;
    lo_ = static_cast<size_t>(lo - first);
    hi_ = static_cast<size_t>(hi - first);
    ordered_ = lo == hi || compare_words(*lo, hi[-1]) == 0;
    cursor_ = lo_;
    while (ordered_ && cursor_ < hi_ && g_lines[cursor_].offset < start) ++cursor_;
}

bool KeyOccurrences::next(uint32_t *offset) {
    if (walk_) return next_by_walk(offset);
    if (ordered_) {
        if (cursor_ >= hi_) return false;
        *offset = g_lines[cursor_++].offset;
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

// The same occurrences, from the text itself: the line starts at which the
// key's characters stand.
bool KeyOccurrences::next_by_walk(uint32_t *offset) {
    const SvcText &text = g_index_text;
    const size_t limit = std::min(text.size, size_t{kSidMaxOffset} + 1);
    for (size_t pos = cursor_; pos < limit; pos = svc_find_char(text, pos, '\n') + 1) {
        const bool line_start = pos == 0 || text.data[pos - 1] == '\n';
        if (!line_start || text.size - pos < key_len_ ||
            memcmp(text.data + pos, key_, key_len_) != 0)
            continue;
        cursor_ = svc_find_char(text, pos, '\n') + 1;
        *offset = static_cast<uint32_t>(pos);
        return true;
    }
    cursor_ = limit;
    return false;
}

}  // namespace orvex
