// Line walks over the mapped services file (reverse lookup, legacy
// backend): a line at a time, copied into a buffer of the platform
// allocator for the traces and the word reads.
#include <errno.h>
#include <string.h>

#include "directory/backends.h"
#include "common/trace.h"

namespace orvex {
namespace {

constexpr const char *kLineBufferType = "BYTE";

}  // namespace

char *walk_line_buffer() {
    return static_cast<char *>(
        __tavlok_malloc(kWalkLineBuffer, kLineBufferType, ORVEX_SVCS_ALLOC_MODULE));
}

void walk_line_release(char *buf) { __tavlok_free(buf); }

size_t walk_line_copy(const SvcText &text, size_t pos, char *buf) {
    const size_t len = svc_line_length(text, pos);
    const size_t copied = len < kWalkLineChars ? len : kWalkLineChars;
    memcpy(buf, text.data + pos, copied);
    buf[copied] = '\0';
    const size_t next = pos + len + 1;  // past the newline
    return next < text.size ? next : text.size;
}

bool walk_line_skipped(char first) { return first == '#' || first == ' ' || first == '\n'; }

bool svc_entry_line_start(const SvcText &text, size_t offset) {
    if (offset >= text.size || (offset > 0 && text.data[offset - 1] != '\n')) return false;
    const char first = text.data[offset];
    return !walk_line_skipped(first) && !svc_is_space(first);
}

int reverse_lookup_answer(char *name, size_t len, const char *key) {
    copy_text(name, len, key);
    if (strlen(key) < len) return 0;
    SVC_DEBUG("Service name '%s' too long", name);
    return EINVAL;
}

}  // namespace orvex
