// The entry parser: four colon-closed sections, of which the second
// (owner, placement, FRU) and the fourth (group and mode) are optional.
#include <string.h>
#include <stdlib.h>

#include "service_entry.h"
#include "services_internal.h"

namespace orvex {
namespace {

constexpr char kColon = ':';
// A section with fewer characters than this between its colons is absent.
constexpr size_t kMinSectionChars = 6;
constexpr int kServerWords = 3;
constexpr int kGroupValues = 2;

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

// False when the section cannot be read; owner, loc and fru then stay
// cleared and the parse ends.
bool read_server_section(const SvcText &text, const Colons &c, ServiceEntry *e) {
    SvcWord words[kServerWords] = {};
    const int n = svc_scan_words(text, c.open + 1, words, kServerWords);
    if (n < kServerWords) {
        SVC_ERROR("unable to read server parameters for service name %s conversion %d", e->key,
                  n);
        return false;
    }
    memcpy(e->owner, words[0], sizeof e->owner);
    memcpy(e->loc, words[1], sizeof e->loc);
    memcpy(e->fru, words[2], sizeof e->fru);
    SVC_DEBUG("owner %s; loc %s; fru %s;", e->owner, e->loc, e->fru);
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

void read_group_section(const SvcText &text, const Colons &c, ServiceEntry *e) {
    SvcWord group = {}, mode = {};
    const int n = scan_group_section(text, c.open + 1, group, mode);
    if (n < kGroupValues) {
        SVC_ERROR("unable to read server group for service name %s conversion %d", e->key, n);
        return;  // group and mode stay cleared
    }
    memcpy(e->group, group, sizeof e->group);
    memcpy(e->mode, mode, sizeof e->mode);
    SVC_DEBUG("group %s; mode %s", e->group, e->mode);
}

}  // namespace

int parse_service_entry(const SvcText &text, size_t pos, ServiceEntry *e) {
    memset(e, 0, sizeof *e);
    SvcWord words[kEntrySectionWords] = {};
    const int n = svc_scan_words(text, pos, words, kEntrySectionWords);
    if (n >= 1) memcpy(e->key, words[0], sizeof e->key);
    if (n >= 2) memcpy(e->transport, words[1], sizeof e->transport);
    if (n >= 3) memcpy(e->port, words[2], sizeof e->port);
    if (n < kEntrySectionWords) return n;

    if (words[3][0] != kColon) {
        SVC_ERROR("invalid termination after service name %s, conversion %d", e->key,
                  kEntrySectionWords);
        return kEntrySectionWords;
    }
    SVC_DEBUG("service %s; transport %s; port %s;", e->key, e->transport, e->port);

    Colons server;
    if (!next_colons(text, pos, &server)) return kEntrySectionWords;
    if (section_present(server) && !read_server_section(text, server, e))
        return kEntrySectionWords;

    Colons group;
    if (!next_colons(text, server.close + 1, &group) || !section_present(group))
        return kEntrySectionWords;
    read_group_section(text, group, e);
    return kEntrySectionWords;
}

bool entry_serves_fru(const ServiceEntry &entry, orvex_fru_t fru) {
    if (entry.fru[0] == '\0') return true;
    const char *shortname = orvex_fru_to_shortstring(fru, nullptr);
    return shortname && strcmp(entry.fru, shortname) == 0;
}

}  // namespace orvex
