// The mapped services file and its lookup index: process-wide state
// written only while a backend's init runs (under the start-up
// once-control), read without a lock afterwards.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "orvex_svcs.h"
#include "directory/sid_layout.h"
#include "directory/text_scan.h"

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

// Calls `fn(offset)`, in file order, for every line start at an offset a
// 16-bit field can carry: the lines that lookups, identifiers and the line
// walks (bounded by a FRU type's 16-bit end) can reach.
template <class Fn>
void services_for_each_line(const SvcText &text, Fn fn) {
    const size_t limit = text.size <= kSidMaxOffset ? text.size : size_t{kSidMaxOffset} + 1;
    for (size_t pos = 0; pos < limit; pos = svc_find_char(text, pos, '\n') + 1)
        fn(static_cast<uint32_t>(pos));
}

// The same for the line starts a lookup by name can meet: lines that begin
// with a non-space character.
template <class Fn>
void services_for_each_line_start(const SvcText &text, Fn fn) {
    services_for_each_line(text, [&](uint32_t pos) {
        if (!svc_is_space(text.data[pos])) fn(pos);
    });
}

// Line-start index, ordered by the first word of each line and, for equal
// words, by file order. Built once after mapping; lookups allocate
// nothing.
void services_index_build(const SvcText &text);

// Reverse-lookup index: per FRU type, the port numbers and port words of
// the entry lines a line walk parses, each sorted with ties in file order.
// Built once after mapping; queries allocate nothing.
void port_index_build(const SvcText &text);
// Whether the index was built over `text` (without memory for it, it was
// not, and reverse lookups walk the lines).
bool port_index_serves(const SvcText &text);

// An offset no line has.
constexpr uint32_t kNoLine = UINT32_MAX;
// Offset of the first line, in file order, at which a line walk for `fru`
// finds `port` (when not 0) or `portname` (when not null): a line the walk
// parses (neither comment nor blank) into three words or more, whose fru
// field is empty or names `fru` and whose port word reads as `port` in
// decimal or equals `portname`. kNoLine when no line carries it.
uint32_t port_index_first_carrier(orvex_fru_t fru, unsigned port, const char *portname);
// Offset of the first line a line walk parses whose parse reports an error
// (emits an error trace), or kNoLine.
uint32_t port_index_first_error();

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
