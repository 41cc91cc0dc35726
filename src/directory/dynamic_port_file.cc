// Opening, locking and line reading of the dynamic port file.
#include "directory/dynamic_port_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "common/errno_text.h"
#include "common/small_file.h"
#include "common/trace.h"

namespace orvex {
namespace {

constexpr const char *kLineBufferType = "BYTE";
constexpr unsigned char kDeleteChar = 0x7f;

// Longest wait for an in-place writer's exclusive lock: such a writer
// holds it for the moment a line takes. One that never lets go must not
// stall every lookup of a run-time port for long, and each of them waits
// again.
constexpr int64_t kSharedLockWaitNs = 50 * 1000 * 1000;
constexpr timespec kSharedLockPoll{0, 100 * 1000};

int64_t monotonic_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    constexpr int64_t kNsPerSecond = 1000 * 1000 * 1000;
    return static_cast<int64_t>(t.tv_sec) * kNsPerSecond + t.tv_nsec;
}

// A reader that cannot take its lock still reads: the library's writers
// never change a file in place, so the file it opened stays whole.
void lock_shared(int fd, const char *path) {
    const int64_t give_up = monotonic_ns() + kSharedLockWaitNs;
    int err = 0;
    for (;;) {
        if (flock(fd, LOCK_SH | LOCK_NB) == 0) return;
        err = errno;
        if ((err != EWOULDBLOCK && err != EINTR) || monotonic_ns() >= give_up) break;
        nanosleep(&kSharedLockPoll, nullptr);
    }
    SVC_ERROR("Error locking services dynamic file %s: %s", path, orvex_errno_text(err));
}

}  // namespace

// Without blocking on a FIFO or a device, and only a regular file:
// anything else has no end a reader could reach.
int dynamic_port_file_open_fd(const char *path) {
    int fd = -1;
    if (const int err = open_regular_file(path, &fd))
        SVC_FATAL("Error opening services dynamic file %s: %s", path, orvex_errno_text(err));
    return fd;
}

FILE *dynamic_port_file_open_shared(const char *path) {
    const int fd = dynamic_port_file_open_fd(path);
    lock_shared(fd, path);
    FILE *file = fdopen(fd, "r");
    if (!file) close(fd);
    return file;
}

void dynamic_port_file_too_large(const char *path) {
    SVC_ERROR("Services dynamic file %s is larger than %llu bytes: the rest is not read", path,
              static_cast<unsigned long long>(kDynamicFileMaxBytes));
}

char *dynamic_line_buffer() {
    return static_cast<char *>(
        __tavlok_malloc(kDynamicLineBuffer, kLineBufferType, ORVEX_SVCS_ALLOC_MODULE));
}

void dynamic_line_release(char *buf) { __tavlok_free(buf); }

bool dynamic_port_name_valid(const char *name, size_t cap) {
    if (!name) return false;
    const size_t len = strnlen(name, cap);
    if (len == 0 || len == cap || len > kDynamicNameMax) return false;
    for (size_t i = 0; i < len; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c <= ' ' || c == kDeleteChar) return false;  // white space and control characters
    }
    return true;
}

}  // namespace orvex
