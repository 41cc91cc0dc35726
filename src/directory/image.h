// The services image: one immutable structure built at load from a private
// copy of the services file, with every entry line parsed once into a
// record that holds all a query needs (its diagnostics included), and the
// indexes over those records. Published once through a pointer and never
// changed or freed afterwards, so readers need no lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "directory/entry_grammar.h"
#include "directory/sid_layout.h"
#include "directory/text_scan.h"
#include "orvex_svcs.h"

namespace orvex {

static_assert(kServedFileBytes == size_t{kSidMaxOffset} + 1,
              "the bytes read are those an identifier's offset can name");

// Bytes of text per entry of the offset table: lines are longer than this,
// so a block holds a record or two.
constexpr unsigned kOffsetBlockShift = 6;
constexpr size_t kOffsetBlocks = kServedFileBytes >> kOffsetBlockShift;

// Per-FRU-type bounds (codes 0..5): a lookup by name searches from
// `start`, a lookup by offset refuses an offset above `end`, and the walk
// of the reverse lookup stops at `end`.
struct FruBounds {
    uint16_t start;
    uint16_t end;
};

// An entry line of the current format, parsed. Field texts are spans of the
// image's text; a span is at most kSvcWordMax characters.
struct EntryRecord {
    uint16_t offset;
    uint16_t pos[kEntryFieldCount];
    uint8_t len[kEntryFieldCount];
    int8_t words;  // the parse result
    uint8_t diag_count;
    EntryDiag diag[kEntryDiagMax];
    int8_t diag_conversions[kEntryDiagMax];
    uint8_t ipct;       // the transport word's code, ORVEX_IPCT_NOT_FOUND when none
    uint8_t key_ipct;   // transport whose short name the word is, ignoring case; or NOT_FOUND
    uint8_t placement;  // Placement
    uint8_t fru_mask;   // bit `fru` set when the entry serves that FRU type
    bool by_name;       // the line is one a lookup by name can meet
    bool port_valid;    // the port word is a port number
    bool has_errors;    // a diagnostic of error level
    uint16_t port;      // the port word's number when port_valid
    uint16_t owner;     // owner's process type, 0 when it names none
    int32_t mode;       // mode word read as octal, 0 when not a number
};

enum class Placement : uint8_t { kFixed, kPerBay, kElastic };

// A line of the legacy format: nine words read within its first
// kWalkLineChars characters.
constexpr int kLegacyWordCount = 9;
struct LegacyRecord {
    uint16_t offset;
    uint16_t pos[kLegacyWordCount];
    uint8_t len[kLegacyWordCount];
    int8_t words;
    uint8_t ipct;         // code of the transport word, ORVEX_IPCT_NOT_FOUND when none
    uint8_t section_fru;  // FRU type whose section the line opens, ORVEX_FRU_NONE
    bool by_name;
    bool port_valid;
    uint16_t port;
    uint16_t owner;
    uint16_t peer;
    int32_t mode;
    int32_t slot;  // the only slot the line accepts, kAnyNumber for every slot
    int32_t bay;   // the same for bays
};
constexpr int32_t kAnyNumber = -1;

// Slot of a port number in a PortIndex's table, before probing.
inline uint32_t port_number_hash(uint32_t number) {
    constexpr uint32_t kMix = 0x9E3779B1u;
    constexpr unsigned kFold = 16;
    const uint32_t h = number * kMix;
    return h ^ (h >> kFold);
}

// Sorted view of the keys of the records a lookup by name can meet: by the
// key's bytes (shorter first on a common prefix), ties in file order, so
// that every key that begins with a given text forms one range.
struct KeyEntry {
    uint64_t head;  // the key's first bytes, big-endian, zero-padded
    uint16_t rec;   // index of the record
    uint16_t pos;   // of the key in the text
    uint8_t len;
};

// Reverse-lookup keys of one FRU type: port numbers, then port words.
struct PortNumberKey {
    uint32_t number;  // the port word read as a decimal number
    uint16_t rec;
};
struct PortIndex {
    const PortNumberKey *numbers;
    size_t number_count;
    // Open-addressing table over the distinct numbers: the index in
    // `numbers` of each one's first key (kNoKeySlot when empty); capacity
    // mask + 1. A search is a probe or two instead of a binary search.
    const uint16_t *number_slots;
    uint32_t number_slot_mask;
    const uint16_t *names;  // record indexes, sorted by port word, ties in file order
    size_t name_count;
};

// What the two formats share: the text, its bounds and the key view.
struct ImageBase {
    SvcText text;  // the private copy; ends at the file's first NUL
    size_t file_size;
    FruBounds bounds[ORVEX_FRU_COUNT];
    const uint16_t *offsets;  // of the records, in file order
    size_t record_count;
    // Per block of kOffsetBlockBytes of the text, the first record at or
    // after the block's start: a search by offset is a step or two.
    const uint16_t *block_first;
    const KeyEntry *keys;
    size_t key_count;
    // Open-addressing table over the distinct keys: the index in `keys` of
    // each one's first entry (kNoKeySlot when empty); capacity mask + 1.
    const uint16_t *key_slots;
    uint32_t key_slot_mask;
};
constexpr uint16_t kNoKeySlot = UINT16_MAX;

struct ServiceImage {
    ImageBase base;
    const EntryRecord *records;
    PortIndex ports[ORVEX_FRU_COUNT];
    const uint16_t *error_records;  // records with an error diagnostic, in file order
    size_t error_count;
};

struct LegacyImage {
    ImageBase base;
    const LegacyRecord *records;
};

// Releases an image that was never published.
void release_service_image(const ServiceImage *image);
void release_legacy_image(const LegacyImage *image);

// The published images; nullptr until their backend's init has run.
const ServiceImage *service_image();
const LegacyImage *legacy_image();
// Publishes once: false (nothing changed) when an image is already there.
bool publish_service_image(const ServiceImage *image);
bool publish_legacy_image(const LegacyImage *image);

// For single-threaded test drivers (fuzz targets) only: replaces the
// published image and answers the previous one, for the driver to release.
// A process never calls these: its images are never replaced.
const ServiceImage *swap_service_image_for_tests(const ServiceImage *image);
const LegacyImage *swap_legacy_image_for_tests(const LegacyImage *image);

// Index of the record at `offset`, or -1 when no record begins there.
int record_at(const ImageBase &image, uint32_t offset);

// Line text printable with "%.*s": the line at `offset`, without its
// newline, at most kWalkLineChars characters.
int line_print_length(const ImageBase &image, uint32_t offset);

}  // namespace orvex
