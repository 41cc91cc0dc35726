// Building of the images: one parse per line, then the sorted views.
#include "directory/image_builder.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "common/fru_names.h"
#include "common/ipct_names.h"
#include "common/proct_table.h"
#include "common/trace.h"
#include "directory/key_occurrences.h"
#include "directory/legacy_format.h"

namespace orvex {
namespace {

constexpr const char *kImageType = "svc_image";
constexpr const char *kPlacePerBay = "per_bay";
constexpr const char *kPlaceElastic = "elastic";
constexpr int kDecimal = 10;

constexpr orvex_fru_t kFruTypes[] = {ORVEX_FRU_RP, ORVEX_FRU_FP, ORVEX_FRU_CC, ORVEX_FRU_FC,
                                     ORVEX_FRU_BP};
static_assert(kServedFileBytes - 1 <= UINT16_MAX, "record offsets are 16-bit");
static_assert(kSvcWordMax <= UINT8_MAX, "a word's length fits a byte");

template <class T>
T *allocate(size_t count) {
    return static_cast<T *>(
        __tavlok_calloc(count ? count : 1, sizeof(T), kImageType, ORVEX_SVCS_ALLOC_MODULE));
}

// Calls `fn(offset)` for every line the walks parse (not a comment or blank
// line), in file order.
template <class Fn>
void for_each_walked_line(const SvcText &text, Fn fn) {
    for (size_t pos = 0; pos < text.size; pos = svc_find_char(text, pos, '\n') + 1)
        if (!walk_line_skipped(text.data[pos])) fn(static_cast<uint16_t>(pos));
}

size_t count_walked_lines(const SvcText &text) {
    size_t n = 0;
    for_each_walked_line(text, [&n](uint16_t) { ++n; });
    return n;
}

// ---- The shared part: text, offsets, key view. ----

bool key_before(const ImageBase &image, const KeyEntry &a, const KeyEntry &b) {
    if (a.head != b.head) return a.head < b.head;
    const size_t common = std::min(a.len, b.len);
    const int c = common > kKeyHeadBytes
                      ? memcmp(image.text.data + a.pos + kKeyHeadBytes,
                               image.text.data + b.pos + kKeyHeadBytes, common - kKeyHeadBytes)
                      : 0;
    if (c != 0) return c < 0;
    if (a.len != b.len) return a.len < b.len;
    return a.pos < b.pos;
}

// At most half full: probes stay short.
bool build_key_slots(ImageBase *image) {
    size_t capacity = 1;
    while (capacity < 2 * image->key_count + 1) capacity <<= 1;
    uint16_t *slots = allocate<uint16_t>(capacity);
    if (!slots) return false;
    for (size_t i = 0; i < capacity; ++i) slots[i] = kNoKeySlot;
    const uint32_t mask = static_cast<uint32_t>(capacity - 1);
    for (size_t i = 0; i < image->key_count; ++i) {
        const KeyEntry &e = image->keys[i];
        // Only the first entry of each distinct key is entered.
        if (i > 0 && same_key(*image, image->keys[i - 1], e)) continue;
        uint32_t at = key_hash(image->text.data + e.pos, e.len, e.head) & mask;
        while (slots[at] != kNoKeySlot) at = (at + 1) & mask;
        slots[at] = static_cast<uint16_t>(i);
    }
    image->key_slots = slots;
    image->key_slot_mask = mask;
    return true;
}

// `key_of(i, &pos, &len)` gives record i's key, false when a lookup by name
// cannot meet the record.
template <class KeyOf>
bool build_keys(ImageBase *image, KeyOf key_of) {
    size_t count = 0;
    uint16_t pos = 0;
    uint8_t len = 0;
    for (size_t i = 0; i < image->record_count; ++i)
        if (key_of(i, &pos, &len)) ++count;
    KeyEntry *keys = allocate<KeyEntry>(count);
    if (!keys) return false;
    size_t n = 0;
    for (size_t i = 0; i < image->record_count; ++i)
        if (key_of(i, &pos, &len))
            keys[n++] =
                KeyEntry{key_head(image->text.data + pos, len), static_cast<uint16_t>(i), pos, len};
    std::sort(keys, keys + n,
              [image](const KeyEntry &a, const KeyEntry &b) { return key_before(*image, a, b); });
    image->keys = keys;
    image->key_count = n;
    return build_key_slots(image);
}

bool build_offsets(ImageBase *image) {
    uint16_t *offsets = allocate<uint16_t>(image->record_count);
    if (!offsets) return false;
    size_t n = 0;
    for_each_walked_line(image->text, [&](uint16_t offset) { offsets[n++] = offset; });
    image->offsets = offsets;
    return true;
}

bool build_blocks(ImageBase *image) {
    uint16_t *first = allocate<uint16_t>(kOffsetBlocks);
    if (!first) return false;
    size_t rec = 0;
    for (size_t block = 0; block < kOffsetBlocks; ++block) {
        const size_t start = block << kOffsetBlockShift;
        while (rec < image->record_count && image->offsets[rec] < start) ++rec;
        first[block] = static_cast<uint16_t>(rec);
    }
    image->block_first = first;
    return true;
}

bool start_base(const LoadedText &text, ImageBase *base) {
    base->text = SvcText{text.data, text.size};
    base->file_size = text.file_size;
    base->record_count = count_walked_lines(base->text);
    return build_offsets(base) && build_blocks(base);
}

// ---- Records of the current format. ----

uint8_t transport_of_key(const char *word) {
    for (orvex_ipct_t ipct = 0; ipct < ORVEX_IPCT_NOT_FOUND; ++ipct)
        if (strcasecmp(word, ipct_to_shortstring(ipct)) == 0) return static_cast<uint8_t>(ipct);
    return ORVEX_IPCT_NOT_FOUND;
}

Placement placement_of(const char *word) {
    if (strcmp(word, kPlacePerBay) == 0) return Placement::kPerBay;
    if (strcmp(word, kPlaceElastic) == 0) return Placement::kElastic;
    return Placement::kFixed;
}

uint8_t fru_mask_of(const char *word) {
    uint8_t mask = 0;
    for (orvex_fru_t fru : kFruTypes) {
        const char *shortname = fru_to_shortstring(fru, nullptr);
        if (word[0] == '\0' || (shortname && strcmp(word, shortname) == 0))
            mask = static_cast<uint8_t>(mask | (1u << fru));
    }
    return mask;
}

void derive_fields(const SvcText &text, EntryRecord *r) {
    SvcWord word;
    auto field = [&](EntryField f) -> const char * {
        span_word(text, r->pos[f], r->len[f], word);
        return word;
    };
    r->ipct = static_cast<uint8_t>(string_to_ipct(field(kFieldTransport), nullptr));
    r->key_ipct = transport_of_key(word);
    r->placement = static_cast<uint8_t>(placement_of(field(kFieldLoc)));
    r->fru_mask = fru_mask_of(field(kFieldFru));
    r->owner = owner_code(field(kFieldOwner));
    r->mode = mode_word_value(field(kFieldMode));
    r->port_valid = port_word_value(text.data + r->pos[kFieldPort], r->len[kFieldPort], &r->port);
}

EntryRecord entry_record(const SvcText &text, uint16_t offset) {
    const EntryParse parse = parse_entry(text, offset);
    EntryRecord r{};
    r.offset = offset;
    r.words = static_cast<int8_t>(parse.words);
    for (int f = 0; f < kEntryFieldCount; ++f) {
        r.pos[f] = static_cast<uint16_t>(parse.field[f].pos);
        r.len[f] = static_cast<uint8_t>(parse.field[f].len);
    }
    r.diag_count = static_cast<uint8_t>(parse.diag_count);
    for (int i = 0; i < parse.diag_count; ++i) {
        r.diag[i] = parse.diag[i];
        r.diag_conversions[i] = parse.diag_conversions[i];
        if (entry_diag_level(parse.diag[i]) == TRACE_LEVEL_ERROR) r.has_errors = true;
    }
    r.by_name = line_reachable_by_name(text.data[offset]);
    r.ipct = r.key_ipct = ORVEX_IPCT_NOT_FOUND;
    if (r.words >= kEntryMinWords) derive_fields(text, &r);
    return r;
}

// Port 0 is never looked for, and a number beyond `unsigned` never equals
// one.
bool number_indexed(uint64_t number) { return number != 0 && number <= UINT_MAX; }

uint64_t port_word_number(const SvcText &text, const EntryRecord &r) {
    SvcWord word;
    span_word(text, r.pos[kFieldPort], r.len[kFieldPort], word);
    return strtoull(word, nullptr, kDecimal);
}

bool serves(const EntryRecord &r, orvex_fru_t fru) {
    return r.words >= kEntryMinWords && (r.fru_mask & (1u << fru)) != 0;
}

int compare_port_words(const SvcText &text, const EntryRecord &a, const EntryRecord &b) {
    const size_t common = std::min(a.len[kFieldPort], b.len[kFieldPort]);
    const int c = memcmp(text.data + a.pos[kFieldPort], text.data + b.pos[kFieldPort], common);
    if (c != 0) return c;
    return a.len[kFieldPort] - b.len[kFieldPort];
}

// The table of PortIndex::number_slots over the sorted numbers: at most
// half full, the first key of each distinct number entered.
bool build_number_slots(PortIndex *index) {
    size_t capacity = 1;
    while (capacity < 2 * index->number_count + 1) capacity <<= 1;
    uint16_t *slots = allocate<uint16_t>(capacity);
    if (!slots) return false;
    for (size_t i = 0; i < capacity; ++i) slots[i] = kNoKeySlot;
    const auto mask = static_cast<uint32_t>(capacity - 1);
    for (size_t i = 0; i < index->number_count; ++i) {
        const uint32_t number = index->numbers[i].number;
        if (i > 0 && index->numbers[i - 1].number == number) continue;
        uint32_t at = port_number_hash(number) & mask;
        while (slots[at] != kNoKeySlot) at = (at + 1) & mask;
        slots[at] = static_cast<uint16_t>(i);
    }
    index->number_slots = slots;
    index->number_slot_mask = mask;
    return true;
}

bool build_port_index(const SvcText &text, const EntryRecord *records, size_t count,
                      orvex_fru_t fru, PortIndex *index) {
    size_t numbers = 0, names = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!serves(records[i], fru)) continue;
        ++names;
        if (number_indexed(port_word_number(text, records[i]))) ++numbers;
    }
    PortNumberKey *by_number = allocate<PortNumberKey>(numbers);
    uint16_t *by_name = allocate<uint16_t>(names);
    index->numbers = by_number;
    index->names = by_name;
    if (!by_number || !by_name) return false;
    for (size_t i = 0; i < count; ++i) {
        if (!serves(records[i], fru)) continue;
        by_name[index->name_count++] = static_cast<uint16_t>(i);
        const uint64_t number = port_word_number(text, records[i]);
        if (number_indexed(number))
            by_number[index->number_count++] =
                PortNumberKey{static_cast<uint32_t>(number), static_cast<uint16_t>(i)};
    }
    std::sort(by_number, by_number + index->number_count,
              [](const PortNumberKey &a, const PortNumberKey &b) {
                  return a.number != b.number ? a.number < b.number : a.rec < b.rec;
              });
    std::sort(by_name, by_name + index->name_count, [&](uint16_t a, uint16_t b) {
        const int c = compare_port_words(text, records[a], records[b]);
        return c != 0 ? c < 0 : a < b;
    });
    return build_number_slots(index);
}

bool build_error_list(ServiceImage *image, const EntryRecord *records) {
    size_t count = 0;
    for (size_t i = 0; i < image->base.record_count; ++i)
        if (records[i].has_errors) ++count;
    uint16_t *list = allocate<uint16_t>(count);
    if (!list) return false;
    for (size_t i = 0; i < image->base.record_count; ++i)
        if (records[i].has_errors) list[image->error_count++] = static_cast<uint16_t>(i);
    image->error_records = list;
    return true;
}

bool fill_service_image(ServiceImage *image) {
    const SvcText &text = image->base.text;
    EntryRecord *records = allocate<EntryRecord>(image->base.record_count);
    if (!records) return false;
    image->records = records;
    size_t n = 0;
    for_each_walked_line(text, [&](uint16_t offset) { records[n++] = entry_record(text, offset); });
    const bool keys = build_keys(&image->base, [records](size_t i, uint16_t *pos, uint8_t *len) {
        *pos = records[i].pos[kFieldKey];
        *len = records[i].len[kFieldKey];
        return records[i].by_name;
    });
    if (!keys || !build_error_list(image, records)) return false;
    for (orvex_fru_t fru : kFruTypes)
        if (!build_port_index(text, records, n, fru, &image->ports[fru])) return false;
    const auto end = static_cast<uint16_t>(std::min<size_t>(image->base.file_size, kSidMaxOffset));
    for (orvex_fru_t fru : kFruTypes) image->base.bounds[fru] = FruBounds{0, end};
    return true;
}

// ---- Records of the legacy format. ----

void fill_legacy_bounds(LegacyImage *image) {
    orvex_fru_t current = ORVEX_FRU_NONE;
    for (size_t i = 0; i < image->base.record_count; ++i) {
        const LegacyRecord &r = image->records[i];
        if (r.words < kLegacyWordCount) continue;
        if (r.section_fru != ORVEX_FRU_NONE) current = r.section_fru;
        if (current == ORVEX_FRU_NONE) continue;
        FruBounds &bounds = image->base.bounds[current];
        // A start of 0 means "no section": a line at offset 0 never sets it.
        if (bounds.start == 0) bounds.start = r.offset;
        bounds.end = r.offset;
    }
}

bool fill_legacy_image(LegacyImage *image) {
    const SvcText &text = image->base.text;
    LegacyRecord *records = allocate<LegacyRecord>(image->base.record_count);
    if (!records) return false;
    image->records = records;
    size_t n = 0;
    for_each_walked_line(text,
                         [&](uint16_t offset) { records[n++] = legacy_record(text, offset); });
    fill_legacy_bounds(image);
    return build_keys(&image->base, [records](size_t i, uint16_t *pos, uint8_t *len) {
        *pos = records[i].pos[kLegacyName];
        *len = records[i].len[kLegacyName];
        return records[i].by_name;
    });
}

template <class Image, class Fill, class Release>
const Image *build_image(LoadedText text, Fill fill, Release release) {
    Image *image = allocate<Image>(1);
    if (!image) {
        __tavlok_free(text.data);
        return nullptr;
    }
    // From here on the image owns the text: a failure releases both.
    if (!start_base(text, &image->base) || !fill(image)) {
        release(image);
        return nullptr;
    }
    return image;
}

}  // namespace

const ServiceImage *build_service_image(LoadedText text) {
    return build_image<ServiceImage>(text, fill_service_image, release_service_image);
}

const LegacyImage *build_legacy_image(LoadedText text) {
    return build_image<LegacyImage>(text, fill_legacy_image, release_legacy_image);
}

uint16_t owner_code(const char *word) {
    const orvex_proct_t proct = owner_string_to_proct(word, nullptr);
    return proct == OPROC_INVALID || proct > UINT16_MAX ? 0 : static_cast<uint16_t>(proct);
}

void span_word(const SvcText &text, uint32_t pos, uint32_t len, SvcWord &out) {
    const size_t n = len < kSvcWordMax ? len : kSvcWordMax;
    memcpy(out, text.data + pos, n);
    out[n] = '\0';
}

}  // namespace orvex
