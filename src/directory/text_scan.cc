// Bounded scanf-like reads over the services file's text.
#include "directory/text_scan.h"

#include <limits.h>
#include <string.h>

namespace orvex {

void SvcScanner::skip_space() {
    while (pos_ < text_.size && svc_is_space(text_.data[pos_])) ++pos_;
}

bool SvcScanner::word_span(size_t *pos, size_t *len) {
    skip_space();
    if (at_end()) return false;
    const size_t n = svc_word_length(text_, pos_);
    *pos = pos_;
    *len = n;
    pos_ += n;
    return true;
}

bool SvcScanner::literal(const char *literal, bool *ended) {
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

size_t svc_find_char(SvcText text, size_t from, char c) {
    if (from >= text.size) return text.size;
    const void *hit = memchr(text.data + from, c, text.size - from);
    return hit ? static_cast<size_t>(static_cast<const char *>(hit) - text.data) : text.size;
}

size_t svc_line_length(SvcText text, size_t pos) {
    if (pos >= text.size) return 0;
    return svc_find_char(text, pos, '\n') - pos;
}

int svc_line_print_length(SvcText text, size_t pos, size_t max) {
    const size_t len = svc_line_length(text, pos);
    const size_t cut = len < max ? len : max;
    return cut > INT_MAX ? INT_MAX : static_cast<int>(cut);
}

}  // namespace orvex
