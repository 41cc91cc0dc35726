// Recording a port in the dynamic port file, under the exclusive lock.
// The file is shared with other processes and tools, so a recording never
// touches another line: a line in the library's own form gets its port
// column overwritten in place; any other line for the name is rewritten
// whole; a new name is appended on a line of its own.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "directory/dynamic_port_writer.h"

#include "common/env.h"
#include "common/errno_text.h"
#include "common/trace.h"
#include "directory/backends.h"
#include "directory/dynamic_port_file.h"
#include "runtime/thread_data.h"

namespace orvex {
namespace {

constexpr const char *kDynamicPathEnv = "ORVEX_SRVCONF_PORT_DYNAMIC";
constexpr const char *kRemainderType = "BYTE";
// "<name> %5d\n" for the longest name.
constexpr size_t kRecordBuffer = kDynamicNameMax + 1 + kDynamicPortColumns + 2;

struct Recording {
    const char *path;
    int fd;
    const char *name;
    size_t name_len;
    uint16_t port;
};

int write_all(const Recording &r, const char *data, size_t len, uint64_t offset) {
    while (len > 0) {
        const ssize_t n = pwrite(r.fd, data, len, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            SVC_ERROR("Error writing services dynamic file %s: %s", r.path, orvex_errno_text(err));
            return err;
        }
        data += n;
        len -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return 0;
}

// The library's own form: "<name>", a space, the port right-aligned in
// five columns, a newline.
bool own_form(const PortFileLine &line, size_t name_len) {
    if (line.overlong || !line.has_newline || line.len != name_len + 1 + kDynamicPortColumns)
        return false;
    const char *col = line.text + name_len + 1;
    size_t i = 0;
    while (i < kDynamicPortColumns - 1 && col[i] == ' ') ++i;
    for (; i < kDynamicPortColumns; ++i)
        if (col[i] < '0' || col[i] > '9') return false;
    return true;
}

int overwrite_port(const Recording &r, const PortFileLine &line) {
    char column[kDynamicPortColumns + 2];
    snprintf(column, sizeof column, "%5d\n", r.port);
    return write_all(r, column, kDynamicPortColumns + 1, line.offset + r.name_len + 1);
}

size_t format_record(const Recording &r, char (&out)[kRecordBuffer]) {
    const int n = snprintf(out, sizeof out, "%s %5d\n", r.name, r.port);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// Replaces the line with the record and moves what follows it.
int rewrite_line(const Recording &r, const PortFileLine &line) {
    struct stat st;
    if (fstat(r.fd, &st) != 0) return errno;
    const uint64_t rest_at = line.offset + line.full_len + (line.has_newline ? 1u : 0u);
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // The rest is held in memory, its length in a size_t.
    if (size > kDynamicFileMaxBytes) {
        dynamic_port_file_too_large(r.path);
        return EFBIG;
    }
    const size_t rest_len = static_cast<size_t>(size > rest_at ? size - rest_at : 0);
    char *rest = static_cast<char *>(
        __tavlok_malloc(rest_len + 1, kRemainderType, ORVEX_SVCS_ALLOC_MODULE));
    if (!rest) return ENOMEM;
    int err = 0;
    if (pread(r.fd, rest, rest_len, static_cast<off_t>(rest_at)) != static_cast<ssize_t>(rest_len))
        err = EIO;
    char record[kRecordBuffer];
    const size_t record_len = format_record(r, record);
    if (!err) err = write_all(r, record, record_len, line.offset);
    if (!err) err = write_all(r, rest, rest_len, line.offset + record_len);
    if (!err && ftruncate(r.fd, static_cast<off_t>(line.offset + record_len + rest_len)) != 0)
        err = errno;
    __tavlok_free(rest);
    return err;
}

int append_record(const Recording &r, const PortFileLines &lines) {
    uint64_t at = lines.consumed();
    if (!lines.ends_with_newline()) {
        // Never glue the record onto a last line that lacks its newline.
        const int err = write_all(r, "\n", 1, at);
        if (err) return err;
        ++at;
    }
    char record[kRecordBuffer];
    return write_all(r, record, format_record(r, record), at);
}

int record_port(const Recording &r, FILE *file, char *buf) {
    PortFileLines lines(file, r.path, buf, kDynamicLineBuffer);
    PortFileLine line;
    while (lines.next(&line)) {
        if (!line_names_service(line, r.name, r.name_len)) continue;
        return own_form(line, r.name_len) ? overwrite_port(r, line) : rewrite_line(r, line);
    }
    // Appending where an unread part of the file begins would overwrite it.
    return lines.cut() ? EFBIG : append_record(r, lines);
}

// A name that could forge or break another service's line.
int refuse_name() {
    SVC_ERROR("Invalid port name for the services dynamic file: nothing recorded");
    return EINVAL;
}

}  // namespace

int dynamic_sid_set_port(const char *name, uint16_t port) {
    if (!dynamic_port_name_valid(name, kDynamicNameMax + 1)) return refuse_name();
    const char *path = read_env(kDynamicPathEnv);
    if (!path) SVC_FATAL("Services dynamic file environment variable does not exist.");
    FILE *file = dynamic_port_file_open(path, PortFileMode::kWrite);
    char *buf = dynamic_line_buffer();
    int err = ENOMEM;
    if (file && buf) err = record_port({path, fileno(file), name, strlen(name), port}, file, buf);
    if (file) fclose(file);  // releases the lock
    dynamic_line_release(buf);
    return err;
}

int sid_set_port(const orvex_svc_port_t *pp) {
    PLATFORM_ASSERT(pp != nullptr);
    if (!env_is_orvex_dynamic_launch()) return 0;
    orvex_svcs_get_thread_data();  // start-up chooses the table
    const orvex_services_vft_t *table = services_table();
    if (!table || !table->sid_set_port) return 0;
    if (!dynamic_port_name_valid(pp->portname, sizeof pp->portname)) return refuse_name();
    // The trace names the operation as its callers know it.
    SVC_DEBUG("orvex_sid_set_port[srvc-e]:portname=%s,port=%d", pp->portname, pp->port);
    return table->sid_set_port(pp->portname, pp->port);
}

}  // namespace orvex
