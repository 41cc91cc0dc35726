// The legacy services file: per-FRU sections of nine-word lines
// (name owner transport port peer bay slot group mode).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "directory/image.h"
#include "orvex_svcs.h"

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
static_assert(kLegacyWords == kLegacyWordCount, "a legacy record holds every word");

// The record of the line at `pos`: its words read within its first
// kWalkLineChars characters (what the walks have always copied of a line),
// and what the lookups need of them.
LegacyRecord legacy_record(const SvcText &text, uint16_t pos);

// Whether a record accepts a location's slot and bay; `slot_total` is the
// sum of the FRU types' slot reservations.
bool legacy_accepts(const LegacyRecord &record, int slot, int bay, unsigned slot_total);

}  // namespace orvex
