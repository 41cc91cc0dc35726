// Recording a port in the dynamic port file. The file is shared with other
// processes and tools, so a recording never touches another line: the
// first line for the name is replaced by the record, or the record is
// appended on a line of its own. Every recording replaces the file whole
// (directory/dynamic_port_replace.h): even a port column of the same width
// is not overwritten in place, since no file system promises that a write
// is all or nothing when the writer is killed in it, and a reader without
// the lock (or on another kernel, over a network file system) could see it
// half done.
#include "directory/dynamic_port_writer.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "common/env.h"
#include "common/trace.h"
#include "directory/backends.h"
#include "directory/dynamic_port_file.h"
#include "directory/dynamic_port_replace.h"
#include "runtime/startup.h"

namespace orvex {
namespace {

constexpr const char *kDynamicPathEnv = "ORVEX_SRVCONF_PORT_DYNAMIC";
// "<name> %5d\n" for the longest name.
constexpr size_t kRecordBuffer = kDynamicNameMax + 1 + kDynamicPortColumns + 2;

struct Recording {
    const char *name;
    size_t name_len;
    uint16_t port;
};

int add_record(PortFileReplacement &file, const Recording &r) {
    char record[kRecordBuffer];
    const int n = snprintf(record, sizeof record, "%s %5d\n", r.name, r.port);
    return file.add(record, n > 0 ? static_cast<size_t>(n) : 0);
}

// The file with `line` replaced by the record.
int replace_line(PortFileReplacement &file, const Recording &r, const PortFileLine &line) {
    const uint64_t rest_at = line.offset + line.full_len + (line.has_newline ? 1u : 0u);
    int err = file.add_current(0, line.offset);
    if (!err) err = add_record(file, r);
    if (!err) err = file.add_current(rest_at, PortFileReplacement::kToEnd);
    return err ? err : file.commit();
}

// The file with the record after its last line.
int append_record(PortFileReplacement &file, const Recording &r, const PortFileLines &lines) {
    int err = file.add_current(0, lines.consumed());
    // Never glue the record onto a last line that lacks its newline.
    if (!err && !lines.ends_with_newline()) err = file.add("\n", 1);
    if (!err) err = add_record(file, r);
    return err ? err : file.commit();
}

int record_port(PortFileReplacement &file, const Recording &r, const char *path, char *buf) {
    PortFileLines lines(file.current(), buf, kDynamicLineBuffer);
    PortFileLine line;
    while (lines.next(&line))
        if (line_names_service(line, r.name, r.name_len)) return replace_line(file, r, line);
    if (!lines.cut()) return append_record(file, r, lines);
    // Where the walk was cut, the name may still come later in the file.
    dynamic_port_file_too_large(path);
    return EFBIG;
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
    PortFileReplacement file;
    int err = file.begin(path);
    char *buf = err ? nullptr : dynamic_line_buffer();
    if (!err) err = buf ? record_port(file, {name, strlen(name), port}, path, buf) : ENOMEM;
    dynamic_line_release(buf);
    return err;  // `file` releases the lock, dropping an uncommitted change
}

int sid_set_port(const orvex_svc_port_t *pp) {
    PLATFORM_ASSERT(pp != nullptr);
    if (!env_is_orvex_dynamic_launch()) return 0;
    ensure_started();  // chooses the table
    const orvex_services_vft_t *table = services_table();
    if (!table || !table->sid_set_port) return 0;
    if (!dynamic_port_name_valid(pp->portname, sizeof pp->portname)) return refuse_name();
    // The trace names the operation as its callers know it.
    SVC_DEBUG("orvex_sid_set_port[srvc-e]:portname=%s,port=%d", pp->portname, pp->port);
    return table->sid_set_port(pp->portname, pp->port);
}

}  // namespace orvex
