// The mapped services file and its lookup index: process-wide state
// written only while a backend's init runs (under the start-up
// once-control), read without a lock afterwards.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "sid_layout.h"
#include "svc_text_scan.h"

namespace orvex {

constexpr const char *kServicesDefaultPath = "/usr/orvex/conf/global.service.conf";
constexpr const char *kLegacyServicesDefaultPath = "/usr/orvex/conf/services.conf";

// The path of the services file, at most kServicesPathMax characters.
constexpr size_t kServicesPathMax = 255;
struct ServicesPath {
    char text[kServicesPathMax + 1];
    // A path that does not fit is never cut (that could name another
    // file): `fits` is false, and `head`/`tail` hold its two parts for the
    // traces.
    bool fits;
    const char *head;
    const char *tail;
};

// "ORVEX_SRVCONF_PATH", else "SW_FRU_BASE" followed by the default, else
// the default (under the sysroot).
void services_path_form(const char *default_path, ServicesPath *out);

// Maps the file at `path` read-only and publishes it as the image; every
// failure is fatal (level-0 trace, abort).
void services_image_map(const ServicesPath &path);

// The mapped text, or nullptr while nothing is mapped.
const SvcText *services_image();
// Size of the mapped file (its text may end earlier, at a NUL).
size_t services_image_file_size();
// Largest offset the index and the identifiers can serve: the file size,
// or kSidMaxOffset for a file too large for 16-bit offsets.
uint16_t services_image_end();

// Calls `fn(offset)`, in file order, for every line start a lookup by name
// can meet: lines that begin with a non-space character, at offsets an
// identifier can carry.
template <class Fn>
void services_for_each_line_start(const SvcText &text, Fn fn) {
    const size_t limit = text.size <= kSidMaxOffset ? text.size : size_t{kSidMaxOffset} + 1;
    for (size_t pos = 0; pos < limit; pos = svc_find_char(text, pos, '\n') + 1)
        if (!svc_is_space(text.data[pos])) fn(static_cast<uint32_t>(pos));
}

// Line-start index, ordered by the first word of each line and, for equal
// words, by file order. Built once after mapping; lookups allocate
// nothing.
void services_index_build(const SvcText &text);

// Walks, in file order and from offset `start` on, the line starts whose
// text begins with `key` (the occurrences a text search for the key at
// line starts would meet).
class KeyOccurrences {
public:
    KeyOccurrences(const char *key, size_t key_len, uint32_t start);
    bool next(uint32_t *offset);

private:
    bool next_by_walk(uint32_t *offset);
    const char *key_ = nullptr;
    size_t key_len_ = 0;
    bool walk_ = false;  // no index: the text is walked
    size_t lo_ = 0;
    size_t hi_ = 0;
    size_t cursor_ = 0;
    bool ordered_ = true;  // one word group: the range is already in file order
    uint32_t start_ = 0;
    int64_t last_ = -1;
};

}  // namespace orvex
