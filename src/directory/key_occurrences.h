// The occurrences of a key that a text search at line starts meets, from
// the sorted key view of an image: the records whose key begins with it
// form one range; they are visited in file order.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "directory/image.h"

namespace orvex {

// Bytes of a key kept in its head: most comparisons end there.
constexpr size_t kKeyHeadBytes = sizeof(uint64_t);

// Keys hold no NUL (the text ends at the first one), so zero padding orders
// a shorter key before the longer keys it begins.
inline uint64_t key_head(const char *key, size_t len) {
    constexpr unsigned kBitsPerByte = 8;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (len >= kKeyHeadBytes) {
        uint64_t word;
        memcpy(&word, key, sizeof word);
        return __builtin_bswap64(word);
    }
#endif
    uint64_t head = 0;
    for (size_t i = 0; i < kKeyHeadBytes; ++i)
        head = (head << kBitsPerByte) | (i < len ? static_cast<unsigned char>(key[i]) : 0u);
    return head;
}

// Hash of a key for the exact-key table: its head, its last bytes and its
// length mixed; keys that share all three only probe further.
inline uint32_t key_hash(const char *key, size_t len) {
    const uint64_t head = key_head(key, len);
    constexpr uint64_t kMixHead = 0x9E3779B97F4A7C15ULL;
    constexpr uint64_t kMixTail = 0xC2B2AE3D27D4EB4FULL;
    constexpr unsigned kHighHalf = 32;
    uint64_t tail = 0;
    if (len > kKeyHeadBytes) memcpy(&tail, key + len - kKeyHeadBytes, kKeyHeadBytes);
    const uint64_t h = (head * kMixHead) ^ (tail * kMixTail) ^ len;
    return static_cast<uint32_t>(h ^ (h >> kHighHalf));
}

// KeyEntry::tag of a key's hash: bits the table's index does not use.
inline uint8_t key_tag(uint32_t hash) {
    constexpr unsigned kTagShift = 24;
    return static_cast<uint8_t>(hash >> kTagShift);
}

// The key of a view entry: the line of its record starts with it.
inline uint32_t key_pos(const ImageBase &image, const KeyEntry &e) { return image.offsets[e.rec]; }
inline const char *key_text(const ImageBase &image, const KeyEntry &e) {
    return image.text.data + key_pos(image, e);
}

// Whether `len` bytes at `a` and `b` are equal: keys are short, and words
// compared in place beat a call of memcmp. Reads only within both.
inline bool short_text_equal(const char *a, const char *b, size_t len) {
    auto word_at = [](const char *p) {
        uint64_t w;
        memcpy(&w, p, sizeof w);
        return w;
    };
    if (len < kKeyHeadBytes) return memcmp(a, b, len) == 0;
    // Whole words from the start, then the last word (overlapping).
    for (size_t i = 0; i + kKeyHeadBytes < len; i += kKeyHeadBytes)
        if (word_at(a + i) != word_at(b + i)) return false;
    return word_at(a + len - kKeyHeadBytes) == word_at(b + len - kKeyHeadBytes);
}

// Index in image.keys of the first entry whose key is exactly `key`, or
// image.key_count.
inline size_t exact_key_index(const ImageBase &image, const char *key, size_t len) {
    const uint32_t hash = key_hash(key, len);
    const uint8_t tag = key_tag(hash);
    for (uint32_t at = hash & image.key_slot_mask;; at = (at + 1) & image.key_slot_mask) {
        const uint16_t slot = image.key_slots[at];
        if (slot == kNoKeySlot) return image.key_count;
        const KeyEntry &e = image.keys[slot];
        if (e.len == len && e.tag == tag && short_text_equal(key_text(image, e), key, len))
            return slot;
    }
}

// memcmp order over the first `len` bytes of the entry's key against
// `key`: 0 when the entry's key begins with `key`.
inline int compare_key_prefix(const ImageBase &image, const KeyEntry &entry, const char *key,
                              size_t len) {
    const int c = memcmp(key_text(image, entry), key, std::min<size_t>(entry.len, len));
    if (c != 0) return c;
    return entry.len < len ? -1 : 0;
}

// The range of keys that begin with `key`.
struct KeyRange {
    const KeyEntry *begin;
    const KeyEntry *end;
};

// `lo` is where the range starts: the first entry not below `key`.
inline KeyRange range_from(const ImageBase &image, const KeyEntry *lo, const char *key,
                           size_t len) {
    const KeyEntry *last = image.keys + image.key_count;
    const KeyEntry *hi = lo;
    // Entries from `lo` on are not below `key`: one that begins with it
    // is at least as long and equal over its length.
    while (hi < last && hi->len >= len && short_text_equal(key_text(image, *hi), key, len)) ++hi;
    return KeyRange{lo, hi};
}

inline KeyRange keys_beginning_with(const ImageBase &image, const char *key, size_t len) {
    const KeyEntry *first = image.keys, *last = image.keys + image.key_count;
    const KeyEntry *lo = std::partition_point(
        first, last, [&](const KeyEntry &e) { return compare_key_prefix(image, e, key, len) < 0; });
    return range_from(image, lo, key, len);
}

inline bool has_space(const char *text, size_t len) {
    for (size_t i = 0; i < len; ++i)
        if (svc_is_space(text[i])) return true;
    return false;
}

// Sorted keys: the first and last of a range are equal only when all are.
inline bool same_key(const ImageBase &image, const KeyEntry &a, const KeyEntry &b) {
    return &a == &b ||
           (a.len == b.len && memcmp(key_text(image, a), key_text(image, b), a.len) == 0);
}

// Ranges of keys up to this long are merged into file order by picking;
// longer ones by a walk of their records.
constexpr size_t kMergeByPickMax = 32;

// Calls visit(rec) for each record whose key a text search for `key` at
// line starts from `start` meets, in file order, until visit answers
// true. Every record visited has a key that begins with `key` (or, for a
// key with white space, with its first word), so a visited record whose
// key is exactly key_len long has the key itself.
template <class Visit>
void for_each_key_occurrence(const ImageBase &image, const char *key, size_t key_len,
                             uint32_t start, Visit visit) {
    if (key_len == 0) return;
    // The key itself, when some line has it, starts the range (a key sorts
    // before the longer keys it begins) and holds no white space.
    const size_t exact = exact_key_index(image, key, key_len);
    size_t word_len = key_len;
    KeyRange range{};
    if (exact < image.key_count) {
        const KeyEntry *first = image.keys + exact;
        range = first->next_begins_alike ? range_from(image, first, key, key_len)
                                         : KeyRange{first, first + 1};
    } else {
        // A key with white space in it begins a line only where the
        // line's first word is the key's first word and the text goes on
        // alike.
        word_len = 0;
        while (word_len < key_len && !svc_is_space(key[word_len])) ++word_len;
        range = keys_beginning_with(image, key, word_len);
    }
    const bool spaced = word_len < key_len;
    auto occurs_at = [&](uint32_t pos, size_t len) {
        if (pos < start) return false;
        if (!spaced) return true;
        return len == word_len && image.text.size - pos >= key_len &&
               memcmp(image.text.data + pos, key, key_len) == 0;
    };
    auto occurs = [&](const KeyEntry &e) { return occurs_at(key_pos(image, e), e.len); };
    // Keys equal to the searched word come first, already in file order.
    const bool ordered = range.begin == range.end || same_key(image, *range.begin, range.end[-1]);
    if (ordered) {
        for (const KeyEntry *e = range.begin; e < range.end; ++e)
            if (occurs(*e) && visit(e->rec)) return;
        return;
    }
    const size_t count = static_cast<size_t>(range.end - range.begin);
    if (count <= kMergeByPickMax) {
        // A range that also holds longer keys (hub__lipc, hub__lipcx) is
        // merged into file order by picking the next offset each time.
        int64_t last = -1;
        for (;;) {
            const KeyEntry *best = nullptr;
            for (const KeyEntry *e = range.begin; e < range.end; ++e)
                if (key_pos(image, *e) > last && occurs(*e) &&
                    (!best || key_pos(image, *e) < key_pos(image, *best)))
                    best = e;
            if (!best) return;
            last = key_pos(image, *best);
            if (visit(best->rec)) return;
        }
    }
    // Picking costs the square of a long range: the records between its
    // first and last are walked in file order instead, and those whose key
    // begins with the word are the range's own.
    uint16_t first = UINT16_MAX, last = 0;
    for (const KeyEntry *e = range.begin; e < range.end; ++e) {
        first = std::min(first, e->rec);
        last = std::max(last, e->rec);
    }
    for (size_t rec = first; rec <= last; ++rec) {
        const uint32_t pos = image.offsets[rec];
        if (!line_reachable_by_name(image.text.data[pos])) continue;
        const size_t len = svc_word_length(image.text, pos);
        if (len >= word_len && memcmp(image.text.data + pos, key, word_len) == 0 &&
            occurs_at(pos, len) && visit(static_cast<uint16_t>(rec)))
            return;
    }
}

}  // namespace orvex
