// Reading of the legacy services file's lines.
#include "directory/legacy_format.h"

#include <stdlib.h>
#include <string.h>

#include "common/fru_names.h"
#include "common/location_record.h"
#include "directory/backends.h"

namespace orvex {
namespace {

constexpr const char *kAnyWord = "*";
constexpr int kAutoBase = 0;
// Numbers from here on are no slot or bay at all.
constexpr unsigned long kNumberLimit = 32768;
constexpr unsigned long kMaxBay = 15;

// A plain number (decimal, 0x hex or leading-0 octal) with nothing after
// it; false for anything else. Converted over 64 bits so a 32-bit long
// gives the same answer.
bool plain_number(const char *word, unsigned long long *value) {
    if (!*word) return false;
    char *end = nullptr;
    *value = strtoull(word, &end, kAutoBase);
    return end != word && *end == '\0';
}

bool wildcard(const char *word) { return !*word || strcmp(word, kAnyWord) == 0; }

}  // namespace

int legacy_line_read(const SvcText &text, size_t pos, LegacyLine *line) {
    memset(line, 0, sizeof *line);
    if (pos >= text.size) return kScanEof;
    const size_t len = svc_line_length(text, pos);
    const SvcText view{text.data + pos, len < kWalkLineChars ? len : kWalkLineChars};
    return svc_scan_words(view, 0, line->word, kLegacyWords);
}

orvex_fru_t legacy_section_fru(const LegacyLine &line) {
    const orvex_fru_t fru = string_to_fru(line.word[kLegacyName]);
    return fru_valid(fru) ? fru : static_cast<orvex_fru_t>(ORVEX_FRU_NONE);
}

bool legacy_slot_accepts(const char *word, int slot, unsigned slot_total) {
    unsigned long long number = 0;
    if (wildcard(word) || !plain_number(word, &number) || number >= kNumberLimit ||
        number >= slot_total)
        return true;
    return static_cast<long long>(number) == slot;
}

bool legacy_bay_accepts(const char *word, int bay) {
    unsigned long long number = 0;
    if (wildcard(word) || !plain_number(word, &number) || number >= kNumberLimit ||
        number > kMaxBay)
        return true;
    return static_cast<long long>(number) == bay;
}

}  // namespace orvex
