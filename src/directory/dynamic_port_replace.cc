// Replacing the dynamic port file whole: lock file, temporary file, rename.
#include "directory/dynamic_port_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/errno_text.h"
#include "common/trace.h"
#include "directory/dynamic_port_file.h"

namespace orvex {
namespace {

constexpr const char *kLockSuffix = ".lock";
constexpr const char *kTempSuffix = ".tmp";
constexpr const char *kScratchType = "BYTE";
constexpr size_t kCopyChunk = 4096;
constexpr mode_t kPermissionBits = 07777;
// Every process of a test run takes turns on the lock file (the umask
// still applies); a reader of it needs no more than read access.
constexpr mode_t kLockFileMode = 0666;
constexpr mode_t kTempFileMode = 0600;

int report(const char *what, const char *path, int err) {
    SVC_ERROR("Error %s services dynamic file %s: %s", what, path, orvex_errno_text(err));
    return err;
}

// `name` followed by `suffix` in `out`; ENAMETOOLONG when it does not fit.
int sibling_name(const char *name, const char *suffix, char (&out)[NAME_MAX + 1]) {
    const int n = snprintf(out, sizeof out, "%s%s", name, suffix);
    return n < 0 || static_cast<size_t>(n) >= sizeof out ? ENAMETOOLONG : 0;
}

int flock_retrying(int fd, int operation) {
    int rc;
    do {
        rc = flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

// The replacements of this process take turns under one mutex, held from
// before the lock file is opened until it is closed, and a fork waits for
// the one in flight: a child forked amid it would share the lock file's
// open description, whose lock then lasts until the child too closes it
// (at its exit, when it never runs another program), and every later
// writer on the host would wait that long.
pthread_mutex_t g_replacing = PTHREAD_MUTEX_INITIALIZER;

void hold_replacing() { pthread_mutex_lock(&g_replacing); }
void let_go_replacing() { pthread_mutex_unlock(&g_replacing); }

void take_replacing_turn() {
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once, [] { pthread_atfork(hold_replacing, let_go_replacing, let_go_replacing); });
    hold_replacing();
}

// Whether `fd` is still the file `path` names.
bool names_same_file(int fd, const char *path) {
    struct stat opened, named;
    return fstat(fd, &opened) == 0 && stat(path, &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

}  // namespace

struct PortFileReplacement::Details {
    // The file with symbolic links resolved (a rename over a link would
    // replace the link), cut into its directory and its name.
    char target[PATH_MAX];
    const char *name;
    char lock[NAME_MAX + 1];
    char temp[NAME_MAX + 1];
    char copy[kCopyChunk];
    struct stat current;  // of the file opened, for the new file's permissions
    bool temp_exists;
};

PortFileReplacement::~PortFileReplacement() {
    if (temp_fd_ >= 0) close(temp_fd_);
    // Still under the lock: afterwards the name belongs to the next writer.
    if (details_ && details_->temp_exists && !committed_) unlinkat(dir_fd_, details_->temp, 0);
    if (current_) fclose(current_);
    if (lock_fd_ >= 0) close(lock_fd_);  // releases the lock
    if (dir_fd_ >= 0) close(dir_fd_);
    __tavlok_free(details_);
    if (taking_turn_) let_go_replacing();
}

int PortFileReplacement::begin(const char *path) {
    path_ = path;
    take_replacing_turn();
    taking_turn_ = true;
    int fd = dynamic_port_file_open_fd(path);
    details_ = static_cast<Details *>(
        __tavlok_calloc(1, sizeof(Details), kScratchType, ORVEX_SVCS_ALLOC_MODULE));
    int err = details_ ? name_files() : ENOMEM;
    if (!err) err = lock_writers();
    // A writer that held the lock before us may have renamed a new file over
    // the one opened above.
    if (!err && !names_same_file(fd, path)) {
        close(fd);
        fd = dynamic_port_file_open_fd(path);
    }
    if (!err) return adopt_current(fd);
    close(fd);
    return err;
}

int PortFileReplacement::name_files() {
    Details &d = *details_;
    if (!realpath(path_, d.target)) return report("resolving", path_, errno);
    char *slash = strrchr(d.target, '/');  // realpath answers an absolute path
    d.name = slash + 1;
    *slash = '\0';
    const char *dir = slash == d.target ? "/" : d.target;
    dir_fd_ = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd_ < 0) return report("opening the directory of", path_, errno);
    int err = sibling_name(d.name, kLockSuffix, d.lock);
    if (!err) err = sibling_name(d.name, kTempSuffix, d.temp);
    return err ? report("naming beside", path_, err) : 0;
}

int PortFileReplacement::lock_writers() {
    lock_fd_ =
        openat(dir_fd_, details_->lock,
               O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, kLockFileMode);
    if (lock_fd_ < 0) return report("locking", path_, errno);
    struct stat st;
    if (fstat(lock_fd_, &st) != 0) return report("locking", path_, errno);
    if (!S_ISREG(st.st_mode)) return report("locking", path_, EINVAL);
    const int err = flock_retrying(lock_fd_, LOCK_EX);
    return err ? report("locking", path_, err) : 0;
}

int PortFileReplacement::adopt_current(int fd) {
    if (fstat(fd, &details_->current) != 0) {
        const int err = errno;
        close(fd);
        return report("reading", path_, err);
    }
    if (static_cast<uint64_t>(details_->current.st_size) > kDynamicFileMaxBytes) {
        close(fd);
        dynamic_port_file_too_large(path_);
        return EFBIG;
    }
    current_ = fdopen(fd, "r");
    if (!current_) {
        close(fd);
        return ENOMEM;
    }
    return create_temp();
}

// A killed writer's temporary file is removed first, so that the new one is
// a fresh file of ours (O_EXCL, never through a planted link). The new file
// keeps the old one's permissions and, where allowed, its owner, so every
// process of the run can go on reading it.
int PortFileReplacement::create_temp() {
    Details &d = *details_;
    if (unlinkat(dir_fd_, d.temp, 0) != 0 && errno != ENOENT)
        return report("writing", path_, errno);
    temp_fd_ = openat(dir_fd_, d.temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      kTempFileMode);
    if (temp_fd_ < 0) return report("writing", path_, errno);
    d.temp_exists = true;
    if (fchmod(temp_fd_, d.current.st_mode & kPermissionBits) != 0)
        return report("writing", path_, errno);
    if (d.current.st_uid != geteuid() || d.current.st_gid != getegid()) {
        if (fchown(temp_fd_, d.current.st_uid, d.current.st_gid) != 0) {
            // Not permitted to an ordinary user: the new file is then the
            // writer's own, with the old permissions.
        }
    }
    return 0;
}

int PortFileReplacement::write_temp(const char *data, size_t len) {
    while (len > 0) {
        const ssize_t n = write(temp_fd_, data, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return report("writing", path_, n < 0 ? errno : EIO);
        data += n;
        len -= static_cast<size_t>(n);
    }
    return 0;
}

int PortFileReplacement::add(const char *data, size_t len) { return write_temp(data, len); }

int PortFileReplacement::add_current(uint64_t offset, uint64_t len) {
    char *chunk = details_->copy;
    while (len > 0) {
        const size_t want = static_cast<size_t>(len < kCopyChunk ? len : kCopyChunk);
        const ssize_t n = pread(fileno(current_), chunk, want, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return report("reading", path_, errno);
        // The file ended early: someone changed it beneath the lock.
        if (n == 0) return len == kToEnd ? 0 : report("reading", path_, EIO);
        offset += static_cast<uint64_t>(n);
        if (offset > kDynamicFileMaxBytes) {
            dynamic_port_file_too_large(path_);
            return EFBIG;
        }
        const int err = write_temp(chunk, static_cast<size_t>(n));
        if (err) return err;
        if (len != kToEnd) len -= static_cast<uint64_t>(n);
    }
    return 0;
}

int PortFileReplacement::commit() {
    Details &d = *details_;
    // On the disk before its name: a crash of the machine must not leave
    // the new name on a file whose blocks were never written.
    if (fsync(temp_fd_) != 0) return report("writing", path_, errno);
    const int fd = temp_fd_;
    temp_fd_ = -1;
    if (close(fd) != 0) return report("writing", path_, errno);
    if (renameat(dir_fd_, d.temp, dir_fd_, d.name) != 0) return report("replacing", path_, errno);
    committed_ = true;
    sync_directory();
    return 0;
}

// Makes the rename itself durable. Once the rename is done the change is
// made for every process, so a failure here is only traced.
void PortFileReplacement::sync_directory() {
    if (fsync(dir_fd_) != 0) report("syncing the directory of", path_, errno);
}

}  // namespace orvex
