// Reading of the legacy services file's lines.
#include "directory/legacy_format.h"

#include <stdlib.h>
#include <string.h>

#include "common/fru_names.h"
#include "common/ipct_names.h"
#include "common/limits.h"
#include "common/location_record.h"
#include "directory/image_builder.h"

namespace orvex {
namespace {

constexpr const char *kAnyWord = "*";
constexpr int kAutoBase = 0;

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

// The number a slot or bay word limits the location to, or kAnyNumber: "*",
// a word that is not a plain number and numbers from `limit` on accept
// every location.
int32_t accepted_number(const char *word, unsigned long long limit) {
    unsigned long long number = 0;
    if (wildcard(word) || !plain_number(word, &number) || number >= limit) return kAnyNumber;
    return static_cast<int32_t>(number);
}

void read_words(const SvcText &text, uint16_t pos, LegacyRecord *r) {
    const size_t len = svc_line_length(text, pos);
    const SvcText line{text.data, pos + (len < kWalkLineChars ? len : kWalkLineChars)};
    SvcScanner scan(line, pos);
    int read = 0;
    size_t at = 0, n = 0;
    while (read < kLegacyWords && scan.word_span(&at, &n)) {
        r->pos[read] = static_cast<uint16_t>(at);
        r->len[read] = static_cast<uint8_t>(n);
        ++read;
    }
    r->words = static_cast<int8_t>(read == 0 ? kScanEof : read);
}

void derive_fields(const SvcText &text, LegacyRecord *r) {
    SvcWord word;
    auto at = [&](LegacyWord w) -> const char * {
        span_word(text, r->pos[w], r->len[w], word);
        return word;
    };
    r->ipct = static_cast<uint8_t>(string_to_ipct(at(kLegacyTransport), nullptr));
    const orvex_fru_t fru = string_to_fru(at(kLegacyName));
    r->section_fru = static_cast<uint8_t>(fru_valid(fru) ? fru : orvex_fru_t{ORVEX_FRU_NONE});
    r->owner = owner_code(text.data + r->pos[kLegacyOwner], r->len[kLegacyOwner]);
    r->peer = owner_code(text.data + r->pos[kLegacyPeer], r->len[kLegacyPeer]);
    r->mode = mode_word_value(at(kLegacyMode));
    r->slot = accepted_number(at(kLegacySlot), kSlotTextLimit);
    r->bay = accepted_number(at(kLegacyBay), kSlotTextLimit);
    if (r->bay > kMaxBay) r->bay = kAnyNumber;
    r->port_valid = port_word_value(text.data + r->pos[kLegacyPort], r->len[kLegacyPort], &r->port);
}

}  // namespace

LegacyRecord legacy_record(const SvcText &text, uint16_t pos) {
    LegacyRecord r{};
    r.offset = pos;
    r.section_fru = ORVEX_FRU_NONE;
    r.ipct = ORVEX_IPCT_NOT_FOUND;
    r.slot = r.bay = kAnyNumber;
    r.by_name = line_reachable_by_name(text.data[pos]);
    read_words(text, pos, &r);
    if (r.words == kLegacyWords) derive_fields(text, &r);
    return r;
}

bool legacy_accepts(const LegacyRecord &r, int slot, int bay, unsigned slot_total) {
    const bool slot_ok =
        r.slot == kAnyNumber || static_cast<unsigned>(r.slot) >= slot_total || r.slot == slot;
    return slot_ok && (r.bay == kAnyNumber || r.bay == bay);
}

}  // namespace orvex
