// Loading of the services file: read once into memory of the process's own,
// so that a rewrite, truncation or replacement of the file can neither
// fault a running process nor change its answers; and the load of the
// current backends.
#include "directory/services_load.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "common/errno_text.h"
#include "common/small_file.h"
#include "common/trace.h"
#include "directory/backends.h"

namespace orvex {
namespace {

constexpr const char *kTextType = "svc_text";

[[noreturn]] void die_open(const ServicesPath &path, int err) {
    SVC_FATAL("Error opening services configuration file %s%s: %s", path.head, path.tail,
              orvex_errno_text(err));
}

[[noreturn]] void die_read(const ServicesPath &path, const char *why) {
    SVC_FATAL("Error reading services configuration file %s%s: %s", path.head, path.tail, why);
}

void report_unserved_tail(const ServicesPath &path, const LoadedText &text) {
    if (text.file_size > kSidMaxOffset)
        SVC_ERROR(
            "Services file %s%s is %zu bytes: entries that start beyond offset %u cannot "
            "be served",
            path.head, path.tail, text.file_size, kSidMaxOffset);
}

// The bytes read that are served (see served_length), with an error trace
// when a line runs past the cut (a comment or blank-led line there is
// never served anyway: nothing is lost).
size_t whole_lines(const ServicesPath &path, const char *buf, size_t len, size_t file_size) {
    const size_t whole = served_length(buf, len, file_size);
    if (whole < len && !walk_line_skipped(buf[whole]))
        SVC_ERROR(
            "Services file %s%s: the line at offset %zu runs past offset %u and cannot be served",
            path.head, path.tail, whole, kSidMaxOffset);
    return whole;
}

// Reads what the open saw, at most kServedFileBytes: a file that grows
// meanwhile is read up to that size, one that shrinks up to its new end.
// Nothing past that is read, not even to learn whether there is more: the
// size reported is the open's, and the text is the same either way.
bool read_text(const ServicesPath &path, int fd, size_t file_size, LoadedText *out) {
    const size_t cap = file_size < kServedFileBytes ? file_size : kServedFileBytes;
    char *buf =
        static_cast<char *>(__tavlok_malloc(cap ? cap : 1, kTextType, ORVEX_SVCS_ALLOC_MODULE));
    if (!buf) return false;
    size_t len = 0;
    const int err = read_at_most(fd, buf, cap, &len);
    if (err != 0) {
        __tavlok_free(buf);
        die_read(path, orvex_errno_text(err));
    }
    if (len == 0) {
        __tavlok_free(buf);
        die_read(path, "the file is empty");
    }
    // Searches and parses stop where the text ends, as if a NUL followed
    // it: at the file's end or at a NUL inside it.
    const void *nul = memchr(buf, '\0', len);
    if (nul)
        SVC_WARN("Services file %s%s holds a NUL byte at offset %zu: its text ends there",
                 path.head, path.tail, static_cast<size_t>(static_cast<const char *>(nul) - buf));
    const size_t text_len = nul ? static_cast<size_t>(static_cast<const char *>(nul) - buf)
                                : whole_lines(path, buf, len, file_size);
    *out = LoadedText{buf, text_len, file_size > len ? file_size : len};
    return true;
}

}  // namespace

bool load_services_text(const ServicesPath &path, LoadedText *out) {
    SVC_INFO("Using services file %s%s", path.head, path.tail);
    if (!path.fits) die_open(path, ENAMETOOLONG);
    int fd = -1;
    // Regular files only, opened without blocking: a FIFO or a device at
    // the path must not hang start-up.
    size_t file_size = 0;
    if (const int err = open_regular_file(path.text, &fd, &file_size)) die_open(path, err);
    const bool read = read_text(path, fd, file_size, out);
    close(fd);
    if (read) report_unserved_tail(path, *out);
    return read;
}

int current_services_init() {
    static const ImageLoad<ServiceImage> kLoad = {
        kServicesDefaultPath,  "Services file already loaded: a second load is refused",
        service_image,         build_service_image,
        publish_service_image, release_service_image};
    const ServiceImage *image = nullptr;
    return load_image_once(kLoad, &image);
}

}  // namespace orvex
