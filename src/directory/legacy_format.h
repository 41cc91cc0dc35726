// The legacy services file: per-FRU sections of nine-word lines
// (name owner transport port peer bay slot group mode).
#pragma once

#include <stddef.h>

#include "orvex_svcs.h"
#include "directory/text_scan.h"

namespace orvex {

enum LegacyWord {
    kLegacyName,
    kLegacyOwner,
    kLegacyTransport,
    kLegacyPort,
    kLegacyPeer,
    kLegacyBay,
    kLegacySlot,
    kLegacyGroup,
    kLegacyMode,
    kLegacyWords
};

struct LegacyLine {
    SvcWord word[kLegacyWords];
};

// Reads the words of the line at `pos`, within its first 131 characters
// (what the walks have always copied of a line): the number read, or
// kScanEof.
int legacy_line_read(const SvcText &text, size_t pos, LegacyLine *line);

// A line of nine words whose first word names a FRU type opens that type's
// section: the FRU code, else ORVEX_FRU_NONE.
orvex_fru_t legacy_section_fru(const LegacyLine &line);

// Whether the slot and bay words accept a location; "*", a word that is not
// a plain number and numbers out of range accept every slot or bay.
bool legacy_slot_accepts(const char *word, int slot, unsigned slot_total);
bool legacy_bay_accepts(const char *word, int bay);

}  // namespace orvex
