// Building of the images at load: every line parsed once into its record,
// then the indexes over the records.
#pragma once

#include <stddef.h>

#include "directory/image.h"

namespace orvex {

// The text of a services file read at load: a buffer of the platform
// allocator that the image then owns.
struct LoadedText {
    char *data;
    size_t size;       // up to the first NUL; at most kServedFileBytes
    size_t file_size;  // bytes of the file
};

// Builders: nullptr without memory (the text is then released too).
const ServiceImage *build_service_image(LoadedText text);
const LegacyImage *build_legacy_image(LoadedText text);

// Owner word (`len` bytes) as a process type; 0 when it names none.
uint16_t owner_code(const char *word, size_t len);

// A span of the text as a terminated word (spans are at most kSvcWordMax).
void span_word(const SvcText &text, uint32_t pos, uint32_t len, SvcWord &out);

}  // namespace orvex
