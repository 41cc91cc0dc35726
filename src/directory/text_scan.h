// Bounded reading of the services file's text. The text is not
// NUL-terminated, so every read here is limited by an explicit end and
// never touches the byte after it. The word reads behave like scanf's
// "%35s" and literal directives: leading white space is skipped, a long
// word is cut and its rest is the next word.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace orvex {

// Most characters of one word of the services file.
constexpr size_t kSvcWordMax = 35;
using SvcWord = char[kSvcWordMax + 1];

// Text [data, data + size); `size` stops at the first NUL of the file.
struct SvcText {
    const char *data;
    size_t size;
};

// The white space of scanf: space, \t, \n, \v, \f and \r.
struct SvcSpaceTable {
    bool space[256];
    constexpr SvcSpaceTable() : space() {
        constexpr char kSpaces[] = " \t\n\v\f\r";
        for (const char *c = kSpaces; *c; ++c) space[static_cast<unsigned char>(*c)] = true;
    }
};
inline constexpr SvcSpaceTable kSvcSpaces{};
static_assert(kSvcSpaces.space[static_cast<unsigned char>('\v')] && !kSvcSpaces.space[0],
              "scanf white space only");

constexpr bool svc_is_space(char c) { return kSvcSpaces.space[static_cast<unsigned char>(c)]; }

// Result of a scanf-like read of several conversions: the number
// assigned, or kScanEof when the text ended before the first one.
constexpr int kScanEof = -1;

class SvcScanner {
public:
    SvcScanner(SvcText text, size_t pos) : text_(text), pos_(pos < text.size ? pos : text.size) {}

    // Skips white space, then finds up to kSvcWordMax non-space characters:
    // where the word starts and its length. False at the end of the text.
    bool word_span(size_t *pos, size_t *len);
    // Skips white space, then matches `literal` exactly. False when it
    // does not match or the text ends; `ended` tells which.
    bool literal(const char *literal, bool *ended);
    bool at_end() const { return pos_ >= text_.size; }
    // Where the next read starts: just past the last word or literal read.
    size_t position() const { return pos_; }

private:
    void skip_space() {
        while (pos_ < text_.size && svc_is_space(text_.data[pos_])) ++pos_;
    }
    SvcText text_;
    size_t pos_;
};

// Length of the word that starts at `pos` (not white space): its
// non-blank characters, at most kSvcWordMax. A word read there by
// SvcScanner::word_span has this length.
inline size_t svc_word_length(SvcText text, size_t pos) {
    if (pos >= text.size) return 0;
    const size_t room = text.size - pos < kSvcWordMax ? text.size - pos : kSvcWordMax;
    const char *start = text.data + pos;
    size_t n = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Eight bytes at a time while they lie within the room: the lowest
    // byte below 0x21 that the test flags is a true one (borrows only run
    // upward from it), and white space is among those bytes. A flagged
    // byte that is not white space (a control byte) belongs to the word:
    // the bytes from there are read one by one.
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHighs = 0x8080808080808080ULL;
    constexpr uint64_t kBelowWordChars = 0x21 * kOnes;
    constexpr unsigned kBitsPerByte = 8;
    while (n + sizeof(uint64_t) <= room) {
        uint64_t word;
        memcpy(&word, start + n, sizeof word);
        const uint64_t flagged = (word - kBelowWordChars) & ~word & kHighs;
        if (flagged == 0) {
            n += sizeof word;
            continue;
        }
        n += static_cast<size_t>(__builtin_ctzll(flagged)) / kBitsPerByte;
        break;
    }
#endif
    while (n < room && !svc_is_space(start[n])) ++n;
    return n;
}

// The `len` bytes at `chars` as a terminated word, cut at kSvcWordMax.
inline void svc_word_copy(const char *chars, size_t len, SvcWord &out) {
    const size_t n = len < kSvcWordMax ? len : kSvcWordMax;
    memcpy(out, chars, n);
    out[n] = '\0';
}

// Position of the first `c` in [from, text.size), or text.size.
inline size_t svc_find_char(SvcText text, size_t from, char c) {
    if (from >= text.size) return text.size;
    const void *hit = memchr(text.data + from, c, text.size - from);
    return hit ? static_cast<size_t>(static_cast<const char *>(hit) - text.data) : text.size;
}

// The scanner's reads are inline: the load parses every line with them.
inline bool SvcScanner::word_span(size_t *pos, size_t *len) {
    skip_space();
    if (at_end()) return false;
    const size_t n = svc_word_length(text_, pos_);
    *pos = pos_;
    *len = n;
    pos_ += n;
    return true;
}

inline bool SvcScanner::literal(const char *literal, bool *ended) {
    skip_space();
    *ended = false;
    for (const char *c = literal; *c; ++c, ++pos_) {
        if (at_end()) {
            *ended = true;
            return false;
        }
        if (text_.data[pos_] != *c) return false;
    }
    return true;
}

// Length of the line that starts at `pos`, without its newline.
size_t svc_line_length(SvcText text, size_t pos);

// Line text printable with "%.*s": the line at `pos` without its newline,
// at most `max` characters.
int svc_line_print_length(SvcText text, size_t pos, size_t max);

}  // namespace orvex
