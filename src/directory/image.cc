// Publication of the images and the reads every query shares.
#include "directory/image.h"

#include <algorithm>
#include <atomic>

#include "directory/image_builder.h"
#include "orvex_platform.h"

namespace orvex {
namespace {

// The exchange succeeds only while the slot is null. On failure the pointer found there lands in
// the local `none` and is dropped, and `image` still belongs to the caller. The strong form
// matters: a weak one may fail spuriously and report an image that is not there.
template <class Image>
bool publish_once(std::atomic<const Image *> &slot, const Image *image) {
    const Image *none = nullptr;
    return slot.compare_exchange_strong(none, image, std::memory_order_acq_rel,
                                        std::memory_order_acquire);
}

// The images hold pointers to const, hence the cast. Whatever is passed must come from the
// allocator that __tavlok_free belongs to.
void free_const(const void *p) { __tavlok_free(const_cast<void *>(p)); }

// Frees the arrays only: the base is a member of its image and goes with it.
void release_base(const ImageBase &base) {
    free_const(base.text.data);
    free_const(base.offsets);
    free_const(base.keys);
    free_const(base.block_first);
    free_const(base.key_slots);
}

}  // namespace

// Set once by a backend's init (the current one under the start-up
// once-control); a release store pairs with the readers' acquire loads, so
// a reader that sees the pointer sees the whole image.
std::atomic<const ServiceImage *> g_service_image{nullptr};
std::atomic<const LegacyImage *> g_legacy_image{nullptr};

bool publish_service_image(const ServiceImage *image) {
    return publish_once(g_service_image, image);
}
bool publish_legacy_image(const LegacyImage *image) { return publish_once(g_legacy_image, image); }

const ServiceImage *swap_service_image_for_tests(const ServiceImage *image) {
    return g_service_image.exchange(image, std::memory_order_acq_rel);
}

const LegacyImage *swap_legacy_image_for_tests(const LegacyImage *image) {
    return g_legacy_image.exchange(image, std::memory_order_acq_rel);
}

// The image itself goes last, because every other pointer is read out of it. A null image is
// accepted and ignored.
void release_service_image(const ServiceImage *image) {
    if (!image) return;
    release_base(image->base);
    free_const(image->records);
    free_const(image->wide_spans);
    free_const(image->error_records);
    free_const(image->ports.numbers);
    free_const(image->ports.number_slots);
    free_const(image->ports.number_tags);
    free_const(image->ports.wide_numbers);
    free_const(image->ports.names);
    free_const(image);
}

void release_legacy_image(const LegacyImage *image) {
    if (!image) return;
    release_base(image->base);
    free_const(image->records);
    free_const(image);
}

int line_print_length(const ImageBase &image, uint32_t offset) {
    return svc_line_print_length(image.text, offset, kWalkLineChars);
}

WordSpan wide_entry_field(const ServiceImage &image, const EntryRecord &r, EntryField f) {
    // The index is derived from the record's address, so `r` must be the element inside
    // `image.records`; a copy would give a meaningless index.
    const size_t rec = static_cast<size_t>(&r - image.records);
    const WideSpans *end = image.wide_spans + image.wide_span_count;
    const WideSpans *it = std::lower_bound(image.wide_spans, end, rec,
                                           [](const WideSpans &w, size_t i) { return w.rec < i; });
    // The search stops at the first spans whose record is not below `rec`, which may belong to a
    // later one: with spans for records 4 and 9, asking for 7 lands on 9 and yields the empty
    // span.
    return it != end && it->rec == rec ? it->field[f] : WordSpan{0, 0};
}

// Any `i` other than 0 or 1 reads the third diagnostic, so the caller must keep `i` below
// `diag_count`.
EntryDiag entry_diag(const EntryRecord &r, int i) {
    const unsigned code = i == 0 ? r.diag0 : i == 1 ? r.diag1 : r.diag2;
    return static_cast<EntryDiag>(code);
}

int entry_diag_conversions(const EntryRecord &r, int i) {
    const EntryDiag diag = entry_diag(r, i);
    const bool counted = diag == EntryDiag::kServerUnread || diag == EntryDiag::kGroupUnread;
    // Stored one higher so that -1 fits an unsigned field of two bits: 0 reads back as -1 and 3 as
    // 2.
    return counted ? static_cast<int>(r.diag_conversions) - 1 : 0;
}

int32_t entry_mode(const ServiceImage &image, const EntryRecord &r) {
    // The record keeps 16 bits: octal 177777 (65535) still fits, while 200000 (65536) is read
    // again from the text.
    if (!r.mode_wide) return r.mode;
    const WordSpan span = entry_field(image, r, kFieldMode);
    return mode_text_value(image.base.text.data + span.pos, span.len);
}

}  // namespace orvex
