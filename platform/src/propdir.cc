// Property store front: the exported calls, their argument checks, name
// validation and number parsing, shared by both backends. The backend is
// chosen per store when it is opened: the Redis server named by
// ORVEX_PROPDIR_URL, else directories.
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "orvex_platform.h"
#include "platform_internal.h"
#include "propdir_backend.h"

namespace orvex {
namespace {

// Turns each exported call into a call on the backend that opened the store. The opaque handle is
// a heap-allocated Context holding the backend's function table and its store. Calls on an open
// store validate the names, normalise the object name into a Target on the stack, then go through
// `context->backend`. Results are errno values, with 0 for success. Nothing here locks a Context,
// so propdir_terminate must not overlap another call on the same handle.
constexpr const char *kUrlEnv = "ORVEX_PROPDIR_URL";
constexpr uint32_t kContextMagic = 0x50524f50u;
// Longest number text: sign, "0x", 32 bits of hex or decimal, newline.
constexpr size_t kNumberTextMax = 64;
// Beyond every 32-bit range, and small enough to negate as int64.
constexpr uint64_t kMagnitudeMax = 1ull << 32;

// The store belongs to the backend that opened it, so the two pointers stay paired until close.
// `magic` is set only after a successful open.
struct Context {
    uint32_t magic;
    const PropdirBackend *backend;
    PropdirStore *store;
};

// Process-wide counts over both backends. Relaxed order is enough because no other data is
// published through them.
std::atomic<uint64_t> g_initialized{0};
std::atomic<uint64_t> g_terminated{0};

// Gives nullptr for a null handle or a wrong magic, which callers turn into EINVAL. The magic is
// read through the pointer, so a non-null handle must point to readable memory.
Context *context_of(orvex_propdir_ctx_t ctx) {
    auto *context = reinterpret_cast<Context *>(ctx);
    return context && context->magic == kContextMagic ? context : nullptr;
}

// A checked, normalised object name of an open store.
struct Target {
    Context *context = nullptr;
    char object[PATH_MAX];
};

// Validation has to come first: propdir_normalise_object does not look for null names, empty parts
// or "..".
int resolve_object(orvex_propdir_ctx_t ctx, const char *object, Target *out) {
    out->context = context_of(ctx);
    if (!out->context || !propdir_valid_object(object)) return EINVAL;
    return propdir_normalise_object(object, out->object, sizeof out->object);
}

int resolve_property(orvex_propdir_ctx_t ctx, const char *object, const char *property,
                     Target *out) {
    // A valid property name is a single component, so it is passed on as given and only the object
    // name is normalised.
    if (!propdir_valid_property(property)) return EINVAL;
    return resolve_object(ctx, object, out);
}

int read_value(orvex_propdir_ctx_t ctx, const char *object, const char *property, char *buf,
               size_t len, size_t *value_len) {
    Target target;
    const int rc = resolve_property(ctx, object, property, &target);
    if (rc) return rc;
    return target.context->backend->read(target.context->store, target.object, property, buf, len,
                                         value_len);
}

// The value without one final newline; `len` excludes the NUL.
size_t strip_newline(char *buf, size_t len) {
    // Removes one newline at most: "5\n\n" becomes "5\n". Without a final newline the NUL lands at
    // buf[len], so the buffer needs len + 1 bytes.
    if (len > 0 && buf[len - 1] == '\n') --len;
    buf[len] = '\0';
    return len;
}

// Signed number text: optional sign, decimal or 0x hex magnitude.
bool parse_signed(const char *text, size_t len, bool *negative, uint64_t *magnitude) {
    *negative = len > 0 && text[0] == '-';
    // Only one sign is taken: "-0x10" gives negative with magnitude 16, while "+-5" and a lone "-"
    // fail in parse_u64.
    if (len > 0 && (text[0] == '-' || text[0] == '+')) {
        ++text;
        --len;
    }
    return parse_u64(text, len, magnitude);
}

// A number property within [min, max]; EINVAL for junk or out of range.
int read_number(orvex_propdir_ctx_t ctx, const char *object, const char *property, int64_t min,
                int64_t max, int64_t *out) {
    // The extra byte holds the NUL when the value fills all kNumberTextMax bytes.
    char text[kNumberTextMax + 1];
    size_t len = 0;
    const int rc = read_value(ctx, object, property, text, kNumberTextMax, &len);
    if (rc == ENOSPC) return EINVAL;  // too long to be a number
    if (rc) return rc;
    len = strip_newline(text, len);
    bool negative = false;
    uint64_t magnitude = 0;
    // The magnitude is capped before the cast, so neither the conversion nor the negation can
    // overflow int64. The caller's range is checked afterwards: "-2147483648" passes for int32,
    // and "-1" fails for uint32.
    if (!parse_signed(text, len, &negative, &magnitude) || magnitude > kMagnitudeMax) return EINVAL;
    const auto value =
        negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (value < min || value > max) return EINVAL;
    *out = value;
    return 0;
}

int set_value(orvex_propdir_ctx_t ctx, const char *object, const char *property, const void *value,
              const size_t *len, SetMode mode) {
    // A null value is accepted only with length 0; the backend then gets a pointer to an empty
    // string instead of null.
    if (!len || (!value && *len != 0)) return EINVAL;
    Target target;
    const int rc = resolve_property(ctx, object, property, &target);
    if (rc) return rc;
    return target.context->backend->set(target.context->store, target.object, property,
                                        value ? static_cast<const char *>(value) : "", *len, mode);
}

}  // namespace

// An empty variable counts as unset. `*url` points at the environment's own text, not a copy, and
// is null when directories are used.
const PropdirBackend *propdir_selected_backend(const char **url) {
    const char *text = getenv(kUrlEnv);
    *url = text && *text ? text : nullptr;
    return *url ? &kPropdirRedis : &kPropdirFiles;
}

// Checks each part between slashes: "a/b" passes, while "/a", "a//b", "a/" and any ".." part fail.
// A "." part is allowed here and dropped by propdir_normalise_object.
bool propdir_valid_object(const char *name) {
    if (!name || !*name || *name == '/') return false;
    for (const char *part = name;;) {
        const char *end = strchr(part, '/');
        const size_t len = end ? static_cast<size_t>(end - part) : strlen(part);
        if (len == 0 || (len == 2 && part[0] == '.' && part[1] == '.')) return false;
        if (!end) return true;
        part = end + 1;
    }
}

// A property is one component, and it may not be the name that stands for the store itself.
bool propdir_valid_property(const char *property) {
    return propdir_valid_object(property) && !strchr(property, '/') &&
           strcmp(property, kStoreObject) != 0;
}

// Drops "." parts so that different spellings reach the same object: "./a/./b" becomes "a/b". On
// ENAMETOOLONG the buffer may hold an unterminated part of the name.
int propdir_normalise_object(const char *object, char *buf, size_t len) {
    if (len < 2) return ENAMETOOLONG;
    size_t used = 0;
    for (const char *part = object; *part;) {
        const char *end = strchr(part, '/');
        const size_t part_len = end ? static_cast<size_t>(end - part) : strlen(part);
        const bool dot = part_len == 1 && part[0] == '.';
        if (!dot) {
            const size_t need = part_len + (used ? 1 : 0);
            // `need` includes the joining slash, and >= keeps a byte for the NUL: with len 4,
            // "a/b" fits and "a/bc" does not.
            if (used + need >= len) return ENAMETOOLONG;
            if (used) buf[used++] = '/';
            memcpy(buf + used, part, part_len);
            used += part_len;
        }
        if (!end) break;
        part = end + 1;
    }
    // Only "." parts were given, so the name means the store itself. The len < 2 check above
    // guarantees room for this character and the NUL.
    if (used == 0) buf[used++] = kStoreObject[0];
    buf[used] = '\0';
    return 0;
}

}  // namespace orvex

using namespace orvex;

extern "C" int propdir_initialize(const char *path, orvex_propdir_ctx_t *ctx) {
    if (!ctx) return EINVAL;
    const char *url = nullptr;
    const PropdirBackend *backend = propdir_selected_backend(&url);
    auto *context = static_cast<Context *>(malloc(sizeof(Context)));
    if (!context) return ENOMEM;
    // On failure the context is freed, `*ctx` is left untouched and the open is not counted.
    const int rc = backend->open(url, path, false, &context->store);
    if (rc) {
        free(context);
        return rc;
    }
    context->magic = kContextMagic;
    context->backend = backend;
    *ctx = reinterpret_cast<orvex_propdir_ctx_t>(context);
    g_initialized.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

extern "C" int propdir_terminate(orvex_propdir_ctx_t ctx) {
    Context *context = context_of(ctx);
    if (!context) return EINVAL;
    // From here context_of refuses the handle. The store is closed before the free because its
    // pointer lives in the context.
    context->magic = 0;
    context->backend->close(context->store);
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
    // With size 4, "abc\n" is accepted and becomes "abc", but "abcd" leaves no room for the NUL.
    if (rc == 0 && len == size && buf[len - 1] != '\n') rc = ENOSPC;
    // Another process's bytes: a NUL inside would pass a cut-short value
    // off as the whole text.
    if (rc == 0 && memchr(buf, '\0', len)) rc = EINVAL;
    // An empty value, or one holding just a newline, is reported as if the property were absent.
    if (rc == 0 && strip_newline(buf, len) == 0) rc = ENOENT;
    // Wipes whatever the read left behind, so a failed call gives an empty string.
    if (rc) buf[0] = '\0';
    return rc;
}

// Returns the raw bytes: a final newline is kept and no NUL is added. `*len` is the capacity on
// entry and the value's length on success; on failure it is unchanged.
extern "C" int propdir_property_get(orvex_propdir_ctx_t ctx, const char *object,
                                    const char *property, void *buf, size_t *len) {
    if (!buf || !len) return EINVAL;
    size_t value_len = 0;
    const int rc = read_value(ctx, object, property, static_cast<char *>(buf), *len, &value_len);
    if (rc == 0) *len = value_len;
    return rc;
}

// `*value` is written only on success, so a caller's preset default survives a missing or
// malformed property.
extern "C" int propdir_property_get_uint32(orvex_propdir_ctx_t ctx, const char *object,
                                           const char *property, uint32_t *value) {
    if (!value) return EINVAL;
    int64_t number = 0;
    const int rc = read_number(ctx, object, property, 0, UINT32_MAX, &number);
    if (rc == 0) *value = static_cast<uint32_t>(number);
    return rc;
}

// The range is checked before narrowing: "4294967295" is EINVAL here, though the uint32 getter
// accepts it.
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
    Target target;
    const int rc = resolve_property(ctx, object, property, &target);
    if (rc) return rc;
    return target.context->backend->property_present(target.context->store, target.object,
                                                     property);
}

// A name made only of "." parts asks about the store itself.
extern "C" int propdir_object_present(orvex_propdir_ctx_t ctx, const char *object) {
    Target target;
    const int rc = resolve_object(ctx, object, &target);
    if (rc) return rc;
    return target.context->backend->object_present(target.context->store, target.object);
}

// Differs from propdir_property_set_existing only in the SetMode handed to the backend.
extern "C" int propdir_property_set(orvex_propdir_ctx_t ctx, const char *object,
                                    const char *property, const void *value, const size_t *len) {
    return set_value(ctx, object, property, value, len, SetMode::kCreateObject);
}

extern "C" int propdir_property_set_existing(orvex_propdir_ctx_t ctx, const char *object,
                                             const char *property, const void *value,
                                             const size_t *len) {
    return set_value(ctx, object, property, value, len, SetMode::kExistingObject);
}

extern "C" int propdir_property_delete(orvex_propdir_ctx_t ctx, const char *object,
                                       const char *property) {
    Target target;
    const int rc = resolve_property(ctx, object, property, &target);
    if (rc) return rc;
    return target.context->backend->remove(target.context->store, target.object, property);
}

// The counters are loaded separately, so the pair may not match a single moment while other
// threads open or close stores.
extern "C" void propdir_sim_get_stats(propdir_sim_stats_t *out) {
    if (!out) return;
    out->initialized = g_initialized.load(std::memory_order_relaxed);
    out->terminated = g_terminated.load(std::memory_order_relaxed);
}
