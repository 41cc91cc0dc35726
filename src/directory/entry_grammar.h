// The grammar of the services file: the line kinds, one entry's parse into
// the spans of its fields and the diagnostics the parse reports, and the
// checked reading of a port word. Pure functions over a text, no state and
// no traces: the library's image is built from them, and orvexctl links
// them too, so the tool's verdicts are the library's own.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "directory/text_scan.h"
#include "orvex_platform.h"

namespace orvex {

// Most bytes of a services file the library reads: the offsets a 16-bit
// identifier field can carry. A longer file is reported at load; its tail
// is never served.
constexpr size_t kServedFileBytes = 65536;

// Bytes of `text` (the first `len` bytes of a file of `file_size`) that are
// served: all of them, or, when the file goes on past kServedFileBytes,
// those up to the end of the last line that ends within them. A line that
// starts below the cut and ends past it is not served: read cut short, its
// port word or its sections would be another entry's.
size_t served_length(const char *text, size_t len, size_t file_size);

// ---- Line kinds. ----

// Lines the line walks (reverse lookup, legacy backend) pass over: first
// character '#', a space or the newline.
constexpr bool walk_line_skipped(char first) {
    return first == '#' || first == ' ' || first == '\n';
}
// Lines a lookup by name can meet: a walked line whose first character is
// not white space either (a tab-led line is walked, never found by name).
constexpr bool line_reachable_by_name(char first) {
    return !walk_line_skipped(first) && !svc_is_space(first);
}

// Characters of a line that the walks read and print, without the newline.
constexpr size_t kWalkLineChars = 131;

// ---- One entry. ----

enum EntryField {
    kFieldKey,
    kFieldTransport,
    kFieldPort,
    kFieldOwner,
    kFieldLoc,
    kFieldFru,
    kFieldGroup,
    kFieldMode,
    kEntryFieldCount
};

struct WordSpan {
    uint32_t pos;
    uint32_t len;  // 0: the field is empty
};

// What a parse reports, in the order it reports it.
enum class EntryDiag : uint8_t {
    kSectionOne,      // debug: key, transport and port read
    kBadTermination,  // error: the fourth word does not begin with ':'
    kServerFields,    // debug: owner, loc and fru read
    kServerUnread,    // error: fewer than three words in section 2
    kGroupFields,     // debug: group and mode read
    kGroupUnread,     // error: section 4 is not "group NAME mode MODE"
};
constexpr int kEntryDiagMax = 3;

// Words of section 1 that make a position an entry for the lookups.
constexpr int kEntryMinWords = 3;
constexpr int kEntrySectionWords = 4;
// A section with fewer characters than this between its colons is absent.
constexpr size_t kMinSectionChars = 6;

struct EntryParse {
    // Words read for section 1: kScanEof when the text ends first,
    // kEntrySectionWords once the first colon closes it.
    int words;
    WordSpan field[kEntryFieldCount];
    WordSpan closing;  // the word that closes section 1, when read
    int diag_count;
    EntryDiag diag[kEntryDiagMax];
    int8_t diag_conversions[kEntryDiagMax];  // of kServerUnread, kGroupUnread
};

// Parses the entry at `pos`. The reads run on past the entry's line when it
// lacks its colons, as the file format has always been read; words are cut
// at kSvcWordMax characters and their rest is the next word.
EntryParse parse_entry(const SvcText &text, size_t pos);

// Trace level of a diagnostic (TRACE_LEVEL_DEBUG or TRACE_LEVEL_ERROR).
// Inline: the load asks it of every diagnostic of every line.
constexpr int entry_diag_level(EntryDiag diag) {
    switch (diag) {
        case EntryDiag::kBadTermination:
        case EntryDiag::kServerUnread:
        case EntryDiag::kGroupUnread: return TRACE_LEVEL_ERROR;
        case EntryDiag::kSectionOne:
        case EntryDiag::kServerFields:
        case EntryDiag::kGroupFields: break;
    }
    return TRACE_LEVEL_DEBUG;
}
// The text the library traces for diagnostic `index` of `entry`, formed in
// `buf` (always terminated, cut at `cap`).
void format_entry_diag(const SvcText &text, const EntryParse &entry, int index, char *buf,
                       size_t cap);

// ---- Port words. ----

// Largest port a numbered transport can carry.
constexpr uint32_t kMaxPortNumber = UINT16_MAX;

// A port word of a numbered transport: decimal digits only, 0 to 65535.
// Anything else (empty, a sign, letters, a larger number) is no port: a
// port cut to 16 bits would belong to another service.
bool port_word_value(const char *word, size_t len, uint16_t *port);

// Octal permission word; 0 when empty or not a number (a number with more
// after it counts up to where its digits end).
int32_t mode_word_value(const char *word);
// The same of the `len` bytes at `chars` (a word of the text, no NUL in it).
int32_t mode_text_value(const char *chars, size_t len);

}  // namespace orvex
