// Number parsing and line output shared by the platform components.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform_internal.h"
#include "regular_file.h"

namespace orvex {
namespace {

constexpr int kDecimalBase = 10;
constexpr int kHexBase = 16;
constexpr mode_t kOutputFileMode = 0644;
// Linux's null device: the usual way to silence a facility.
constexpr unsigned kNullDeviceMajor = 1;
constexpr unsigned kNullDeviceMinor = 3;
constexpr size_t kNoticeMax = 512;
constexpr size_t kErrorTextMax = 128;

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + kDecimalBase;
    if (c >= 'A' && c <= 'F') return c - 'A' + kDecimalBase;
    return kHexBase;  // no digit of any base we accept
}

bool has_hex_prefix(const char *text, size_t len) {
    return len > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

void write_all(int fd, const char *data, size_t len) {
    // A single write for the whole line; retried only on interruption so
    // that concurrent appenders never interleave within a line.
    ssize_t n;
    do {
        n = write(fd, data, len);
    } while (n < 0 && errno == EINTR);
}

}  // namespace

bool parse_u64(const char *text, size_t len, uint64_t *out) {
    if (!text || len == 0) return false;
    unsigned base = kDecimalBase;
    if (has_hex_prefix(text, len)) {
        base = kHexBase;
        text += 2;
        len -= 2;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < len; ++i) {
        const int digit = digit_value(text[i]);
        if (digit >= static_cast<int>(base)) return false;
        const auto d = static_cast<uint64_t>(digit);
        if (value > (UINT64_MAX - d) / base) return false;
        value = value * base + d;
    }
    *out = value;
    return true;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void format_message(char *buf, size_t size, const char *fmt, va_list ap) {
    if (vsnprintf(buf, size, fmt, ap) < 0) buf[0] = '\0';
}
#pragma GCC diagnostic pop

size_t finished_line_length(char *line, size_t size, int n) {
    if (n < 0 || size < 2) return 0;
    if (static_cast<size_t>(n) < size) return static_cast<size_t>(n);
    line[size - 2] = '\n';
    line[size - 1] = '\0';
    return size - 1;
}

int open_regular(const char *path, int flags, unsigned mode) {
    const int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return -errno;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -EINVAL;
    }
    return fd;
}

namespace {

bool is_null_device(const struct stat &st) {
    return S_ISCHR(st.st_mode) && st.st_rdev == makedev(kNullDeviceMajor, kNullDeviceMinor);
}

// An output file opened for one line, or -errno. Never blocks: O_NONBLOCK
// makes a FIFO without a reader fail at once (ENXIO), and what is not a
// regular file or the null device is refused (EINVAL) before any write.
int open_output_file(const char *path) {
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                        kOutputFileMode);
    if (fd < 0) return errno == ENXIO ? -EINVAL : -errno;
    struct stat st;
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || is_null_device(st))) {
        close(fd);
        return -EINVAL;
    }
    return fd;
}

// Once per target and process: why its lines go to stderr.
void notice_fallback(OutputTarget *target, const char *path, int err) {
    if (target->noticed.exchange(true, std::memory_order_relaxed)) return;
    char cause[kErrorTextMax];
    char notice[kNoticeMax];
    const int n =
        snprintf(notice, sizeof notice, "%s=%s cannot be appended to (%s): lines go to stderr\n",
                 target->env_name, path, regular_file_error_text(err, cause, sizeof cause));
    const size_t len = finished_line_length(notice, sizeof notice, n);
    if (len) write_all(STDERR_FILENO, notice, len);
}

}  // namespace

void write_line(OutputTarget *target, const char *line, size_t len) {
    const int saved_errno = errno;  // callers trace between a failure and its report
    const char *path = getenv(target->env_name);
    int fd = STDERR_FILENO;
    if (path && *path) {
        const int opened = open_output_file(path);
        if (opened >= 0)
            fd = opened;
        else
            notice_fallback(target, path, -opened);
    }
    write_all(fd, line, len);
    if (fd != STDERR_FILENO) close(fd);
    errno = saved_errno;
}

}  // namespace orvex
