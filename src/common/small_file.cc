#include "common/small_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex {

int open_regular_file(const char *path, int *fd, size_t *size) {
    if (path == nullptr || fd == nullptr) return EINVAL;
    const int opened = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (opened < 0) return errno;
    struct stat st;
    int err = 0;
    if (fstat(opened, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = EINVAL;
    if (err) {
        close(opened);
        return err;
    }
    *fd = opened;
    // A 32-bit size_t cannot hold every size: capped, a file of 4 GiB and
    // 28 bytes stays too large instead of reading as 28 bytes.
    if (size) {
        const auto bytes = static_cast<uint64_t>(st.st_size);
        *size = bytes > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(bytes);
    }
    return 0;
}

int read_at_most(int fd, char *buf, size_t cap, size_t *len) {
    size_t got = 0;
    while (got < cap) {
        const ssize_t n = read(fd, buf + got, cap - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    *len = got;
    return 0;
}

int read_fully(int fd, char *buf, size_t cap, size_t *len) {
    if (const int err = read_at_most(fd, buf, cap, len)) return err;
    if (*len < cap) return 0;
    // Full: one more byte tells a file of exactly `cap` bytes from a longer one.
    char probe;
    for (;;) {
        const ssize_t n = read(fd, &probe, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        return n == 0 ? 0 : EFBIG;
    }
}

int read_small_file(const char *path, char *buf, size_t cap, size_t *len) {
    if (path == nullptr || buf == nullptr || cap == 0) return EINVAL;
    buf[0] = '\0';
    int fd = -1;
    int err = open_regular_file(path, &fd);
    if (err) return err;
    size_t got = 0;
    // One byte is held back for the terminator: with cap 8, a 7-byte file fits, while an 8-byte
    // file gives EFBIG and keeps its first 7 bytes. If read_at_most fails, got stays 0 and buf
    // ends up empty.
    err = read_fully(fd, buf, cap - 1, &got);
    close(fd);
    buf[got] = '\0';
    if (len != nullptr) *len = got;
    return err;
}

}  // namespace orvex
