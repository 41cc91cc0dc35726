// Property store on directories: a store is a directory, an object a
// subdirectory ("." the store itself), a property a file whose bytes are
// the value. Writers replace files by rename, so readers in any process
// see either the old or the new value, never a mix. Files are opened
// without blocking and only when regular, so a FIFO or device planted in
// a store reads as a missing property instead of hanging the caller.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "platform_internal.h"
#include "propdir_backend.h"

namespace orvex {

// The store's directory is held at its own length, in the same block as
// the record: every thread of every process opens at least one store, and
// its path is far shorter than PATH_MAX.
struct FilesStore final : PropdirStore {
    const char *path;
};

namespace {

const FilesStore *files_of(const PropdirStore *store) {
    return static_cast<const FilesStore *>(store);
}

constexpr const char *kGlobalStoreEnv = "ORVEX_PROPDIR_GLOBAL";
constexpr const char *kDefaultGlobalStore = "/run/orvex/propdir";
constexpr mode_t kDirMode = 0755;
constexpr unsigned kFileMode = 0644;

std::atomic<uint64_t> g_temp_serial{0};

// What snprintf answered for a buffer of `len`: 0, or ENAMETOOLONG when
// the text did not fit.
int fitted(int n, size_t len) { return n < 0 || static_cast<size_t>(n) >= len ? ENAMETOOLONG : 0; }

// 0 when "a/b" fits a buffer of `len` bytes, else ENAMETOOLONG.
int joined_fits(const char *a, const char *b, size_t len) {
    return strlen(a) + 1 + strlen(b) < len ? 0 : ENAMETOOLONG;
}

int join(char *buf, size_t len, const char *a, const char *b) {
    const int rc = joined_fits(a, b, len);
    return rc ? rc : fitted(snprintf(buf, len, "%s/%s", a, b), len);
}

int object_path(const PropdirStore *store, const char *object, char *buf, size_t len) {
    if (strcmp(object, kStoreObject) == 0)
        return fitted(snprintf(buf, len, "%s", files_of(store)->path), len);
    return join(buf, len, files_of(store)->path, object);
}

// The object's path with the property's name appended in the same buffer:
// a read holds one path buffer on its stack, not two.
int property_path(const PropdirStore *store, const char *object, const char *property, char *buf,
                  size_t len) {
    const int rc = object_path(store, object, buf, len);
    if (rc) return rc;
    const size_t used = strlen(buf);
    return fitted(snprintf(buf + used, len - used, "/%s", property), len - used);
}

ssize_t read_full(int fd, char *buf, size_t len) {
    size_t got = 0;
    while (got < len) {
        const ssize_t n = read(fd, buf + got, len - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

bool path_is(const char *path, mode_t type) {
    struct stat st;
    return stat(path, &st) == 0 && (st.st_mode & S_IFMT) == type;
}

// mkdir -p below the store directory; racing creators are fine.
int make_dirs(char *path, size_t store_len) {
    for (char *p = path + store_len + 1; *p; ++p) {
        if (*p != '/') continue;
        *p = '\0';
        const int rc = mkdir(path, kDirMode);
        *p = '/';
        if (rc != 0 && errno != EEXIST) return errno;
    }
    if (mkdir(path, kDirMode) != 0 && errno != EEXIST) return errno;
    return path_is(path, S_IFDIR) ? 0 : ENOTDIR;
}

int write_all(int fd, const char *data, size_t len) {
    while (len > 0) {
        const ssize_t n = write(fd, data, len);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        data += n;
        len -= static_cast<size_t>(n);
    }
    return 0;
}

// A temporary file's name: the prefix, a pid and a serial.
constexpr size_t kTempNameMax = 64;
// Names tried before a set gives up: each taken name is a stale file of an
// earlier process that had the same pid and died before its rename.
constexpr int kTempNameTries = 64;

// Creates a new temporary file in `dir_fd`, its name in `temp`: the
// descriptor, or -1 with the error number in *rc. Unique across processes
// (pid) and threads (serial); O_EXCL never reuses a file left behind, the
// next serial is tried instead.
int create_temp(int dir_fd, char (&temp)[kTempNameMax], int *rc) {
    for (int tries = 0; tries < kTempNameTries; ++tries) {
        *rc = fitted(
            snprintf(temp, sizeof temp, "%s%ld.%llu", kFilesTempPrefix, static_cast<long>(getpid()),
                     static_cast<unsigned long long>(g_temp_serial.fetch_add(1))),
            sizeof temp);
        if (*rc) return -1;
        const int fd = openat(dir_fd, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              static_cast<mode_t>(kFileMode));
        if (fd >= 0) return fd;
        *rc = errno;
        if (*rc != EEXIST) return -1;
    }
    return -1;
}

// Writes a temporary file beside the property and renames it over it,
// both named from the object's directory: a set holds no further path on
// its stack. In a directory removed meanwhile each step fails with ENOENT,
// so a set never brings back an object that is gone.
int replace_file(const char *dir, const char *property, const char *value, size_t len) {
    // The property's path must fit as a read forms it.
    const int fits = joined_fits(dir, property, PATH_MAX);
    if (fits) return fits;
    const int dir_fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return errno == ENOTDIR ? ENOENT : errno;
    char temp[kTempNameMax];
    int rc = 0;
    const int fd = create_temp(dir_fd, temp, &rc);
    if (fd >= 0) {
        rc = write_all(fd, value, len);
        if (close(fd) != 0 && !rc) rc = errno;
        if (!rc && renameat(dir_fd, temp, dir_fd, property) != 0) rc = errno;
        if (rc) unlinkat(dir_fd, temp, 0);
    }
    close(dir_fd);
    return rc;
}

int check_store_dir(const char *path, bool create) {
    if (!*path) return ENOENT;
    if (create && mkdir(path, kDirMode) != 0 && errno != EEXIST) return errno;
    struct stat st;
    if (stat(path, &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// A store's directory: `head` then `tail` (the global store's default is
// the sysroot and a fixed path).
struct StorePath {
    const char *head;
    size_t head_len;
    const char *tail;
    size_t tail_len;
};

StorePath store_path(const char *path) {
    if (path) return StorePath{path, strlen(path), "", 0};
    const char *given = getenv(kGlobalStoreEnv);
    if (given && *given) return StorePath{given, strlen(given), "", 0};
    size_t root_len = 0;
    const char *root = platform_sysroot(&root_len);
    return StorePath{root, root_len, kDefaultGlobalStore, strlen(kDefaultGlobalStore)};
}

// The path formed in `buf` of `cap` bytes; ENAMETOOLONG (and "") when it
// does not fit.
int form_store_path(const StorePath &parts, char *buf, size_t cap) {
    if (parts.head_len >= cap || parts.tail_len >= cap - parts.head_len) {
        if (cap) buf[0] = '\0';
        return ENAMETOOLONG;
    }
    memcpy(buf, parts.head, parts.head_len);
    memcpy(buf + parts.head_len, parts.tail, parts.tail_len);
    buf[parts.head_len + parts.tail_len] = '\0';
    return 0;
}

// The record and its directory in one block, the path formed in place:
// opening a store holds no path buffer on the stack.
int files_open(const char *, const char *path, bool create, PropdirStore **out) {
    const StorePath parts = store_path(path);
    // Every path built from the store's must fit in PATH_MAX as well.
    if (parts.head_len >= PATH_MAX || parts.tail_len >= PATH_MAX - parts.head_len)
        return ENAMETOOLONG;
    const size_t len = parts.head_len + parts.tail_len;
    auto *store = static_cast<FilesStore *>(malloc(sizeof(FilesStore) + len + 1));
    if (!store) return ENOMEM;
    char *copy = reinterpret_cast<char *>(store + 1);
    form_store_path(parts, copy, len + 1);  // fits: sized for it
    store->path = copy;
    const int rc = check_store_dir(copy, create);
    if (rc) {
        free(store);
        return rc;
    }
    *out = store;
    return 0;
}

void files_close(PropdirStore *store) { free(const_cast<FilesStore *>(files_of(store))); }

int files_read(PropdirStore *store, const char *object, const char *property, char *buf, size_t len,
               size_t *value_len) {
    char path[PATH_MAX];
    int rc = property_path(store, object, property, path, sizeof path);
    if (rc) return rc;
    const int fd = open_regular(path, O_RDONLY);
    // Anything but a regular file at a property's place is no property.
    if (fd < 0) return fd == -EINVAL || fd == -ENOTDIR ? ENOENT : -fd;
    const ssize_t n = read_full(fd, buf, len);
    char extra;
    const ssize_t more = n < 0 ? 0 : read_full(fd, &extra, 1);
    rc = (n < 0 || more < 0) ? errno : 0;
    close(fd);
    if (rc) return rc == EAGAIN ? ENOENT : rc;
    if (more > 0) return ENOSPC;
    *value_len = static_cast<size_t>(n);
    return 0;
}

int files_property_present(PropdirStore *store, const char *object, const char *property) {
    char path[PATH_MAX];
    const int rc = property_path(store, object, property, path, sizeof path);
    if (rc) return rc;
    return path_is(path, S_IFREG) ? 0 : ENOENT;
}

int files_object_present(PropdirStore *store, const char *object) {
    char path[PATH_MAX];
    const int rc = object_path(store, object, path, sizeof path);
    if (rc) return rc;
    return path_is(path, S_IFDIR) ? 0 : ENOENT;
}

int files_set(PropdirStore *store, const char *object, const char *property, const char *value,
              size_t len, SetMode mode) {
    char dir[PATH_MAX];
    int rc = object_path(store, object, dir, sizeof dir);
    if (rc) return rc;
    const bool is_store = strcmp(object, kStoreObject) == 0;
    if (mode == SetMode::kCreateObject && !is_store &&
        (rc = make_dirs(dir, strlen(files_of(store)->path))) != 0)
        return rc;
    if (mode == SetMode::kExistingObject && !path_is(dir, S_IFDIR)) return ENOENT;
    return replace_file(dir, property, value, len);
}

int files_remove(PropdirStore *store, const char *object, const char *property) {
    char path[PATH_MAX];
    const int rc = property_path(store, object, property, path, sizeof path);
    if (rc) return rc;
    if (!path_is(path, S_IFREG)) return ENOENT;
    if (unlink(path) == 0) return 0;
    return errno == ENOTDIR ? ENOENT : errno;
}

int files_create_object(PropdirStore *store, const char *object) {
    if (strcmp(object, kStoreObject) == 0) return 0;
    char dir[PATH_MAX];
    const int rc = object_path(store, object, dir, sizeof dir);
    return rc ? rc : make_dirs(dir, strlen(files_of(store)->path));
}

}  // namespace

int propdir_global_store_dir(char *buf, size_t len) {
    return form_store_path(store_path(nullptr), buf, len);
}

const PropdirBackend kPropdirFiles = {
    files_open,           files_close, files_read,   files_property_present,
    files_object_present, files_set,   files_remove, files_create_object,
};

}  // namespace orvex
