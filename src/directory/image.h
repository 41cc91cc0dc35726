// The services image: one immutable structure built at load from a private
// copy of the services file, with every entry line parsed once into a
// record that holds all a query needs (its diagnostics included), and the
// indexes over those records. Published once through a pointer and never
// changed or freed afterwards, so readers need no lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "directory/entry_grammar.h"
#include "directory/sid_layout.h"
#include "directory/text_scan.h"
#include "orvex_svcs.h"

namespace orvex {

static_assert(kServedFileBytes == size_t{kSidMaxOffset} + 1,
              "the bytes read are those an identifier's offset can name");

// Bytes of text per entry of the offset table: a block holds a few lines,
// and a search by offset ends with a binary search among them.
constexpr unsigned kOffsetBlockShift = 8;
constexpr size_t kOffsetBlocks = kServedFileBytes >> kOffsetBlockShift;

// Per-FRU-type bounds (codes 0..5): a lookup by name searches from
// `start`, a lookup by offset refuses an offset above `end`, and the walk
// of the reverse lookup stops at `end`.
struct FruBounds {
    uint16_t start;
    uint16_t end;
};

// How a record's port word reads as a decimal number, the key of the
// reverse lookup by number.
enum class PortNumber : uint8_t {
    kNone,      // 0 or beyond 32 bits: never asked for
    kInRecord,  // below 65536: EntryRecord::port
    kWide,      // 65536 and beyond: in PortIndex::wide_numbers
};

// An entry line of the current format, parsed: 24 bytes, so that the image
// of a 60 KiB file stays near the file's own size. A field is a span of
// the text: it starts `rel` bytes into the line and is the run of non-blank
// characters there, at most kSvcWordMax (the parse reads words so); key and
// port, which the lookups compare, keep their lengths. A record whose
// fields start too far into the text for a byte (a parse that ran on past
// its line) has its spans in ServiceImage::wide_spans.
struct EntryRecord {
    uint16_t offset;
    uint16_t port;   // the port word's decimal number when kInRecord: the port when port_valid
    uint16_t owner;  // owner's process type, 0 when it names none
    uint16_t mode;   // mode word read as octal, 0 when not a number (see mode_wide)
    uint8_t rel[kEntryFieldCount];  // field start - offset, kNoField when empty
    uint8_t key_len;
    uint8_t port_len;
    uint8_t fru_mask;  // bit `fru` set when the entry serves that FRU type
    int8_t words;      // the parse result
    // The transport word's code, ORVEX_IPCT_NOT_FOUND when none: also the
    // transport whose short name the word is, ignoring case.
    uint32_t ipct : 4;
    uint32_t placement : 2;   // Placement
    uint32_t by_name : 1;     // the line is one a lookup by name can meet
    uint32_t port_valid : 1;  // the port word is a port number
    uint32_t has_errors : 1;  // a diagnostic of error level
    uint32_t wide_spans : 1;  // spans in ServiceImage::wide_spans
    uint32_t mode_wide : 1;   // the mode does not fit `mode`: read it from its word
    uint32_t number : 2;      // PortNumber
    uint32_t diag_count : 2;
    uint32_t diag0 : 3;  // EntryDiag, in the order the parse reported them
    uint32_t diag1 : 3;
    uint32_t diag2 : 3;
    // Conversions + 1 of the one kServerUnread or kGroupUnread (-1 to 2).
    uint32_t diag_conversions : 2;
};
constexpr uint8_t kNoField = UINT8_MAX;
static_assert(sizeof(EntryRecord) == 24, "records stay packed");

// Spans of a record whose fields do not all start within a byte of its line.
struct WideSpans {
    uint16_t rec;
    WordSpan field[kEntryFieldCount];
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

// PortIndex::number_tags of a number.
inline uint8_t port_number_tag(uint32_t number) { return static_cast<uint8_t>(number); }

// Slot of a port number in a PortIndex's table, before probing.
inline uint32_t port_number_hash(uint32_t number) {
    constexpr uint32_t kMix = 0x9E3779B1u;
    constexpr unsigned kFold = 16;
    const uint32_t h = number * kMix;
    return h ^ (h >> kFold);
}

// Sorted view of the keys of the records a lookup by name can meet: by the
// key's bytes (shorter first on a common prefix), ties in file order, so
// that every key that begins with a given text forms one range. Such a
// line starts with its key: the key is at the record's offset.
struct KeyEntry {
    uint16_t rec;  // index of the record
    uint8_t len : 7;
    // The next entry of the view begins with this entry's key: a lookup of
    // an exact key reads no other line when it does not.
    uint8_t next_begins_alike : 1;
    uint8_t tag;  // high bits of the key's hash: most probes end without reading the text
};
static_assert(sizeof(KeyEntry) == 4, "key view entries stay packed");
static_assert(kSvcWordMax < (1u << 7), "a key's length fits its field");

// A reverse-lookup key beyond 16 bits.
struct PortNumberKey {
    uint32_t number;  // the port word read as a decimal number
    uint16_t rec;
};

// Reverse-lookup keys of the entries that serve some FRU type, each list
// with ties in file order: a query takes the first of its key's run that
// serves the FRU type asked for.
struct PortIndex {
    const uint16_t *numbers;  // records whose number is kInRecord, by number
    size_t number_count;
    // Open-addressing table over the distinct numbers: the first record,
    // in file order, of each (kNoKeySlot when empty); capacity mask + 1. A
    // search is a probe or two, and most numbers have one record.
    const uint16_t *number_slots;
    // Per slot, the low byte of its number: a probe that meets another
    // number moves on without reading the record.
    const uint8_t *number_tags;
    uint32_t number_slot_mask;
    const PortNumberKey *wide_numbers;  // kWide numbers, sorted
    size_t wide_count;
    const uint16_t *names;  // record indexes, sorted by port word
    size_t name_count;
};

// What the two formats share: the text, its bounds and the key view.
struct ImageBase {
    SvcText text;  // the private copy; ends at the file's first NUL
    size_t file_size;
    FruBounds bounds[ORVEX_FRU_COUNT];
    const uint16_t *offsets;  // of the records, in file order, then kOffsetsEnd
    size_t record_count;
    // Per block of (1 << kOffsetBlockShift) bytes of the text, the first
    // record at or after the block's start.
    const uint16_t *block_first;
    const KeyEntry *keys;
    size_t key_count;
    // Open-addressing table over the distinct keys: the index in `keys` of
    // each one's first entry (kNoKeySlot when empty); capacity mask + 1.
    const uint16_t *key_slots;
    uint32_t key_slot_mask;
};
constexpr uint16_t kNoKeySlot = UINT16_MAX;
// Ends ImageBase::offsets, kOffsetsEndCount times: no offset searched for
// is above it, and a search reads a few entries ahead at once.
constexpr uint16_t kOffsetsEnd = UINT16_MAX;
constexpr size_t kOffsetsEndCount = 4;

struct ServiceImage {
    ImageBase base;
    const EntryRecord *records;
    const WideSpans *wide_spans;  // sorted by record
    size_t wide_span_count;
    PortIndex ports;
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

// The published images; nullptr until their backend's init has run. Read
// inline: every query starts here.
extern std::atomic<const ServiceImage *> g_service_image;
extern std::atomic<const LegacyImage *> g_legacy_image;
inline const ServiceImage *service_image() {
    return g_service_image.load(std::memory_order_acquire);
}
inline const LegacyImage *legacy_image() { return g_legacy_image.load(std::memory_order_acquire); }
// Publishes once: false (nothing changed) when an image is already there.
bool publish_service_image(const ServiceImage *image);
bool publish_legacy_image(const LegacyImage *image);

// For single-threaded test drivers (fuzz targets) only: replaces the
// published image and answers the previous one, for the driver to release.
// A process never calls these: its images are never replaced.
const ServiceImage *swap_service_image_for_tests(const ServiceImage *image);
const LegacyImage *swap_legacy_image_for_tests(const LegacyImage *image);

// Index of the record at `offset`, or -1 when no record begins there.
// Inline: every lookup by identifier starts with it.
inline int record_at(const ImageBase &image, uint32_t offset) {
    if (offset >= kServedFileBytes) return -1;
    // A block holds a few lines: the offsets are sorted, so the number of
    // the next ones below `offset` is the step, read at once; blocks of many
    // short lines go on one by one. kOffsetsEnd stops every read.
    size_t i = image.block_first[offset >> kOffsetBlockShift];
    const uint16_t *o = image.offsets;
    i += static_cast<size_t>(o[i] < offset) + static_cast<size_t>(o[i + 1] < offset) +
         static_cast<size_t>(o[i + 2] < offset);
    while (o[i] < offset) ++i;
    return i < image.record_count && image.offsets[i] == offset ? static_cast<int>(i) : -1;
}

// Line text printable with "%.*s": the line at `offset`, without its
// newline, at most kWalkLineChars characters.
int line_print_length(const ImageBase &image, uint32_t offset);

// The spans of a record whose fields are in ServiceImage::wide_spans.
WordSpan wide_entry_field(const ServiceImage &image, const EntryRecord &r, EntryField f);

// Field `f` of record `r` of the image, as the parse read it; {0, 0} when
// the field is empty. Inline: the lookups read a few per answer.
inline WordSpan entry_field(const ServiceImage &image, const EntryRecord &r, EntryField f) {
    if (r.wide_spans) return wide_entry_field(image, r, f);
    if (r.rel[f] == kNoField) return WordSpan{0, 0};
    const uint32_t pos = r.offset + r.rel[f];
    if (f == kFieldKey) return WordSpan{pos, r.key_len};
    if (f == kFieldPort) return WordSpan{pos, r.port_len};
    return WordSpan{pos, static_cast<uint32_t>(svc_word_length(image.base.text, pos))};
}
// Diagnostic `i` of a record (i < diag_count), and its conversions.
EntryDiag entry_diag(const EntryRecord &r, int i);
int entry_diag_conversions(const EntryRecord &r, int i);
// The mode word's value.
int32_t entry_mode(const ServiceImage &image, const EntryRecord &r);
// Whether the entry serves FRU type `fru` (a valid code).
inline bool entry_serves(const EntryRecord &r, orvex_fru_t fru) {
    return r.words >= kEntryMinWords && (r.fru_mask & (1u << fru)) != 0;
}

}  // namespace orvex
