// Building of the images: one parse per line, then the sorted views.
#include "directory/image_builder.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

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

// Memory the build needs only while it runs.
template <class T>
class Scratch {
public:
    explicit Scratch(size_t count) : items_(allocate<T>(count)) {}
    ~Scratch() { __tavlok_free(items_); }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    T *get() const { return items_; }

private:
    T *items_;
};

// A list for what the build rarely meets: it grows as needed, and the image
// takes its items.
template <class T>
class GrowingList {
public:
    GrowingList() = default;
    ~GrowingList() { __tavlok_free(items_); }
    GrowingList(const GrowingList &) = delete;
    GrowingList &operator=(const GrowingList &) = delete;
    bool push(const T &item) {
        if (count_ == capacity_ && !grow(capacity_ ? 2 * capacity_ : kFirst)) return false;
        items_[count_++] = item;
        return true;
    }
    // Room for `count` items without growing.
    bool reserve(size_t count) { return count <= capacity_ || grow(count); }
    T *items() const { return items_; }
    size_t count() const { return count_; }
    // The items, for the image to own (nullptr when there are none).
    const T *release(size_t *count) {
        *count = count_;
        T *items = items_;
        items_ = nullptr;
        count_ = capacity_ = 0;
        return items;
    }

private:
    static constexpr size_t kFirst = 4;
    bool grow(size_t next) {
        T *grown = allocate<T>(next);
        if (!grown) return false;
        if (count_) memcpy(grown, items_, count_ * sizeof(T));
        __tavlok_free(items_);
        items_ = grown;
        capacity_ = next;
        return true;
    }
    T *items_ = nullptr;
    size_t count_ = 0, capacity_ = 0;
};

// Capacity of an open-addressing table: the smallest power of two of at
// least `slots` (the masks of the probes need a power of two).
size_t table_capacity(size_t slots) {
    size_t capacity = 1;
    while (capacity < slots) capacity <<= 1;
    return capacity;
}

// Sorts with `before` unless the items are in order already, as the
// lines of a services file usually are.
template <class T, class Before>
void sort_unless_sorted(T *first, T *last, Before before) {
    if (!std::is_sorted(first, last, before)) std::sort(first, last, before);
}

// Calls `fn(offset)` for every line the walks parse (not a comment or blank
// line), in file order.
template <class Fn>
void for_each_walked_line(const SvcText &text, Fn fn) {
    for (size_t pos = 0; pos < text.size; pos = svc_find_char(text, pos, '\n') + 1)
        if (!walk_line_skipped(text.data[pos])) fn(static_cast<uint16_t>(pos));
}

// ---- The shared part: text, offsets, key view. ----

// A key while the view is sorted: its first bytes decide most comparisons.
struct SortKey {
    uint64_t head;
    uint16_t rec;
    uint8_t len;
};

bool key_before(const ImageBase &image, const SortKey &a, const SortKey &b) {
    if (a.head != b.head) return a.head < b.head;
    const size_t common = std::min(a.len, b.len);
    const char *text = image.text.data;
    const int c = common > kKeyHeadBytes
                      ? memcmp(text + image.offsets[a.rec] + kKeyHeadBytes,
                               text + image.offsets[b.rec] + kKeyHeadBytes, common - kKeyHeadBytes)
                      : 0;
    if (c != 0) return c < 0;
    if (a.len != b.len) return a.len < b.len;
    return a.rec < b.rec;
}

// At most a third full: a lookup by name probes it first, hit or miss.
bool build_key_slots(ImageBase *image) {
    const size_t capacity = table_capacity(3 * image->key_count + 1);
    uint16_t *slots = allocate<uint16_t>(capacity);
    if (!slots) return false;
    for (size_t i = 0; i < capacity; ++i) slots[i] = kNoKeySlot;
    const uint32_t mask = static_cast<uint32_t>(capacity - 1);
    for (size_t i = 0; i < image->key_count; ++i) {
        const KeyEntry &e = image->keys[i];
        // Only the first entry of each distinct key is entered.
        if (i > 0 && same_key(*image, image->keys[i - 1], e)) continue;
        const char *key = key_text(*image, e);
        uint32_t at = key_hash(key, e.len) & mask;
        while (slots[at] != kNoKeySlot) at = (at + 1) & mask;
        slots[at] = static_cast<uint16_t>(i);
    }
    image->key_slots = slots;
    image->key_slot_mask = mask;
    return true;
}

// `key_of(i, &len)` gives the length of record i's key (at its offset),
// false when a lookup by name cannot meet the record.
template <class KeyOf>
bool build_keys(ImageBase *image, KeyOf key_of) {
    size_t count = 0;
    uint8_t len = 0;
    for (size_t i = 0; i < image->record_count; ++i)
        if (key_of(i, &len)) ++count;
    KeyEntry *keys = allocate<KeyEntry>(count);
    image->keys = keys;
    if (!keys) return false;
    auto sort_key = [image](const KeyEntry &e) {
        return SortKey{key_head(key_text(*image, e), e.len), e.rec, e.len};
    };
    auto entry_of = [image](size_t rec, uint8_t key_len) {
        const char *key = image->text.data + image->offsets[rec];
        constexpr unsigned kLenBits = 0x7Fu;  // keys are at most kSvcWordMax long
        KeyEntry e{};
        e.rec = static_cast<uint16_t>(rec);
        e.len = key_len & kLenBits;
        e.tag = key_tag(key_hash(key, key_len));
        return e;
    };
    size_t n = 0;
    for (size_t i = 0; i < image->record_count; ++i)
        if (key_of(i, &len)) keys[n++] = entry_of(i, len);
    image->key_count = n;
    // Files are mostly written in key order: then the view needs no sort.
    const bool sorted = std::is_sorted(keys, keys + n, [&](const KeyEntry &a, const KeyEntry &b) {
        return key_before(*image, sort_key(a), sort_key(b));
    });
    if (!sorted) {
        Scratch<SortKey> sorting(n);
        SortKey *sort = sorting.get();
        if (!sort) return false;
        for (size_t i = 0; i < n; ++i) sort[i] = sort_key(keys[i]);
        std::sort(sort, sort + n,
                  [image](const SortKey &a, const SortKey &b) { return key_before(*image, a, b); });
        for (size_t i = 0; i < n; ++i) keys[i] = entry_of(sort[i].rec, sort[i].len);
    }
    for (size_t i = 0; i + 1 < n; ++i)
        keys[i].next_begins_alike =
            keys[i + 1].len >= keys[i].len &&
            short_text_equal(key_text(*image, keys[i]), key_text(*image, keys[i + 1]), keys[i].len);
    return build_key_slots(image);
}

// One walk collects the offsets; the image keeps an exact copy.
bool build_offsets(ImageBase *image) {
    GrowingList<uint16_t> walked;
    constexpr size_t kTypicalLineBytes = 64;
    if (!walked.reserve(image->text.size / kTypicalLineBytes)) return false;
    bool pushed = true;
    for_each_walked_line(image->text, [&](uint16_t offset) { pushed &= walked.push(offset); });
    if (!pushed) return false;
    image->record_count = walked.count();
    uint16_t *offsets = allocate<uint16_t>(image->record_count + kOffsetsEndCount);
    if (!offsets) return false;
    if (walked.count()) memcpy(offsets, walked.items(), walked.count() * sizeof(uint16_t));
    for (size_t i = 0; i < kOffsetsEndCount; ++i) offsets[image->record_count + i] = kOffsetsEnd;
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
    return build_offsets(base) && build_blocks(base);
}

// ---- Records of the current format. ----

// Up to eight bytes of a word as one number and its length, so that a
// word compares with a short name without a branch per byte: the FRU and
// placement words change from line to line.
struct ShortWord {
    uint64_t bytes;
    size_t len;  // kNotShort for a longer word
};
constexpr size_t kNotShort = SIZE_MAX;

ShortWord short_word(const char *chars, size_t len) {
    constexpr unsigned kBitsPerByte = 8;
    if (len > sizeof(uint64_t)) return ShortWord{0, kNotShort};
    uint64_t bytes = 0;
    for (size_t i = 0; i < len; ++i)
        bytes |= uint64_t{static_cast<unsigned char>(chars[i])} << (kBitsPerByte * i);
    return ShortWord{bytes, len};
}

// A field's short word; one load when eight bytes from its start lie
// within the text.
ShortWord span_short_word(const SvcText &text, const WordSpan &span) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr unsigned kBitsPerByte = 8;
    if (span.len < sizeof(uint64_t) && span.pos + sizeof(uint64_t) <= text.size) {
        uint64_t bytes;
        memcpy(&bytes, text.data + span.pos, sizeof bytes);
        const uint64_t kept = (uint64_t{1} << (kBitsPerByte * span.len)) - 1;
        return ShortWord{bytes & kept, span.len};
    }
#endif
    return short_word(text.data + span.pos, span.len);
}

bool same_word(const ShortWord &a, const ShortWord &b) {
    return (a.bytes == b.bytes) & (a.len == b.len) & (a.len != kNotShort);
}

// The words records are read against, looked up once per build: the FRU
// types' short names and the placement words.
struct RecordNames {
    ShortWord fru[ORVEX_FRU_COUNT];
    ShortWord per_bay = short_word(kPlacePerBay, strlen(kPlacePerBay));
    ShortWord elastic = short_word(kPlaceElastic, strlen(kPlaceElastic));
    RecordNames() : fru() {
        for (ShortWord &w : fru) w = ShortWord{0, kNotShort};
        for (orvex_fru_t f : kFruTypes)
            if (const char *name = fru_to_shortstring(f, nullptr))
                fru[f] = short_word(name, strlen(name));
    }
};

Placement placement_of(const SvcText &text, const WordSpan &loc, const RecordNames &names) {
    const ShortWord word = span_short_word(text, loc);
    if (same_word(word, names.per_bay)) return Placement::kPerBay;
    if (same_word(word, names.elastic)) return Placement::kElastic;
    return Placement::kFixed;
}

// An empty FRU word serves every FRU type.
uint8_t fru_mask_of(const SvcText &text, const WordSpan &fru_word, const RecordNames &names) {
    const ShortWord word = span_short_word(text, fru_word);
    unsigned mask = 0;
    for (orvex_fru_t fru : kFruTypes)
        mask |= static_cast<unsigned>((fru_word.len == 0) | same_word(word, names.fru[fru])) << fru;
    return static_cast<uint8_t>(mask);
}

constexpr unsigned kIpctBits = 0xFu;
constexpr unsigned kTwoBits = 0x3u;  // placement, port number kind, diagnostic count
constexpr unsigned kDiagBits = 0x7u;
static_assert(ORVEX_IPCT_NOT_FOUND <= kIpctBits, "transport codes fit their field");
static_assert(static_cast<unsigned>(EntryDiag::kGroupUnread) <= kDiagBits, "diagnostics fit");
static_assert(kEntryDiagMax == 3, "a record holds three diagnostics");

// The port word as the reverse lookup reads it: a decimal number, with
// what strtoull makes of a word that is not just digits.
uint64_t port_word_number(const SvcText &text, const WordSpan &span, bool valid, uint16_t port) {
    if (valid) return port;
    const char first = span.len ? text.data[span.pos] : '\0';
    const bool may_be_number = (first >= '0' && first <= '9') || first == '+' || first == '-';
    if (!may_be_number) return 0;
    SvcWord word;
    span_word(text, span.pos, span.len, word);
    return strtoull(word, nullptr, kDecimal);
}

// Port 0 is never looked for, and a number beyond `unsigned` never equals
// one.
PortNumber port_number_kind(uint64_t number) {
    if (number == 0 || number > UINT_MAX) return PortNumber::kNone;
    return number <= UINT16_MAX ? PortNumber::kInRecord : PortNumber::kWide;
}

// What the records are built with: the names they are read against, and
// the lists their rarely needed parts go to.
struct RecordSink {
    RecordNames names;
    GrowingList<WideSpans> wide_spans;
    GrowingList<PortNumberKey> wide_numbers;
};

bool indexed_for_ports(const EntryRecord &r) {
    return r.words >= kEntryMinWords && r.fru_mask != 0;
}

bool derive_fields(const SvcText &text, const EntryParse &parse, uint16_t rec, EntryRecord *r,
                   RecordSink *sink) {
    const WordSpan &transport = parse.field[kFieldTransport];
    r->ipct = static_cast<unsigned>(ipct_text_to_code(text.data + transport.pos, transport.len)) &
              kIpctBits;
    r->placement =
        static_cast<unsigned>(placement_of(text, parse.field[kFieldLoc], sink->names)) & kTwoBits;
    r->fru_mask = fru_mask_of(text, parse.field[kFieldFru], sink->names);
    const WordSpan &owner = parse.field[kFieldOwner];
    r->owner = owner_code(text.data + owner.pos, owner.len);
    const WordSpan &mode_span = parse.field[kFieldMode];
    const int32_t mode = mode_text_value(text.data + mode_span.pos, mode_span.len);
    if (mode <= UINT16_MAX)
        r->mode = static_cast<uint16_t>(mode);
    else
        r->mode_wide = 1;
    const WordSpan &port = parse.field[kFieldPort];
    uint16_t value = 0;
    const bool valid = port_word_value(text.data + port.pos, port.len, &value);
    r->port_valid = valid;
    const uint64_t number = port_word_number(text, port, valid, value);
    const PortNumber kind = port_number_kind(number);
    r->number = static_cast<unsigned>(kind) & kTwoBits;
    if (kind == PortNumber::kInRecord) r->port = static_cast<uint16_t>(number);
    if (kind == PortNumber::kWide && indexed_for_ports(*r))
        return sink->wide_numbers.push(PortNumberKey{static_cast<uint32_t>(number), rec});
    return true;
}

// Diagnostics past the count are never read: all three are stored.
void store_diags(const EntryParse &parse, EntryRecord *r) {
    r->diag_count = static_cast<unsigned>(parse.diag_count) & kTwoBits;
    r->diag0 = static_cast<unsigned>(parse.diag[0]) & kDiagBits;
    r->diag1 = static_cast<unsigned>(parse.diag[1]) & kDiagBits;
    r->diag2 = static_cast<unsigned>(parse.diag[2]) & kDiagBits;
    for (int i = 0; i < parse.diag_count; ++i) {
        const EntryDiag diag = parse.diag[i];
        if (diag == EntryDiag::kServerUnread || diag == EntryDiag::kGroupUnread)
            r->diag_conversions = static_cast<unsigned>(parse.diag_conversions[i] + 1) & kTwoBits;
        if (entry_diag_level(diag) == TRACE_LEVEL_ERROR) r->has_errors = 1;
    }
}

// Spans within a byte of the line in the record, others in the sink.
bool store_spans(const EntryParse &parse, uint16_t rec, EntryRecord *r, RecordSink *sink) {
    r->key_len = static_cast<uint8_t>(parse.field[kFieldKey].len);
    r->port_len = static_cast<uint8_t>(parse.field[kFieldPort].len);
    bool wide = false;
    for (int f = 0; f < kEntryFieldCount; ++f) {
        const WordSpan &span = parse.field[f];
        const uint32_t rel = span.pos - r->offset;
        if (span.len == 0) {
            r->rel[f] = kNoField;
        } else if (span.pos >= r->offset && rel < kNoField) {
            r->rel[f] = static_cast<uint8_t>(rel);
        } else {
            wide = true;
        }
    }
    if (!wide) return true;
    r->wide_spans = 1;
    WideSpans spans{};
    spans.rec = rec;
    for (int f = 0; f < kEntryFieldCount; ++f) spans.field[f] = parse.field[f];
    return sink->wide_spans.push(spans);
}

bool entry_record(const SvcText &text, uint16_t offset, uint16_t rec, EntryRecord *r,
                  RecordSink *sink) {
    const EntryParse parse = parse_entry(text, offset);
    *r = EntryRecord{};
    r->offset = offset;
    r->words = static_cast<int8_t>(parse.words);
    r->by_name = line_reachable_by_name(text.data[offset]);
    r->ipct = ORVEX_IPCT_NOT_FOUND;
    store_diags(parse, r);
    if (!store_spans(parse, rec, r, sink)) return false;
    return r->words < kEntryMinWords || derive_fields(text, parse, rec, r, sink);
}

// ---- The reverse-lookup index. ----

// Port words while the index is sorted, heads first as for the keys.
// Port words in memcmp order, ties in file order; `heads` holds each
// record's key_head of its port word.
bool port_word_before(const ServiceImage &image, const uint64_t *heads, uint16_t a, uint16_t b) {
    if (heads[a] != heads[b]) return heads[a] < heads[b];
    const WordSpan x = entry_field(image, image.records[a], kFieldPort);
    const WordSpan y = entry_field(image, image.records[b], kFieldPort);
    const size_t common = std::min(x.len, y.len);
    const char *text = image.base.text.data;
    const int c = common > kKeyHeadBytes
                      ? memcmp(text + x.pos + kKeyHeadBytes, text + y.pos + kKeyHeadBytes,
                               common - kKeyHeadBytes)
                      : 0;
    if (c != 0) return c < 0;
    if (x.len != y.len) return x.len < y.len;
    return a < b;
}

// The table of PortIndex::number_slots over the sorted numbers, the first
// record of each distinct number entered. At most three quarters full: the
// tags keep the probes cheap.
bool build_number_slots(const EntryRecord *records, PortIndex *index) {
    const size_t capacity = table_capacity(index->number_count + index->number_count / 3 + 1);
    uint16_t *slots = allocate<uint16_t>(capacity);
    uint8_t *tags = allocate<uint8_t>(capacity);
    index->number_slots = slots;
    index->number_tags = tags;
    if (!slots || !tags) return false;
    for (size_t i = 0; i < capacity; ++i) slots[i] = kNoKeySlot;
    const auto mask = static_cast<uint32_t>(capacity - 1);
    for (size_t i = 0; i < index->number_count; ++i) {
        const uint16_t number = records[index->numbers[i]].port;
        if (i > 0 && records[index->numbers[i - 1]].port == number) continue;
        uint32_t at = port_number_hash(number) & mask;
        while (slots[at] != kNoKeySlot) at = (at + 1) & mask;
        slots[at] = index->numbers[i];
        tags[at] = port_number_tag(number);
    }
    index->number_slot_mask = mask;
    return true;
}

bool has_record_number(const EntryRecord &r) {
    return indexed_for_ports(r) && r.number == static_cast<unsigned>(PortNumber::kInRecord);
}

// Records by number: sorted as (number << 16 | record) words.
bool build_port_numbers(const ServiceImage &image, PortIndex *index) {
    const EntryRecord *records = image.records;
    const size_t count = image.base.record_count;
    size_t numbers = 0;
    for (size_t i = 0; i < count; ++i)
        if (has_record_number(records[i])) ++numbers;
    uint16_t *by_number = allocate<uint16_t>(numbers);
    index->numbers = by_number;
    if (!by_number) return false;
    for (size_t i = 0; i < count; ++i)
        if (has_record_number(records[i]))
            by_number[index->number_count++] = static_cast<uint16_t>(i);
    uint16_t *const end = by_number + index->number_count;
    // Ports mostly rise with the lines: then file order is the order.
    const bool sorted = std::is_sorted(by_number, end, [records](uint16_t a, uint16_t b) {
        return records[a].port < records[b].port;
    });
    if (!sorted) {
        // Sorted as (number << 16 | record) words: ties stay in file order.
        Scratch<uint32_t> sorting(index->number_count);
        uint32_t *sort = sorting.get();
        if (!sort) return false;
        constexpr unsigned kRecordBits = 16;
        for (size_t i = 0; i < index->number_count; ++i)
            sort[i] = uint32_t{records[by_number[i]].port} << kRecordBits | by_number[i];
        std::sort(sort, sort + index->number_count);
        for (size_t i = 0; i < index->number_count; ++i)
            by_number[i] = static_cast<uint16_t>(sort[i] & UINT16_MAX);
    }
    return build_number_slots(records, index);
}

// The records are sorted as 16-bit indexes beside a scratch of heads by
// record: a fresh process pays for every new page its start-up touches.
bool build_port_names(const ServiceImage &image, PortIndex *index) {
    const size_t count = image.base.record_count;
    size_t names = 0;
    for (size_t i = 0; i < count; ++i)
        if (indexed_for_ports(image.records[i])) ++names;
    Scratch<uint64_t> head_scratch(count);
    uint16_t *by_name = allocate<uint16_t>(names);
    index->names = by_name;
    uint64_t *heads = head_scratch.get();
    if (!heads || !by_name) return false;
    for (size_t i = 0; i < count; ++i) {
        if (!indexed_for_ports(image.records[i])) continue;
        const WordSpan word = entry_field(image, image.records[i], kFieldPort);
        heads[i] = key_head(image.base.text.data + word.pos, word.len);
        by_name[index->name_count++] = static_cast<uint16_t>(i);
    }
    auto before = [&](uint16_t a, uint16_t b) { return port_word_before(image, heads, a, b); };
    uint16_t *const end = by_name + index->name_count;
    if (std::is_sorted(by_name, end, before)) return true;
    // Port words of a file interleave a few sorted runs, each of one first
    // byte: grouped by it (the order's first criterion), they mostly need
    // no sort at all.
    constexpr unsigned kFirstByteShift = (kKeyHeadBytes - 1) * CHAR_BIT;
    constexpr size_t kByteValues = 256;
    auto first_byte = [&](uint16_t rec) {
        return static_cast<size_t>(heads[rec] >> kFirstByteShift);
    };
    // 16-bit counts keep the table at 512 bytes of stack: each new stack
    // page start-up touches costs a fresh process a page fault.
    uint16_t group_end[kByteValues] = {};
    static_assert(kServedFileBytes / 2 <= UINT16_MAX, "a walked line takes two bytes at least");
    for (const uint16_t *r = by_name; r != end; ++r) ++group_end[first_byte(*r)];
    for (size_t b = 1; b < kByteValues; ++b)
        group_end[b] = static_cast<uint16_t>(group_end[b] + group_end[b - 1]);
    Scratch<uint16_t> grouping(index->name_count);
    uint16_t *grouped = grouping.get();
    if (!grouped) return false;
    for (size_t i = index->name_count; i-- > 0;)
        grouped[--group_end[first_byte(by_name[i])]] = by_name[i];
    // group_end[b] now holds where group b starts.
    for (size_t b = 0; b < kByteValues; ++b) {
        const size_t group_last = b + 1 < kByteValues ? group_end[b + 1] : index->name_count;
        sort_unless_sorted(grouped + group_end[b], grouped + group_last, before);
    }
    memcpy(by_name, grouped, index->name_count * sizeof *by_name);
    return true;
}

bool build_port_index(ServiceImage *image, RecordSink *sink) {
    PortIndex &index = image->ports;
    PortNumberKey *wide = sink->wide_numbers.items();
    sort_unless_sorted(wide, wide + sink->wide_numbers.count(),
                       [](const PortNumberKey &a, const PortNumberKey &b) {
                           return a.number != b.number ? a.number < b.number : a.rec < b.rec;
                       });
    index.wide_numbers = sink->wide_numbers.release(&index.wide_count);
    return build_port_numbers(*image, &index) && build_port_names(*image, &index);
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
    const size_t count = image->base.record_count;
    EntryRecord *records = allocate<EntryRecord>(count);
    if (!records) return false;
    image->records = records;
    RecordSink sink;
    for (size_t i = 0; i < count; ++i)
        if (!entry_record(text, image->base.offsets[i], static_cast<uint16_t>(i), &records[i],
                          &sink))
            return false;
    image->wide_spans = sink.wide_spans.release(&image->wide_span_count);
    const bool keys = build_keys(&image->base, [records](size_t i, uint8_t *len) {
        *len = records[i].key_len;
        return records[i].by_name != 0;
    });
    if (!keys || !build_error_list(image, records) || !build_port_index(image, &sink)) return false;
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
    // The walk of start_base found the lines: their offsets are the records'.
    for (size_t i = 0; i < image->base.record_count; ++i)
        records[i] = legacy_record(text, image->base.offsets[i]);
    fill_legacy_bounds(image);
    return build_keys(&image->base, [records](size_t i, uint8_t *len) {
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

uint16_t owner_code(const char *word, size_t len) {
    const orvex_proct_t proct = owner_text_to_proct(word, len);
    return proct == OPROC_INVALID || proct > UINT16_MAX ? 0 : static_cast<uint16_t>(proct);
}

void span_word(const SvcText &text, uint32_t pos, uint32_t len, SvcWord &out) {
    svc_word_copy(text.data + pos, len, out);
}

}  // namespace orvex
