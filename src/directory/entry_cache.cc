// Entries parsed once at load. A lookup by name parses every occurrence of
// its key, and the port request parses the entry again: the text of a
// well-formed entry always parses the same, so while the parse would emit
// no trace at an enabled level its result is taken from here.
#include <string.h>

#include <algorithm>

#include "directory/service_entry.h"
#include "directory/image.h"
#include "common/trace.h"

namespace orvex {
namespace {

constexpr const char *kRecordType = "svc_cached_entry";
constexpr const char *kFieldTextType = "svc_cached_text";

// The fields of an entry in their order; a cached entry keeps their
// lengths and their characters, one after the other.
constexpr SvcWord ServiceEntry::*kFields[] = {
    &ServiceEntry::key,   &ServiceEntry::transport, &ServiceEntry::port,  &ServiceEntry::owner,
    &ServiceEntry::loc,   &ServiceEntry::fru,       &ServiceEntry::group, &ServiceEntry::mode};
constexpr size_t kFieldCount = sizeof kFields / sizeof kFields[0];
static_assert(kSvcWordMax <= UINT8_MAX, "a field length fits a byte");

struct CachedEntry {
    uint32_t chars;      // of its first field in g_field_text
    uint8_t len[kFieldCount];
    int8_t words;        // the parse result
    bool reports_errors; // the parse emits an error trace
};

// Written once while a backend's init runs; read lock-free afterwards.
// The lines' offsets, in file order, are kept apart from their records: a
// search by offset then stays within a few cache lines.
uint16_t *g_offsets;
CachedEntry *g_entries;
size_t g_entry_count;
char *g_field_text;
const char *g_cached_text;

void release_cache() {
    __tavlok_free(g_offsets);
    __tavlok_free(g_entries);
    __tavlok_free(g_field_text);
    g_offsets = nullptr;
    g_entries = nullptr;
    g_field_text = nullptr;
    g_entry_count = 0;
    g_cached_text = nullptr;
}

// Parses every line quietly; stores the records and, with `chars`, the
// fields' characters. Answers how many characters the fields need.
size_t parse_lines(const SvcText &text, char *chars) {
    size_t n = 0, used = 0;
    services_for_each_line_start(text, [&](uint32_t offset) {
        ServiceEntry e;
        g_offsets[n] = static_cast<uint16_t>(offset);
        CachedEntry &rec = g_entries[n++];
        rec.words = static_cast<int8_t>(parse_service_entry_quietly(text, offset, &e,
                                                                     &rec.reports_errors));
        rec.chars = static_cast<uint32_t>(used);
        for (size_t f = 0; f < kFieldCount; ++f) {
            const char *field = e.*kFields[f];
            rec.len[f] = static_cast<uint8_t>(strlen(field));
            if (chars) memcpy(chars + used, field, rec.len[f]);
            used += rec.len[f];
        }
    });
    return used;
}

bool level_on(int level) { return trace_level_enabled(orvex_svcs_trace_id(), level) != 0; }

const CachedEntry *find(size_t pos) {
    const uint16_t *begin = g_offsets, *end = g_offsets + g_entry_count;
    const uint16_t *it = std::lower_bound(begin, end, pos);
    return it != end && *it == pos ? &g_entries[it - begin] : nullptr;
}

}  // namespace

void entry_cache_build(const SvcText &text) {
    release_cache();
    size_t count = 0;
    services_for_each_line_start(text, [&](uint32_t) { ++count; });
    if (count == 0) return;
    g_offsets = static_cast<uint16_t *>(
        __tavlok_calloc(count, sizeof(uint16_t), kRecordType, ORVEX_SVCS_ALLOC_MODULE));
    g_entries = static_cast<CachedEntry *>(
        __tavlok_calloc(count, sizeof(CachedEntry), kRecordType, ORVEX_SVCS_ALLOC_MODULE));
    if (!g_offsets || !g_entries) return release_cache();
    const size_t chars = parse_lines(text, nullptr);
    // Fields are copied out a whole word buffer at a time: the characters
    // are padded by one buffer so that the last copy stays inside.
    g_field_text = static_cast<char *>(__tavlok_calloc(chars + sizeof(SvcWord), 1, kFieldTextType,
                                                       ORVEX_SVCS_ALLOC_MODULE));
    if (!g_field_text) return release_cache();
    parse_lines(text, g_field_text);
    g_entry_count = count;
    g_cached_text = text.data;
}

int parse_service_entry_cached(const SvcText &text, size_t pos, ServiceEntry *entry) {
    const CachedEntry *rec = g_cached_text == text.data ? find(pos) : nullptr;
    if (!rec || level_on(TRACE_LEVEL_DEBUG) || (rec->reports_errors && level_on(TRACE_LEVEL_ERROR)))
        return parse_service_entry(text, pos, entry);
    const char *chars = g_field_text + rec->chars;
    for (size_t f = 0; f < kFieldCount; ++f) {
        // A fixed-size copy has no length-dependent branches; the bytes past
        // the terminator belong to the next fields and are never read.
        char *field = entry->*kFields[f];
        memcpy(field, chars, sizeof(SvcWord));
        field[rec->len[f]] = '\0';
        chars += rec->len[f];
    }
    return rec->words;
}

}  // namespace orvex
