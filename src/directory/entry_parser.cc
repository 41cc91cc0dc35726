// The entry parser: four colon-closed sections, of which the second
// (owner, placement, FRU) and the fourth (group and mode) are optional.
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "common/fru_names.h"
#include "common/trace.h"
#include "directory/service_entry.h"

namespace orvex {
namespace {

constexpr char kColon = ':';
// A section with fewer characters than this between its colons is absent.
constexpr size_t kMinSectionChars = 6;
constexpr int kServerWords = 3;
constexpr int kGroupValues = 2;

// Where the parser's traces go: to the trace facility, or nowhere while the
// load-time cache parses (it only notes that an error would be reported).
struct ParseTraces {
    bool quiet;
    bool errors;
};

#define PARSE_ERROR(traces, ...)                   \
    do {                                           \
        (traces)->errors = true;                   \
        if (!(traces)->quiet) SVC_ERROR(__VA_ARGS__); \
    } while (0)

#define PARSE_DEBUG(traces, ...)                   \
    do {                                           \
        if (!(traces)->quiet) SVC_DEBUG(__VA_ARGS__); \
    } while (0)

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

// False when the section cannot be read; owner, loc and fru are then
// cleared and the parse ends.
bool read_server_section(const SvcText &text, const Colons &c, ServiceEntry *e,
                         ParseTraces *traces) {
    SvcWord *const fields[kServerWords] = {&e->owner, &e->loc, &e->fru};
    const int n = svc_scan_into(text, c.open + 1, fields, kServerWords);
    if (n < kServerWords) {
        PARSE_ERROR(traces, "unable to read server parameters for service name %s conversion %d",
                    e->key, n);
        e->owner[0] = e->loc[0] = e->fru[0] = '\0';
        return false;
    }
    PARSE_DEBUG(traces, "owner %s; loc %s; fru %s;", e->owner, e->loc, e->fru);
    return true;
}

// scanf(" group %35s mode %35s"): the number of values read, kScanEof when
// the text ends before the first.
int scan_group_section(const SvcText &text, size_t pos, SvcWord &group, SvcWord &mode) {
    SvcScanner scan(text, pos);
    bool ended = false;
    if (!scan.literal("group", &ended)) return ended ? kScanEof : 0;
    if (!scan.word(group)) return kScanEof;
    if (!scan.literal("mode", &ended)) return 1;
    return scan.word(mode) ? kGroupValues : 1;
}

void read_group_section(const SvcText &text, const Colons &c, ServiceEntry *e,
                        ParseTraces *traces) {
    const int n = scan_group_section(text, c.open + 1, e->group, e->mode);
    if (n < kGroupValues) {
        PARSE_ERROR(traces, "unable to read server group for service name %s conversion %d",
                    e->key, n);
        e->group[0] = e->mode[0] = '\0';
        return;
    }
    PARSE_DEBUG(traces, "group %s; mode %s", e->group, e->mode);
}

// Every field empty; a field is a C string, its bytes past the terminator
// are never read.
void clear_fields(ServiceEntry *e) {
    for (SvcWord *field : {&e->key, &e->transport, &e->port, &e->owner, &e->loc, &e->fru,
                           &e->group, &e->mode})
        (*field)[0] = '\0';
}

int parse_entry(const SvcText &text, size_t pos, ServiceEntry *e, ParseTraces *traces) {
    clear_fields(e);
    SvcWord closing;
    SvcWord *const section[kEntrySectionWords] = {&e->key, &e->transport, &e->port, &closing};
    const int n = svc_scan_into(text, pos, section, kEntrySectionWords);
    if (n < kEntrySectionWords) return n;

    if (closing[0] != kColon) {
        PARSE_ERROR(traces, "invalid termination after service name %s, conversion %d", e->key,
                    kEntrySectionWords);
        return kEntrySectionWords;
    }
    PARSE_DEBUG(traces, "service %s; transport %s; port %s;", e->key, e->transport, e->port);

    Colons server;
    if (!next_colons(text, pos, &server)) return kEntrySectionWords;
    if (section_present(server) && !read_server_section(text, server, e, traces))
        return kEntrySectionWords;

    Colons group;
    if (!next_colons(text, server.close + 1, &group) || !section_present(group))
        return kEntrySectionWords;
    read_group_section(text, group, e, traces);
    return kEntrySectionWords;
}

}  // namespace

int parse_service_entry(const SvcText &text, size_t pos, ServiceEntry *entry) {
    ParseTraces traces{false, false};
    return parse_entry(text, pos, entry, &traces);
}

int parse_service_entry_quietly(const SvcText &text, size_t pos, ServiceEntry *entry,
                                bool *reports_errors) {
    ParseTraces traces{true, false};
    const int words = parse_entry(text, pos, entry, &traces);
    *reports_errors = traces.errors;
    return words;
}

bool entry_serves_fru(const ServiceEntry &entry, orvex_fru_t fru) {
    if (entry.fru[0] == '\0') return true;
    const char *shortname = fru_to_shortstring(fru, nullptr);
    return shortname && strcmp(entry.fru, shortname) == 0;
}

}  // namespace orvex
