// The entry parser: four colon-closed sections, of which the second
// (owner, placement, FRU) and the fourth (group and mode) are optional.
#include "directory/entry_grammar.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "orvex_platform.h"

namespace orvex {
namespace {

constexpr char kColon = ':';
constexpr int kServerWords = 3;
constexpr int kGroupValues = 2;
constexpr uint32_t kDecimal = 10;
constexpr int kOctal = 8;

struct Colons {
    size_t open;
    size_t close;
};

// The colon pair that follows `from`: the first ':' at or after it and the
// next one. False when either is missing.
bool next_colons(const SvcText &text, size_t from, Colons *out) {
    out->open = svc_find_char(text, from, kColon);
    if (out->open >= text.size) return false;
    out->close = svc_find_char(text, out->open + 1, kColon);
    return out->close < text.size;
}

bool section_present(const Colons &c) { return c.close - c.open - 1 >= kMinSectionChars; }

void note(EntryParse *e, EntryDiag diag, int conversions = 0) {
    e->diag[e->diag_count] = diag;
    e->diag_conversions[e->diag_count] = static_cast<int8_t>(conversions);
    ++e->diag_count;
}

// Inline, so that the scanner's position stays in a register from word
// to word: the parse is a chain of such reads.
inline bool read_span(SvcScanner &scan, WordSpan *out) {
    size_t pos = 0, len = 0;
    if (!scan.word_span(&pos, &len)) return false;
    *out = WordSpan{static_cast<uint32_t>(pos), static_cast<uint32_t>(len)};
    return true;
}

// Reads up to `count` words into the fields `first..`: the number read, or
// kScanEof when none could be (scanf's count).
int read_fields(const SvcText &text, size_t pos, EntryParse *e, const EntryField *fields,
                int count) {
    SvcScanner scan(text, pos);
    int read = 0;
    while (read < count && read_span(scan, &e->field[fields[read]])) ++read;
    return read == 0 && count > 0 ? kScanEof : read;
}

void clear(EntryParse *e, std::initializer_list<EntryField> fields) {
    for (EntryField f : fields) e->field[f] = WordSpan{0, 0};
}

// False when the section cannot be read; owner, loc and fru are then
// cleared and the parse ends.
bool read_server_section(const SvcText &text, const Colons &c, EntryParse *e) {
    constexpr EntryField kFields[kServerWords] = {kFieldOwner, kFieldLoc, kFieldFru};
    const int n = read_fields(text, c.open + 1, e, kFields, kServerWords);
    if (n < kServerWords) {
        note(e, EntryDiag::kServerUnread, n);
        clear(e, {kFieldOwner, kFieldLoc, kFieldFru});
        return false;
    }
    note(e, EntryDiag::kServerFields);
    return true;
}

// scanf(" group %35s mode %35s"): the number of values read, kScanEof when
// the text ends before the first.
int scan_group_section(const SvcText &text, size_t pos, EntryParse *e) {
    SvcScanner scan(text, pos);
    bool ended = false;
    if (!scan.literal("group", &ended)) return ended ? kScanEof : 0;
    if (!read_span(scan, &e->field[kFieldGroup])) return kScanEof;
    if (!scan.literal("mode", &ended)) return 1;
    return read_span(scan, &e->field[kFieldMode]) ? kGroupValues : 1;
}

void read_group_section(const SvcText &text, const Colons &c, EntryParse *e) {
    const int n = scan_group_section(text, c.open + 1, e);
    if (n < kGroupValues) {
        note(e, EntryDiag::kGroupUnread, n);
        clear(e, {kFieldGroup, kFieldMode});
        return;
    }
    note(e, EntryDiag::kGroupFields);
}

// "%s" of a field: at most kSvcWordMax characters, never a NUL among them.
struct FieldText {
    int len;
    const char *chars;
};
FieldText field_text(const SvcText &text, const EntryParse &e, EntryField f) {
    return FieldText{static_cast<int>(e.field[f].len), text.data + e.field[f].pos};
}

}  // namespace

EntryParse parse_entry(const SvcText &text, size_t pos) {
    EntryParse e{};
    SvcScanner scan(text, pos);
    WordSpan *const section[kEntrySectionWords] = {&e.field[kFieldKey], &e.field[kFieldTransport],
                                                   &e.field[kFieldPort], &e.closing};
    int read = 0;
    while (read < kEntrySectionWords && read_span(scan, section[read])) ++read;
    e.words = read == 0 ? kScanEof : read;
    if (e.words < kEntrySectionWords) return e;

    if (text.data[e.closing.pos] != kColon) {
        note(&e, EntryDiag::kBadTermination);
        return e;
    }
    note(&e, EntryDiag::kSectionOne);

    Colons server;
    if (!next_colons(text, pos, &server)) return e;
    if (section_present(server) && !read_server_section(text, server, &e)) return e;

    Colons group;
    if (!next_colons(text, server.close + 1, &group) || !section_present(group)) return e;
    read_group_section(text, group, &e);
    return e;
}

void format_entry_diag(const SvcText &text, const EntryParse &e, int index, char *buf, size_t cap) {
    if (cap == 0) return;
    buf[0] = '\0';
    if (index < 0 || index >= e.diag_count) return;
    const FieldText key = field_text(text, e, kFieldKey);
    const int conversions = e.diag_conversions[index];
    auto f = [&](EntryField field) { return field_text(text, e, field); };
    switch (e.diag[index]) {
        case EntryDiag::kSectionOne: {
            const FieldText t = f(kFieldTransport), p = f(kFieldPort);
            snprintf(buf, cap, "service %.*s; transport %.*s; port %.*s;", key.len, key.chars,
                     t.len, t.chars, p.len, p.chars);
            break;
        }
        case EntryDiag::kBadTermination:
            snprintf(buf, cap, "invalid termination after service name %.*s, conversion %d",
                     key.len, key.chars, kEntrySectionWords);
            break;
        case EntryDiag::kServerFields: {
            const FieldText o = f(kFieldOwner), l = f(kFieldLoc), r = f(kFieldFru);
            snprintf(buf, cap, "owner %.*s; loc %.*s; fru %.*s;", o.len, o.chars, l.len, l.chars,
                     r.len, r.chars);
            break;
        }
        case EntryDiag::kServerUnread:
            snprintf(buf, cap,
                     "unable to read server parameters for service name %.*s conversion %d",
                     key.len, key.chars, conversions);
            break;
        case EntryDiag::kGroupFields: {
            const FieldText g = f(kFieldGroup), m = f(kFieldMode);
            snprintf(buf, cap, "group %.*s; mode %.*s", g.len, g.chars, m.len, m.chars);
            break;
        }
        case EntryDiag::kGroupUnread:
            snprintf(buf, cap, "unable to read server group for service name %.*s conversion %d",
                     key.len, key.chars, conversions);
            break;
    }
}

size_t served_length(const char *text, size_t len, size_t file_size) {
    if (len < kServedFileBytes || file_size <= kServedFileBytes) return len;
    const void *newline = memrchr(text, '\n', len);
    return newline ? static_cast<size_t>(static_cast<const char *>(newline) - text) + 1 : 0;
}

bool port_word_value(const char *word, size_t len, uint16_t *port) {
    if (len == 0) return false;
    uint32_t value = 0;
    for (size_t i = 0; i < len; ++i) {
        const char c = word[i];
        if (c < '0' || c > '9') return false;
        value = value * kDecimal + static_cast<uint32_t>(c - '0');
        if (value > kMaxPortNumber) return false;
    }
    *port = static_cast<uint16_t>(value);
    return true;
}

namespace {

constexpr size_t kPlainDigitsMax = 10;  // below INT32_MAX in octal

// Octal digits only (the usual "0660"), read without strtoul: false when
// the word is anything else.
bool plain_octal(const char *chars, size_t len, int32_t *value) {
    if (len == 0 || len > kPlainDigitsMax) return false;
    int32_t v = 0;
    for (size_t i = 0; i < len; ++i) {
        if (chars[i] < '0' || chars[i] > '7') return false;
        v = v * kOctal + (chars[i] - '0');
    }
    *value = v;
    return true;
}

}  // namespace

int32_t mode_text_value(const char *chars, size_t len) {
    int32_t value = 0;
    if (plain_octal(chars, len, &value)) return value;
    SvcWord word;
    svc_word_copy(chars, len, word);
    return mode_word_value(word);
}

int32_t mode_word_value(const char *word) {
    int32_t value = 0;
    if (plain_octal(word, strnlen(word, kPlainDigitsMax + 1), &value)) return value;
    // A minus sign is no mode: the conversion would wrap it, and by the
    // width of long (-37777777120 would be 0660 on a 32-bit target).
    if (word[0] == '-') return 0;
    char *end = nullptr;
    const unsigned long long mode = strtoull(word, &end, kOctal);
    return end == word || mode > INT32_MAX ? 0 : static_cast<int32_t>(mode);
}

}  // namespace orvex
