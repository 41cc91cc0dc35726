// Bounded, non-blocking reads of regular files.
#include "regular_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform_internal.h"

namespace orvex {
namespace {

constexpr size_t kMinCapacity = 64;

void close_quietly(int fd) {
    const int saved = errno;
    close(fd);
    errno = saved;
}

// Reads until end of file into *data (capacity *capacity, bytes *used),
// growing it as the file turns out longer than fstat said, but never
// beyond limit + 1 data bytes, so a file past the limit is seen as such.
int read_until_end(int fd, size_t limit, char **data, size_t *capacity, size_t *used) {
    for (;;) {
        if (*used + 1 == *capacity) {  // full but for the NUL
            if (*used > limit) return EFBIG;
            const size_t wanted = *capacity > (limit + 2) / 2 ? limit + 2 : *capacity * 2;
            auto *bigger = static_cast<char *>(realloc(*data, wanted));
            if (!bigger) return ENOMEM;
            *data = bigger;
            *capacity = wanted;
        }
        const ssize_t n = read(fd, *data + *used, *capacity - 1 - *used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return *used > limit ? EFBIG : 0;
        *used += static_cast<size_t>(n);
    }
}

}  // namespace

int open_regular_file(const char *path, int *fd, size_t *size) {
    if (!path || !fd || !size) return EINVAL;
    const int opened = open_regular(path, O_RDONLY | O_NOCTTY);
    if (opened < 0) return -opened;
    struct stat st;
    if (fstat(opened, &st) != 0) {
        const int err = errno;
        close(opened);
        return err;
    }
    *fd = opened;
    // Larger than size_t (a 32-bit size_t): saturate, every bound refuses it.
    *size =
        static_cast<uintmax_t>(st.st_size) > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(st.st_size);
    return 0;
}

int read_regular_file(const char *path, size_t max_size, char **data, size_t *size) {
    if (!data || !size || max_size >= SIZE_MAX - 2) return EINVAL;
    *data = nullptr;
    *size = 0;
    int fd = -1;
    size_t file_size = 0;
    int err = open_regular_file(path, &fd, &file_size);
    if (err) return err;
    if (file_size > max_size) {
        close(fd);
        return EFBIG;
    }
    // Room for the file as fstat saw it, one byte to notice growth, the NUL.
    size_t capacity = file_size + 2 < kMinCapacity ? kMinCapacity : file_size + 2;
    if (capacity > max_size + 2) capacity = max_size + 2;
    char *buf = static_cast<char *>(malloc(capacity));
    size_t used = 0;
    err = buf ? read_until_end(fd, max_size, &buf, &capacity, &used) : ENOMEM;
    close_quietly(fd);
    if (err) {
        free(buf);
        return err;
    }
    buf[used] = '\0';
    *data = buf;
    *size = used;
    return 0;
}

const char *regular_file_error_text(int err, char *buf, size_t len) {
    switch (err) {
        case EINVAL: return "not a regular file";
        case EFBIG: return "larger than the size bound";
        case ENOMEM: return "out of memory";
        default: break;
    }
    if (!buf || len == 0) return "error";
    // The GNU strerror_r returns its text, which may be a constant.
    return strerror_r(err, buf, len);
}

}  // namespace orvex
