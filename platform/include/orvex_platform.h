/*
 * liborvex_platform: the simulated platform components that liborvex_svcs
 * calls (property store, attribute store, trace, error messages,
 * allocator, hardware access, dynamic-launch query, assertion routine,
 * sysroot). File-backed and usable from several processes at once.
 *
 * Functions named *_sim_* are the simulation's own controls for tests and
 * tools; the library never calls them.
 */
#ifndef ORVEX_PLATFORM_H
#define ORVEX_PLATFORM_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#define ORVEX_PLATFORM_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define ORVEX_PLATFORM_STATIC_ASSERT(c, m) static_assert(c, m)
extern "C" {
#else
#define ORVEX_PLATFORM_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

/* ---- Records shared with liborvex_svcs. ----
 *
 * The platform is the layer below the library and does not include its
 * header. The property-store context and the error-message descriptor are
 * the platform's own; the FRU codes and the location record are the ones
 * propdir_location_from_object fills. orvex_svcs/types.h defines the same
 * records under the same guard macros, so a unit may include both headers
 * in either order (C99 allows no second typedef); the checks after the
 * guards hold for whichever definition came first. */

#ifndef ORVEX_FRU_CODES_DEFINED
#define ORVEX_FRU_CODES_DEFINED
/* FRU type codes (orvex_loc_t.fru). */
typedef uint32_t orvex_fru_t;
enum {
    ORVEX_FRU_RP = 0,
    ORVEX_FRU_FP = 1,
    ORVEX_FRU_CC = 2,
    ORVEX_FRU_NONE = 3,
    ORVEX_FRU_FC = 4,
    ORVEX_FRU_BP = 5,
    ORVEX_FRU_COUNT = 6
};
#endif

#ifndef ORVEX_LOC_T_DEFINED
#define ORVEX_LOC_T_DEFINED
/* A place in the system. The signed fields use -1 for "not given";
 * chassisnum -1 is the local chassis. */
typedef struct orvex_loc {
    uint32_t fru;       /* orvex_fru_t */
    int16_t slotnum;    /* relative slot among the slots of its type */
    int16_t baynum;     /* bay within the FRU */
    int16_t chassisnum; /* absolute chassis number, -1 local */
    uint16_t nodenum;   /* cluster node number, 0 unless resolved */
} orvex_loc_t;
#endif

#ifndef ORVEX_PROPDIR_CTX_T_DEFINED
#define ORVEX_PROPDIR_CTX_T_DEFINED
/* Opaque property-store context: pointer-sized, 0 means none. */
typedef uintptr_t orvex_propdir_ctx_t;
#endif

#ifndef ORVEX_ERRMSG_DESC_T_DEFINED
#define ORVEX_ERRMSG_DESC_T_DEFINED
/* Error-message descriptor handed to errmsg_raise. The rate record and
 * state word belong to the facility. */
typedef struct orvex_errmsg_rate {
    uint32_t limit; /* initialised to 5000 */
    uint32_t count;
    uint32_t stamp;
} orvex_errmsg_rate_t;

typedef struct orvex_errmsg_desc {
    const char *facility;
    const char *name;
    const char *format;
    orvex_errmsg_rate_t *rate;
    uint32_t severity; /* severity in the upper 16 bits */
    uint32_t *state;
} orvex_errmsg_desc_t;
#endif

ORVEX_PLATFORM_STATIC_ASSERT(ORVEX_FRU_RP == 0 && ORVEX_FRU_FP == 1 && ORVEX_FRU_CC == 2 &&
                                 ORVEX_FRU_NONE == 3 && ORVEX_FRU_FC == 4 && ORVEX_FRU_BP == 5 &&
                                 ORVEX_FRU_COUNT == 6,
                             "FRU codes");
ORVEX_PLATFORM_STATIC_ASSERT(sizeof(orvex_loc_t) == 12 && offsetof(orvex_loc_t, slotnum) == 4 &&
                                 offsetof(orvex_loc_t, baynum) == 6 &&
                                 offsetof(orvex_loc_t, chassisnum) == 8 &&
                                 offsetof(orvex_loc_t, nodenum) == 10,
                             "orvex_loc_t layout");
ORVEX_PLATFORM_STATIC_ASSERT(sizeof(orvex_propdir_ctx_t) == sizeof(void *),
                             "orvex_propdir_ctx_t is pointer-sized");
ORVEX_PLATFORM_STATIC_ASSERT(sizeof(orvex_errmsg_rate_t) == 12 &&
                                 offsetof(orvex_errmsg_desc_t, rate) == 3 * sizeof(void *) &&
                                 offsetof(orvex_errmsg_desc_t, severity) == 4 * sizeof(void *),
                             "orvex_errmsg_desc_t layout");

/* ---- Sysroot: fixed absolute paths are taken under $ORVEX_SYSROOT. ---- */

/* Writes the effective form of the fixed path `fixed` (absolute) into buf.
 * 0, EINVAL for a null argument, ENAMETOOLONG when it does not fit. */
ORVEX_PLATFORM_API int platform_fixed_path(const char *fixed, char *buf, size_t len);

/* ---- Property store (propdir): directory-backed. ---- */

/* A store is a directory (path NULL: $ORVEX_PROPDIR_GLOBAL, else
 * <sysroot>/run/orvex/propdir); an object is a subdirectory ("." the store
 * itself, "a/b" nested); a property is a file whose bytes are the value.
 * Names that are absolute or hold ".." or empty components: EINVAL. Missing
 * object or property: ENOENT; value longer than the buffer: ENOSPC. */
ORVEX_PLATFORM_API int propdir_initialize(const char *path, orvex_propdir_ctx_t *ctx);
ORVEX_PLATFORM_API int propdir_terminate(orvex_propdir_ctx_t ctx);
/* One final newline of the value is dropped; the rest must fit with its
 * NUL in size. An empty value is ENOENT, one holding a NUL byte EINVAL.
 * On error buf holds "". */
ORVEX_PLATFORM_API int propdir_property_get_string(orvex_propdir_ctx_t ctx, const char *object,
                                                   const char *property, char *buf, size_t size);
/* *len in: capacity of buf; out: length of the value. */
ORVEX_PLATFORM_API int propdir_property_get(orvex_propdir_ctx_t ctx, const char *object,
                                            const char *property, void *buf, size_t *len);
/* Decimal or 0x hex, optional sign, optional final newline; anything else
 * or out of the type's range: EINVAL. */
ORVEX_PLATFORM_API int propdir_property_get_uint32(orvex_propdir_ctx_t ctx, const char *object,
                                                   const char *property, uint32_t *value);
ORVEX_PLATFORM_API int propdir_property_get_int32(orvex_propdir_ctx_t ctx, const char *object,
                                                  const char *property, int32_t *value);
/* 0 when present. */
ORVEX_PLATFORM_API int propdir_property_present(orvex_propdir_ctx_t ctx, const char *object,
                                                const char *property);
ORVEX_PLATFORM_API int propdir_object_present(orvex_propdir_ctx_t ctx, const char *object);
/* *len: length of value without NUL. Replaces the file atomically. On
 * Redis an object is read whole, in one reply of at most 4 MiB: a set that
 * would take the object's properties (names, values and about 64 bytes
 * each) past that is EFBIG and writes nothing. */
ORVEX_PLATFORM_API int propdir_property_set(orvex_propdir_ctx_t ctx, const char *object,
                                            const char *property, const void *value,
                                            const size_t *len);
/* As propdir_property_set, but a missing object is ENOENT and is not
 * created: the check and the write are one step, so an object removed
 * meanwhile does not come back. */
ORVEX_PLATFORM_API int propdir_property_set_existing(orvex_propdir_ctx_t ctx, const char *object,
                                                     const char *property, const void *value,
                                                     const size_t *len);
/* Removes one property (ENOENT when absent); its object stays. */
ORVEX_PLATFORM_API int propdir_property_delete(orvex_propdir_ctx_t ctx, const char *object,
                                               const char *property);
/* Parses "[<chassis>/]<fru>/<slot>/<bay>"; EINVAL leaves loc untouched. */
ORVEX_PLATFORM_API int propdir_location_from_object(orvex_propdir_ctx_t ctx, const char *object,
                                                    orvex_loc_t *loc);

typedef struct propdir_sim_stats {
    uint64_t initialized; /* successful propdir_initialize calls */
    uint64_t terminated;  /* successful propdir_terminate calls */
} propdir_sim_stats_t;
ORVEX_PLATFORM_API void propdir_sim_get_stats(propdir_sim_stats_t *out);

/* With ORVEX_PROPDIR_URL naming a Redis server, the stores live there
 * instead (redis://HOST:PORT[/DB] or unix:///PATH[?db=N]); every call above
 * behaves the same, with ETIMEDOUT, ECONNREFUSED or EIO when the server
 * fails or is slower than ORVEX_PROPDIR_TIMEOUT_MS (default 200). A store
 * opened while the server cannot be reached is opened unchecked: the outage
 * is reported by the calls that follow, not by propdir_initialize. */

/* The directory that propdir_initialize(NULL, ...) opens on directories:
 * $ORVEX_PROPDIR_GLOBAL, else <sysroot>/run/orvex/propdir. 0, EINVAL, or
 * ENAMETOOLONG when it does not fit in len. */
ORVEX_PLATFORM_API int propdir_sim_global_store_dir(char *buf, size_t len);

/* Copies the directory store `dir` (objects, properties, empty objects)
 * into the store that propdir_initialize(store, ...) opens on the selected
 * backend, creating it. Only regular files are read, each up to 1 MiB. A
 * directory or file that cannot be read ends the load with its errno (what
 * was copied before it stays). */
ORVEX_PLATFORM_API int propdir_sim_load(const char *dir, const char *store);

/* Writes `url` (either form above) with its database replaced by `db`
 * into buf: how one server holds several independent sets of stores. 0,
 * EINVAL for a bad URL or database, ENAMETOOLONG when it does not fit. */
ORVEX_PLATFORM_API int propdir_sim_url_with_db(const char *url, int db, char *buf, size_t len);

/* Empties this process's cache of the Redis store (a test that rewrote the
 * server behind its back, e.g. with FLUSHDB, which notifies nothing). */
ORVEX_PLATFORM_API void propdir_sim_drop_cache(void);

/* One object of a dump; property NULL (value NULL, len 0) for an object
 * that holds no property. */
typedef void (*propdir_sim_dump_fn)(const char *store, const char *object, const char *property,
                                    const void *value, size_t len, void *user);
/* Calls fn for every object and property on the server of `url`, keys in
 * sorted order. EPROTONOSUPPORT in a build without the Redis client. */
ORVEX_PLATFORM_API int propdir_sim_dump(const char *url, propdir_sim_dump_fn fn, void *user);

/* ---- Attribute store (pexa): key-value file parsed once per process. ---- */

/* The file ($ORVEX_PEXA_FILE, else <sysroot>/etc/orvex/pexa.conf) is read
 * at the first read of the process, without blocking and only when it is
 * a regular file of at most 16 MiB. A missing file is an empty store:
 * every key reads as absent (0, false, a null text). A file that exists
 * but cannot be read (a FIFO, a device, a directory, too large, no
 * memory) ends the process with a fatal trace of module "pexa" naming
 * the file and the cause. A number beyond the width it is read at (300
 * as uint8, 0x100000000 as uint32) reads as 0, as an absent key, with a
 * warning trace. */

ORVEX_PLATFORM_API uint8_t pexa_get_uint8(const void *store, const char *key, int flags);
ORVEX_PLATFORM_API uint32_t pexa_get_uint32(const void *store, const char *key, int flags);
/* 1 for true, 0 for false. */
ORVEX_PLATFORM_API int pexa_get_boolean(const void *store, const char *key, int flags);
ORVEX_PLATFORM_API uint8_t pexa_get_uint8_local_chassis(const char *key, int flags);
ORVEX_PLATFORM_API int pexa_get_boolean_local_chassis(const char *key, int flags);
/* Newly allocated text (free with __tavlok_free) or NULL with *failed set. */
ORVEX_PLATFORM_API char *pexa_get_string_local_chassis(const char *key, int flags, int options,
                                                       uint8_t *failed);
/* Nonzero when low <= value <= high (both bounds inclusive), the bounds
 * compared at their full width. */
ORVEX_PLATFORM_API int pexa_range_check_uint8(const void *store, const char *low_key,
                                              const char *high_key, uint8_t value);

/* Test and tool controls: override one key in this process (text NULL
 * removes it; EINVAL for a key that is empty or holds blanks, ENOMEM),
 * reload the file (dropping the overrides; a missing file empties the
 * store, one that cannot be read keeps the current table and answers
 * EINVAL when it is no regular file, EFBIG when too large, ENOMEM, or the
 * errno of open or read), count reads. */
ORVEX_PLATFORM_API int pexa_sim_set(const char *key, const char *text);
ORVEX_PLATFORM_API int pexa_sim_reload(void);
ORVEX_PLATFORM_API uint64_t pexa_sim_read_count(void);

/* ---- Trace facility. ---- */

/* Lines "<module>[<level>] <message>" are appended, one write(2) each, to
 * the file named by $ORVEX_TRACE_FILE (read at every line), else stderr.
 * A trace never blocks its caller on that file: it is opened with
 * O_NONBLOCK and used only when it is a regular file or the null device.
 * A FIFO (with or without a reader), another device, a directory or a
 * path that cannot be opened sends the lines to stderr instead, with one
 * notice there per process naming the variable and the cause. Error
 * messages follow the same rule with $ORVEX_ERRMSG_FILE. errno is left as
 * it was. */

enum {
    TRACE_LEVEL_FATAL = 0,
    TRACE_LEVEL_ERROR = 3,
    TRACE_LEVEL_WARNING = 4,
    TRACE_LEVEL_NOTICE = 5,
    TRACE_LEVEL_INFO = 6,
    TRACE_LEVEL_DEBUG = 7
};

typedef struct trace_module_reg {
    const char *name;
    uint16_t id;
} trace_module_reg_t;

/* Registers (idempotently) module `name`; stores its nonzero id into
 * *module_id with an atomic store, so concurrent re-registration is safe. */
ORVEX_PLATFORM_API void trace_register_module(const char *name, uint16_t *module_id,
                                              trace_module_reg_t *reg);
/* Cheap test: nonzero when `level` is at or below the threshold. Call it
 * before formatting anything. */
ORVEX_PLATFORM_API int trace_level_enabled(uint16_t module_id, int level);
ORVEX_PLATFORM_API void trace_emit(uint16_t module_id, int level, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
ORVEX_PLATFORM_API void trace_vemit(uint16_t module_id, int level, const char *fmt, va_list ap);
/* Writes a backtrace of the calling thread under the module and level. */
ORVEX_PLATFORM_API void trace_backtrace(uint16_t module_id, int level);

typedef void (*trace_sim_capture_fn)(const char *module, int level, const char *message,
                                     void *user);
ORVEX_PLATFORM_API void trace_sim_set_capture(trace_sim_capture_fn fn, void *user);
/* Overrides ORVEX_TRACE_LEVEL for this process; -1 returns to the variable. */
ORVEX_PLATFORM_API void trace_sim_set_level(int level);

/* ---- Error-message facility. ---- */

ORVEX_PLATFORM_API void errmsg_raise(const orvex_errmsg_desc_t *desc, ...);

typedef void (*errmsg_sim_capture_fn)(const char *facility, const char *name, int severity,
                                      const char *text, void *user);
ORVEX_PLATFORM_API void errmsg_sim_set_capture(errmsg_sim_capture_fn fn, void *user);

/* ---- Allocator (tavlok). ---- */

ORVEX_PLATFORM_API void *__tavlok_calloc(size_t nmemb, size_t size, const char *type_name,
                                         const char *module);
ORVEX_PLATFORM_API void *__tavlok_malloc(size_t size, const char *type_name, const char *module);
ORVEX_PLATFORM_API void __tavlok_free(void *ptr);

/* Live blocks of one type name; total allocations made so far. */
ORVEX_PLATFORM_API size_t tavlok_sim_live(const char *type_name);
ORVEX_PLATFORM_API uint64_t tavlok_sim_alloc_count(void);
/* Overrides ORVEX_TAVLOK_FAIL_AFTER: every allocation after the next n
 * fails; n < 0 turns failure off. */
ORVEX_PLATFORM_API void tavlok_sim_fail_after(long n);

/* ---- Hardware access (boardio). ---- */

typedef struct boardio_device boardio_device_t;
ORVEX_PLATFORM_API int boardio_kestrel_fpga_init(boardio_device_t **device);
ORVEX_PLATFORM_API int boardio_sys_platform_init(boardio_device_t **device, int which);
/* Register 0 only; any other register is EINVAL. */
ORVEX_PLATFORM_API int boardio_read_register_n(boardio_device_t *device, uint32_t reg,
                                               uint64_t *value);
/* Accepts NULL (the handle of a failed open). */
ORVEX_PLATFORM_API void boardio_destroy_device(boardio_device_t *device);

/* ---- Dynamic-launch query: ORVEX_DYNAMIC_LAUNCH == "1", read per call. ---- */

ORVEX_PLATFORM_API int env_is_orvex_dynamic_launch(void);

/* ---- Assertion routine: prints condition, file and line; aborts. ---- */

ORVEX_PLATFORM_API void platform_assert_fail(const char *cond, const char *file, int line)
    __attribute__((noreturn));

#define PLATFORM_ASSERT(cond) ((cond) ? (void)0 : platform_assert_fail(#cond, __FILE__, __LINE__))

#ifdef __cplusplus
}
#endif

#endif /* ORVEX_PLATFORM_H */
