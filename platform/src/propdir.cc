// Property store: a store is a directory, an object a subdirectory ("."
// the store itself), a property a file whose bytes are the value. Writers
// replace files by rename, so readers in any process see either the old
// or the new value, never a mix.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "orvex_platform.h"
#include "platform_internal.h"

namespace orvex {
namespace {

constexpr const char *kGlobalStoreEnv = "ORVEX_PROPDIR_GLOBAL";
constexpr const char *kDefaultGlobalStore = "/run/orvex/propdir";
constexpr const char *kStoreObject = ".";
constexpr const char *kTempPrefix = ".tmp.";
constexpr uint32_t kContextMagic = 0x50524f50u;
constexpr mode_t kDirMode = 0755;
constexpr mode_t kFileMode = 0644;
// Longest number text: sign, "0x", 32 bits of hex or decimal, newline.
constexpr size_t kNumberTextMax = 64;
// Beyond every 32-bit range, and small enough to negate as int64.
constexpr uint64_t kMagnitudeMax = 1ull << 32;

struct Context {
    uint32_t magic;
    char path[PATH_MAX];
};

std::atomic<uint64_t> g_initialized{0};
std::atomic<uint64_t> g_terminated{0};
std::atomic<uint64_t> g_temp_serial{0};

const Context *context_of(orvex_propdir_ctx_t ctx) {
    const auto *context = reinterpret_cast<const Context *>(ctx);
    return context && context->magic == kContextMagic ? context : nullptr;
}

// Relative, no empty or ".." component: a name never leaves its store.
bool valid_name(const char *name) {
    if (!name || !*name || *name == '/') return false;
    for (const char *part = name;;) {
        const char *end = strchr(part, '/');
        const size_t len = end ? static_cast<size_t>(end - part) : strlen(part);
        if (len == 0 || (len == 2 && part[0] == '.' && part[1] == '.')) return false;
        if (!end) return true;
        part = end + 1;
    }
}

int join(char *buf, size_t len, const char *a, const char *b) {
    const int n = snprintf(buf, len, "%s/%s", a, b);
    return n < 0 || static_cast<size_t>(n) >= len ? ENAMETOOLONG : 0;
}

int object_path(const Context *context, const char *object, char *buf, size_t len) {
    if (!valid_name(object)) return EINVAL;
    if (strcmp(object, kStoreObject) == 0) {
        const int n = snprintf(buf, len, "%s", context->path);
        return n < 0 || static_cast<size_t>(n) >= len ? ENAMETOOLONG : 0;
    }
    return join(buf, len, context->path, object);
}

// A property is one file name inside its object.
bool valid_property(const char *property) {
    return valid_name(property) && !strchr(property, '/') && strcmp(property, kStoreObject) != 0;
}

int property_path(orvex_propdir_ctx_t ctx, const char *object, const char *property, char *buf,
                  size_t len) {
    const Context *context = context_of(ctx);
    if (!context || !valid_property(property)) return EINVAL;
    char dir[PATH_MAX];
    int rc = object_path(context, object, dir, sizeof dir);
    return rc ? rc : join(buf, len, dir, property);
}

// Opens a property file for reading; ENOENT for anything but a regular file.
int open_property(const char *path, int *fd_out) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOTDIR ? ENOENT : errno;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return ENOENT;
    }
    *fd_out = fd;
    return 0;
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

// Reads the value into buf (capacity len); ENOSPC when it is longer.
int read_value(orvex_propdir_ctx_t ctx, const char *object, const char *property, char *buf,
               size_t len, size_t *value_len) {
    char path[PATH_MAX];
    int rc = property_path(ctx, object, property, path, sizeof path);
    int fd = -1;
    if (rc || (rc = open_property(path, &fd)) != 0) return rc;
    const ssize_t n = read_full(fd, buf, len);
    char extra;
    const ssize_t more = n < 0 ? 0 : read_full(fd, &extra, 1);
    rc = (n < 0 || more < 0) ? errno : 0;
    close(fd);
    if (rc) return rc;
    if (more > 0) return ENOSPC;
    *value_len = static_cast<size_t>(n);
    return 0;
}

// The value without one final newline; `len` excludes the NUL.
size_t strip_newline(char *buf, size_t len) {
    if (len > 0 && buf[len - 1] == '\n') --len;
    buf[len] = '\0';
    return len;
}

// Signed number text: optional sign, decimal or 0x hex magnitude.
bool parse_signed(const char *text, size_t len, bool *negative, uint64_t *magnitude) {
    *negative = len > 0 && text[0] == '-';
    if (len > 0 && (text[0] == '-' || text[0] == '+')) {
        ++text;
        --len;
    }
    return parse_u64(text, len, magnitude);
}

// A number property within [min, max]; EINVAL for junk or out of range.
int read_number(orvex_propdir_ctx_t ctx, const char *object, const char *property, int64_t min,
                int64_t max, int64_t *out) {
    char text[kNumberTextMax + 1];
    size_t len = 0;
    const int rc = read_value(ctx, object, property, text, kNumberTextMax, &len);
    if (rc == ENOSPC) return EINVAL;  // too long to be a number
    if (rc) return rc;
    len = strip_newline(text, len);
    bool negative = false;
    uint64_t magnitude = 0;
    if (!parse_signed(text, len, &negative, &magnitude) || magnitude > kMagnitudeMax)
        return EINVAL;
    const auto value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (value < min || value > max) return EINVAL;
    *out = value;
    return 0;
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
    struct stat st;
    if (stat(path, &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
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

// Writes a temporary file beside the property and renames it over it.
int replace_file(const char *dir, const char *property, const void *value, size_t len) {
    char target[PATH_MAX];
    char temp[PATH_MAX];
    int rc = join(target, sizeof target, dir, property);
    if (rc) return rc;
    // Unique across processes (pid) and threads (serial); O_EXCL guards
    // against a stale file of an earlier process with the same pid.
    const int n = snprintf(temp, sizeof temp, "%s/%s%ld.%llu", dir, kTempPrefix,
                           static_cast<long>(getpid()),
                           static_cast<unsigned long long>(g_temp_serial.fetch_add(1)));
    if (n < 0 || static_cast<size_t>(n) >= sizeof temp) return ENAMETOOLONG;
    const int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd < 0) return errno;
    rc = write_all(fd, static_cast<const char *>(value), len);
    if (close(fd) != 0 && !rc) rc = errno;
    if (!rc && rename(temp, target) != 0) rc = errno;
    if (rc) unlink(temp);
    return rc;
}

// FRU short names of location objects, with their codes.
struct FruName {
    const char *name;
    uint32_t code;
};
constexpr FruName kFruNames[] = {
    {"rp", ORVEX_FRU_RP}, {"fp", ORVEX_FRU_FP}, {"cc", ORVEX_FRU_CC},
    {"fc", ORVEX_FRU_FC}, {"bp", ORVEX_FRU_BP},
};
static_assert(sizeof kFruNames / sizeof kFruNames[0] == ORVEX_FRU_COUNT - 1,
              "every FRU type but none has a name");

constexpr size_t kMaxLocationParts = 4;  // chassis, fru, slot, bay
constexpr size_t kMinLocationParts = 3;  // fru, slot, bay
constexpr int kDecimal = 10;

struct Part {
    const char *text;
    size_t len;
};

// Splits on '/' into at most kMaxLocationParts parts; 0 when there are more.
size_t split_parts(const char *text, Part *parts) {
    size_t count = 0;
    for (const char *p = text;; ++count) {
        if (count == kMaxLocationParts) return 0;
        const char *end = strchr(p, '/');
        parts[count] = {p, end ? static_cast<size_t>(end - p) : strlen(p)};
        if (!end) return count + 1;
        p = end + 1;
    }
}

// Plain decimal digits within int16 range.
bool parse_part_number(const Part &part, int16_t *out) {
    if (part.len == 0) return false;
    int value = 0;
    for (size_t i = 0; i < part.len; ++i) {
        const char c = part.text[i];
        if (c < '0' || c > '9') return false;
        value = value * kDecimal + (c - '0');
        if (value > INT16_MAX) return false;
    }
    *out = static_cast<int16_t>(value);
    return true;
}

bool parse_fru(const Part &part, uint32_t *code) {
    for (const FruName &fru : kFruNames)
        if (strlen(fru.name) == part.len && memcmp(fru.name, part.text, part.len) == 0) {
            *code = fru.code;
            return true;
        }
    return false;
}

bool path_is(const char *path, mode_t type) {
    struct stat st;
    return stat(path, &st) == 0 && (st.st_mode & S_IFMT) == type;
}

}  // namespace
}  // namespace orvex

using namespace orvex;

extern "C" int propdir_initialize(const char *path, orvex_propdir_ctx_t *ctx) {
    if (!ctx) return EINVAL;
    char global[PATH_MAX];
    if (!path) {
        path = getenv(kGlobalStoreEnv);
        if (!path || !*path) {
            const int rc = platform_fixed_path(kDefaultGlobalStore, global, sizeof global);
            if (rc) return rc;
            path = global;
        }
    }
    struct stat st;
    if (!*path) return ENOENT;
    if (stat(path, &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    auto *context = static_cast<Context *>(malloc(sizeof(Context)));
    if (!context) return ENOMEM;
    const int n = snprintf(context->path, sizeof context->path, "%s", path);
    if (n < 0 || static_cast<size_t>(n) >= sizeof context->path) {
        free(context);
        return ENAMETOOLONG;
    }
    context->magic = kContextMagic;
    *ctx = reinterpret_cast<orvex_propdir_ctx_t>(context);
    g_initialized.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

extern "C" int propdir_terminate(orvex_propdir_ctx_t ctx) {
    auto *context = const_cast<Context *>(context_of(ctx));
    if (!context) return EINVAL;
    context->magic = 0;
    free(context);
    g_terminated.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

extern "C" int propdir_property_get_string(orvex_propdir_ctx_t ctx, const char *object,
                                           const char *property, char *buf, size_t size) {
    if (!buf || size == 0) return EINVAL;
    buf[0] = '\0';
    size_t len = 0;
    // Read up to `size` bytes: a final newline may take the NUL's place.
    int rc = read_value(ctx, object, property, buf, size, &len);
    if (rc == 0 && len == size && buf[len - 1] != '\n') rc = ENOSPC;
    if (rc == 0 && strip_newline(buf, len) == 0) rc = ENOENT;
    if (rc) buf[0] = '\0';
    return rc;
}

extern "C" int propdir_property_get(orvex_propdir_ctx_t ctx, const char *object,
                                    const char *property, void *buf, size_t *len) {
    if (!buf || !len) return EINVAL;
    size_t value_len = 0;
    const int rc = read_value(ctx, object, property, static_cast<char *>(buf), *len, &value_len);
    if (rc == 0) *len = value_len;
    return rc;
}

extern "C" int propdir_property_get_uint32(orvex_propdir_ctx_t ctx, const char *object,
                                           const char *property, uint32_t *value) {
    if (!value) return EINVAL;
    int64_t number = 0;
    const int rc = read_number(ctx, object, property, 0, UINT32_MAX, &number);
    if (rc == 0) *value = static_cast<uint32_t>(number);
    return rc;
}

extern "C" int propdir_property_get_int32(orvex_propdir_ctx_t ctx, const char *object,
                                          const char *property, int32_t *value) {
    if (!value) return EINVAL;
    int64_t number = 0;
    const int rc = read_number(ctx, object, property, INT32_MIN, INT32_MAX, &number);
    if (rc == 0) *value = static_cast<int32_t>(number);
    return rc;
}

extern "C" int propdir_property_present(orvex_propdir_ctx_t ctx, const char *object,
                                        const char *property) {
    char path[PATH_MAX];
    const int rc = property_path(ctx, object, property, path, sizeof path);
    if (rc) return rc;
    return path_is(path, S_IFREG) ? 0 : ENOENT;
}

extern "C" int propdir_object_present(orvex_propdir_ctx_t ctx, const char *object) {
    const Context *context = context_of(ctx);
    if (!context) return EINVAL;
    char path[PATH_MAX];
    const int rc = object_path(context, object, path, sizeof path);
    if (rc) return rc;
    return path_is(path, S_IFDIR) ? 0 : ENOENT;
}

extern "C" int propdir_property_set(orvex_propdir_ctx_t ctx, const char *object,
                                    const char *property, const void *value, const size_t *len) {
    const Context *context = context_of(ctx);
    if (!context || !len || (!value && *len != 0) || !valid_property(property)) return EINVAL;
    char dir[PATH_MAX];
    int rc = object_path(context, object, dir, sizeof dir);
    if (rc) return rc;
    if (strcmp(object, kStoreObject) != 0 && (rc = make_dirs(dir, strlen(context->path))) != 0)
        return rc;
    return replace_file(dir, property, value ? value : "", *len);
}

// The context is not consulted: the name alone carries the location.
extern "C" int propdir_location_from_object(orvex_propdir_ctx_t ctx, const char *object,
                                            orvex_loc_t *loc) {
    (void)ctx;
    if (!object || !loc) return EINVAL;
    Part parts[kMaxLocationParts];
    const size_t count = split_parts(object, parts);
    if (count < kMinLocationParts) return EINVAL;
    const size_t first = count - kMinLocationParts;  // 1 when a chassis leads
    int16_t chassis = -1;
    int16_t slot = 0;
    int16_t bay = 0;
    uint32_t fru = 0;
    if ((first && !parse_part_number(parts[0], &chassis)) || !parse_fru(parts[first], &fru) ||
        !parse_part_number(parts[first + 1], &slot) || !parse_part_number(parts[first + 2], &bay))
        return EINVAL;
    loc->fru = fru;
    loc->slotnum = slot;
    loc->baynum = bay;
    loc->chassisnum = chassis;
    return 0;
}

extern "C" void propdir_sim_get_stats(propdir_sim_stats_t *out) {
    if (!out) return;
    out->initialized = g_initialized.load(std::memory_order_relaxed);
    out->terminated = g_terminated.load(std::memory_order_relaxed);
}
