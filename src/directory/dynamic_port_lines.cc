// The walk over the dynamic port file's lines and the reading of a line.
#include "directory/dynamic_port_lines.h"

#include <ctype.h>
#include <string.h>

#include "directory/entry_grammar.h"

namespace orvex {
namespace {

constexpr const char *kDigits = "0123456789";

const char *skip_blanks(const char *p) {
    while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

}  // namespace

bool PortFileLines::next(PortFileLine *line) {
    if (cut_) return false;
    size_t stored = 0;
    uint64_t full = 0;
    int c = EOF;
    while ((c = getc_unlocked(file_)) != EOF) {
        // `c` is byte number consumed_ + full of the file, counted from 0.
        if (consumed_ + full >= kDynamicFileMaxBytes) {
            cut_ = true;
            return false;
        }
        if (c == '\n') break;
        if (stored + 1 < cap_) buf_[stored++] = static_cast<char>(c);
        ++full;
        last_ = c;
    }
    if (c == EOF && full == 0) return false;
    buf_[stored] = '\0';
    line->text = buf_;
    line->len = stored;
    line->offset = consumed_;
    line->full_len = full;
    line->has_newline = c == '\n';
    line->overlong = full > stored;
    consumed_ += full + (line->has_newline ? 1u : 0u);
    if (line->has_newline) last_ = '\n';
    return true;
}

bool line_names_service(const PortFileLine &line, const char *name, size_t name_len) {
    return line.len > name_len && memcmp(line.text, name, name_len) == 0 &&
           line.text[name_len] == ' ';
}

size_t line_service_name_length(const PortFileLine &line) {
    const void *space = memchr(line.text, ' ', line.len);
    return space ? static_cast<size_t>(static_cast<const char *>(space) - line.text) : 0;
}

// A larger number is no port: cut to 16 bits it would be another service's
// (70000 would read as 4464).
uint16_t line_port_for_name(const PortFileLine &line, size_t name_len) {
    const char *digits = skip_blanks(line.text + name_len + 1);
    uint16_t port = 0;  // stays 0 when no number (or a sign) comes first
    return port_word_value(digits, strspn(digits, kDigits), &port) ? port : 0;
}

bool line_carries_port(const PortFileLine &line, int port, char *name_out) {
    const char *name = skip_blanks(line.text);
    size_t name_len = 0;
    while (name[name_len] && !isspace(static_cast<unsigned char>(name[name_len]))) ++name_len;
    if (name_len == 0 || name_len > kDynamicNameMax) return false;

    const char *digits = skip_blanks(name + name_len);
    const size_t ndigits = strspn(digits, kDigits);
    const char after = digits[ndigits];
    uint16_t value = 0;
    if (ndigits > kDynamicPortColumns || (after && !isspace(static_cast<unsigned char>(after))) ||
        !port_word_value(digits, ndigits, &value) || value != port)
        return false;
    memcpy(name_out, name, name_len);
    name_out[name_len] = '\0';
    return true;
}

}  // namespace orvex
