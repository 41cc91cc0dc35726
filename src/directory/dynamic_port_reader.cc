// Readers of the dynamic port file: the port recorded for a name, and the
// name recorded for a port. Both hold the shared lock while they read.
#include <ctype.h>
#include <string.h>

#include "directory/dynamic_port_reader.h"

#include "common/trace.h"
#include "directory/dynamic_port_file.h"
#include "directory/entry_grammar.h"

namespace orvex {
namespace {

constexpr const char *kDigits = "0123456789";

// Answer of the reader by port: one buffer per thread, so concurrent
// callers never tear each other's answer.
thread_local char t_port_name[kDynamicNameMax + 1];

const char *skip_blanks(const char *p) {
    while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// Port given by the text after "<name> ": a decimal number of 1 to 65535;
// else 0. A larger number is no port: cut to 16 bits it would be another
// service's (70000 would read as 4464).
uint16_t port_after_name(const char *text) {
    const char *digits = skip_blanks(text);
    uint16_t port = 0;  // stays 0 when no number (or a sign) comes first
    return port_word_value(digits, strspn(digits, kDigits), &port) ? port : 0;
}

// The line's name when it reads "<name> <port>" with a name of at most 63
// characters and a port of at most 5 digits equal to `port`.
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

}  // namespace

uint16_t parse_gen_port_dynamic_entry(const char *path, const char *name) {
    if (!path || !name) return 0;
    SVC_DEBUG("Reading services dynamic file: %s", path);
    FILE *file = dynamic_port_file_open_shared(path);
    char *buf = dynamic_line_buffer();
    uint16_t port = 0;
    if (file && buf) {
        const size_t name_len = strlen(name);
        PortFileLines lines(file, path, buf, kDynamicLineBuffer);
        PortFileLine line;
        while (port == 0 && lines.next(&line))
            if (!line.overlong && line_names_service(line, name, name_len))
                port = port_after_name(line.text + name_len + 1);
    }
    if (file) fclose(file);
    dynamic_line_release(buf);
    return port;
}

char *parse_gen_port_dynamic_entry2(const char *path, int port) {
    char *answer = t_port_name;
    answer[0] = '\0';
    if (!path) return answer;
    SVC_DEBUG("Reading services dynamic file: %s", path);
    FILE *file = dynamic_port_file_open_shared(path);
    char *buf = dynamic_line_buffer();
    bool found = false;
    if (file && buf) {
        PortFileLines lines(file, path, buf, kDynamicLineBuffer);
        PortFileLine line;
        while (!found && lines.next(&line))
            found = !line.overlong && line_carries_port(line, port, answer);
    }
    if (file) fclose(file);
    dynamic_line_release(buf);
    if (found)
        SVC_DEBUG("Found dynamic port %u for service: %s", static_cast<unsigned>(port), answer);
    return answer;
}

}  // namespace orvex
