// Readers of the dynamic port file: the port recorded for a name, and the
// name recorded for a port. Both hold the shared lock while they read.
#include <string.h>

#include "directory/dynamic_port_reader.h"

#include "common/trace.h"
#include "directory/dynamic_port_file.h"

namespace orvex {
namespace {

// Answer of the reader by port: one buffer per thread, so concurrent
// callers never tear each other's answer.
thread_local char t_port_name[kDynamicNameMax + 1];

}  // namespace

uint16_t parse_gen_port_dynamic_entry(const char *path, const char *name) {
    if (!path || !name) return 0;
    SVC_DEBUG("Reading services dynamic file: %s", path);
    FILE *file = dynamic_port_file_open_shared(path);
    char *buf = dynamic_line_buffer();
    uint16_t port = 0;
    if (file && buf) {
        const size_t name_len = strlen(name);
        PortFileLines lines(file, buf, kDynamicLineBuffer);
        PortFileLine line;
        while (port == 0 && lines.next(&line))
            if (!line.overlong && line_names_service(line, name, name_len))
                port = line_port_for_name(line, name_len);
        if (lines.cut()) dynamic_port_file_too_large(path);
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
        PortFileLines lines(file, buf, kDynamicLineBuffer);
        PortFileLine line;
        while (!found && lines.next(&line))
            found = !line.overlong && line_carries_port(line, port, answer);
        if (lines.cut()) dynamic_port_file_too_large(path);
    }
    if (file) fclose(file);
    dynamic_line_release(buf);
    if (found)
        SVC_DEBUG("Found dynamic port %u for service: %s", static_cast<unsigned>(port), answer);
    return answer;
}

}  // namespace orvex
