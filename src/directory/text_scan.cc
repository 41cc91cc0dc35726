// Bounded scanf-like reads over the services file's text.
#include "directory/text_scan.h"

#include <limits.h>
#include <string.h>

namespace orvex {

size_t svc_line_length(SvcText text, size_t pos) {
    if (pos >= text.size) return 0;
    return svc_find_char(text, pos, '\n') - pos;
}

int svc_line_print_length(SvcText text, size_t pos, size_t max) {
    const size_t len = svc_line_length(text, pos);
    const size_t cut = len < max ? len : max;
    return cut > INT_MAX ? INT_MAX : static_cast<int>(cut);
}

}  // namespace orvex
