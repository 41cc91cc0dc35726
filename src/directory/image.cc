// Publication of the images and the reads every query shares.
#include "directory/image.h"

#include <atomic>

#include "orvex_platform.h"

namespace orvex {
namespace {

// Set once by a backend's init (the current one under the start-up
// once-control); a release store pairs with the readers' acquire loads, so
// a reader that sees the pointer sees the whole image.
std::atomic<const ServiceImage *> g_service_image{nullptr};
std::atomic<const LegacyImage *> g_legacy_image{nullptr};

template <class Image>
bool publish_once(std::atomic<const Image *> &slot, const Image *image) {
    const Image *none = nullptr;
    return slot.compare_exchange_strong(none, image, std::memory_order_acq_rel,
                                        std::memory_order_acquire);
}

void free_const(const void *p) { __tavlok_free(const_cast<void *>(p)); }

void release_base(const ImageBase &base) {
    free_const(base.text.data);
    free_const(base.offsets);
    free_const(base.keys);
    free_const(base.block_first);
    free_const(base.key_slots);
}

}  // namespace

const ServiceImage *service_image() { return g_service_image.load(std::memory_order_acquire); }
const LegacyImage *legacy_image() { return g_legacy_image.load(std::memory_order_acquire); }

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

void release_service_image(const ServiceImage *image) {
    if (!image) return;
    release_base(image->base);
    free_const(image->records);
    free_const(image->error_records);
    for (const PortIndex &index : image->ports) {
        free_const(index.numbers);
        free_const(index.number_slots);
        free_const(index.names);
    }
    free_const(image);
}

void release_legacy_image(const LegacyImage *image) {
    if (!image) return;
    release_base(image->base);
    free_const(image->records);
    free_const(image);
}

int record_at(const ImageBase &image, uint32_t offset) {
    if (offset >= kServedFileBytes) return -1;
    size_t i = image.block_first[offset >> kOffsetBlockShift];
    while (i < image.record_count && image.offsets[i] < offset) ++i;
    return i < image.record_count && image.offsets[i] == offset ? static_cast<int>(i) : -1;
}

int line_print_length(const ImageBase &image, uint32_t offset) {
    return svc_line_print_length(image.text, offset, kWalkLineChars);
}

}  // namespace orvex
