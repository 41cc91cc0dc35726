// Texts held for the life of the process at their own length: a path read
// once on first need is kept so, rather than in a PATH_MAX buffer among the
// variables start-up writes (a fresh process pays for each page it writes).
#pragma once

#include <string.h>

#include "common/trace.h"
#include "orvex_platform.h"

namespace orvex {

// A copy of `text` from the platform allocator, never freed; nullptr
// without memory.
inline const char *kept_text_copy(const char *text) {
    const size_t len = strlen(text);
    auto *copy = static_cast<char *>(__tavlok_malloc(len + 1, "BYTE", ORVEX_SVCS_ALLOC_MODULE));
    if (copy) memcpy(copy, text, len + 1);
    return copy;
}

}  // namespace orvex
