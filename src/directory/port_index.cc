// Reverse-lookup index of the mapped services file. A reverse lookup wants
// the first line, in file order, that the line walk finds carrying a port
// number or an endpoint name for a FRU type. Per FRU type, the port numbers
// and the port words of the entry lines that serve it, each sorted with ties
// in file order, put that line first among its equals: a binary search
// finds it, whatever the file's size.
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "common/location_record.h"
#include "common/trace.h"
#include "directory/backends.h"
#include "directory/image.h"
#include "directory/service_entry.h"

namespace orvex {
namespace {

constexpr const char *kIndexType = "svc_port_key";
constexpr int kDecimal = 10;
constexpr int kPortWord = 3;  // of section 1: key, transport, port

// Sorted by number, then offset (file order).
struct NumberKey {
    uint32_t number;
    uint16_t offset;  // of the line
};

// Sorted by the port word's characters (memcmp order, shorter first on a
// common prefix), then offset. The word is read in place from the mapped
// text, which lives as long as the process.
struct NameKey {
    uint32_t word;  // position of the port word in the text
    uint16_t offset;
    uint8_t len;
};
static_assert(kSidMaxOffset <= UINT16_MAX, "walked lines have 16-bit offsets");
static_assert(kSvcWordMax <= UINT8_MAX, "a word's length fits a byte");

struct KeyRange {
    size_t begin;
    size_t end;
};

// Written once while a backend's init runs; read lock-free afterwards.
NumberKey *g_numbers;
NameKey *g_names;
KeyRange g_number_range[ORVEX_FRU_COUNT];
KeyRange g_name_range[ORVEX_FRU_COUNT];
uint32_t g_first_error = kNoLine;
SvcText g_text;
bool g_ready;

void release_index() {
    __tavlok_free(g_numbers);
    __tavlok_free(g_names);
    g_numbers = nullptr;
    g_names = nullptr;
    g_ready = false;
    g_first_error = kNoLine;
    for (orvex_fru_t fru = 0; fru < ORVEX_FRU_COUNT; ++fru)
        g_number_range[fru] = g_name_range[fru] = KeyRange{0, 0};
}

// What the walk's parse of one line says about the port.
struct PortLine {
    uint16_t offset;
    bool entry;        // three words or more: the walk tests its port
    bool reports_errors;
    uint64_t number;   // the port word read as the walk reads it
    NameKey name;
    ServiceEntry fields;
};

// The port word in place: the parser's third word ends where a scanner
// from the line's start stands after three words.
NameKey port_word_key(const SvcText &text, uint16_t offset) {
    SvcScanner scan(text, offset);
    SvcWord word;
    for (int i = 0; i < kPortWord; ++i) scan.word(word);
    const size_t len = strlen(word);
    return NameKey{static_cast<uint32_t>(scan.position() - len), offset, static_cast<uint8_t>(len)};
}

// Calls `fn(line)` for every line the walk parses (not a comment or blank
// line), in file order.
template <class Fn>
void for_each_walked_line(const SvcText &text, Fn fn) {
    services_for_each_line(text, [&](uint32_t offset) {
        if (walk_line_skipped(text.data[offset])) return;
        PortLine line{};
        line.offset = static_cast<uint16_t>(offset);
        const int words =
            parse_service_entry_quietly(text, offset, &line.fields, &line.reports_errors);
        line.entry = words >= kEntryMinWords;
        if (line.entry) {
            line.number = strtoull(line.fields.port, nullptr, kDecimal);
            line.name = port_word_key(text, line.offset);
        }
        fn(line);
    });
}

// Port 0 is never looked for, and a number beyond `unsigned` never equals
// one.
bool number_indexed(uint64_t number) { return number != 0 && number <= UINT_MAX; }

int compare_word(const NameKey &key, const char *word, size_t len) {
    const int c = memcmp(g_text.data + key.word, word, std::min<size_t>(key.len, len));
    if (c != 0) return c;
    return key.len < len ? -1 : (key.len > len ? 1 : 0);
}

bool name_before(const NameKey &a, const NameKey &b) {
    const int c = compare_word(a, g_text.data + b.word, b.len);
    return c != 0 ? c < 0 : a.offset < b.offset;
}

bool number_before(const NumberKey &a, const NumberKey &b) {
    return a.number != b.number ? a.number < b.number : a.offset < b.offset;
}

struct KeyCounts {
    size_t numbers[ORVEX_FRU_COUNT];
    size_t names[ORVEX_FRU_COUNT];
};

// Lays the FRU types' ranges out one after the other, empty until filled;
// answers the keys of all of them.
size_t lay_out(const size_t *counts, KeyRange *ranges) {
    size_t total = 0;
    for (orvex_fru_t fru = 0; fru < ORVEX_FRU_COUNT; ++fru) {
        ranges[fru] = KeyRange{total, total};
        total += counts[fru];
    }
    return total;
}

template <class Key>
Key *allocate_keys(size_t count) {
    return static_cast<Key *>(
        __tavlok_calloc(count ? count : 1, sizeof(Key), kIndexType, ORVEX_SVCS_ALLOC_MODULE));
}

template <class Fn>
void for_each_served_fru(const PortLine &line, Fn fn) {
    for (orvex_fru_t fru = 0; fru < ORVEX_FRU_COUNT; ++fru)
        if (fru_valid(fru) && entry_serves_fru(line.fields, fru)) fn(fru);
}

// Also notes the first line whose parse reports an error.
KeyCounts count_keys(const SvcText &text) {
    KeyCounts counts{};
    for_each_walked_line(text, [&counts](const PortLine &line) {
        if (line.reports_errors && g_first_error == kNoLine) g_first_error = line.offset;
        if (!line.entry) return;
        for_each_served_fru(line, [&](orvex_fru_t fru) {
            ++counts.names[fru];
            if (number_indexed(line.number)) ++counts.numbers[fru];
        });
    });
    return counts;
}

void fill_keys(const SvcText &text) {
    for_each_walked_line(text, [](const PortLine &line) {
        if (!line.entry) return;
        for_each_served_fru(line, [&](orvex_fru_t fru) {
            g_names[g_name_range[fru].end++] = line.name;
            if (number_indexed(line.number))
                g_numbers[g_number_range[fru].end++] =
                    NumberKey{static_cast<uint32_t>(line.number), line.offset};
        });
    });
}

uint32_t first_number(orvex_fru_t fru, unsigned port) {
    const NumberKey *begin = g_numbers + g_number_range[fru].begin;
    const NumberKey *end = g_numbers + g_number_range[fru].end;
    const NumberKey *it = std::lower_bound(
        begin, end, port, [](const NumberKey &k, unsigned p) { return k.number < p; });
    return it != end && it->number == port ? it->offset : kNoLine;
}

uint32_t first_name(orvex_fru_t fru, const char *portname) {
    // A port word holds at most kSvcWordMax characters: a longer name
    // equals none, and its length need not be measured further.
    const size_t len = strnlen(portname, kSvcWordMax + 1);
    if (len > kSvcWordMax) return kNoLine;
    const NameKey *begin = g_names + g_name_range[fru].begin;
    const NameKey *end = g_names + g_name_range[fru].end;
    const NameKey *it = std::lower_bound(begin, end, portname, [len](const NameKey &k, const char *p) {
        return compare_word(k, p, len) < 0;
    });
    return it != end && compare_word(*it, portname, len) == 0 ? it->offset : kNoLine;
}

}  // namespace

void port_index_build(const SvcText &text) {
    release_index();
    g_text = text;
    // The line offsets are 16-bit; so is every FRU type's end, which bounds
    // the walks: a line at a larger offset is never walked.
    const KeyCounts counts = count_keys(text);
    const size_t numbers = lay_out(counts.numbers, g_number_range);
    const size_t names = lay_out(counts.names, g_name_range);
    g_numbers = allocate_keys<NumberKey>(numbers);
    g_names = allocate_keys<NameKey>(names);
    if (!g_numbers || !g_names) return release_index();
    fill_keys(text);
    for (orvex_fru_t fru = 0; fru < ORVEX_FRU_COUNT; ++fru) {
        std::sort(g_numbers + g_number_range[fru].begin, g_numbers + g_number_range[fru].end,
                  number_before);
        std::sort(g_names + g_name_range[fru].begin, g_names + g_name_range[fru].end, name_before);
    }
    g_ready = true;
}

bool port_index_serves(const SvcText &text) {
    return g_ready && text.data == g_text.data && text.size == g_text.size;
}

uint32_t port_index_first_carrier(orvex_fru_t fru, unsigned port, const char *portname) {
    if (!g_ready || !fru_valid(fru)) return kNoLine;
    const uint32_t by_number = port != 0 ? first_number(fru, port) : kNoLine;
    const uint32_t by_name = portname ? first_name(fru, portname) : kNoLine;
    return std::min(by_number, by_name);
}

uint32_t port_index_first_error() { return g_first_error; }

}  // namespace orvex
