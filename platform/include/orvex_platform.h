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

#include "orvex_svcs.h" /* orvex_loc_t, orvex_propdir_ctx_t, orvex_errmsg_desc_t */

#define ORVEX_PLATFORM_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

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
 * NUL in size. An empty value is ENOENT. On error buf holds "". */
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
/* *len: length of value without NUL. Replaces the file atomically. */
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
 * fails or is slower than ORVEX_PROPDIR_TIMEOUT_MS (default 200). */

/* Copies the directory store `dir` (objects, properties, empty objects)
 * into the store that propdir_initialize(store, ...) opens on the selected
 * backend, creating it. Only regular files are read, each up to 1 MiB. */
ORVEX_PLATFORM_API int propdir_sim_load(const char *dir, const char *store);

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

ORVEX_PLATFORM_API uint8_t pexa_get_uint8(const void *store, const char *key, int flags);
ORVEX_PLATFORM_API uint32_t pexa_get_uint32(const void *store, const char *key, int flags);
/* 1 for true, 0 for false. */
ORVEX_PLATFORM_API int pexa_get_boolean(const void *store, const char *key, int flags);
ORVEX_PLATFORM_API uint8_t pexa_get_uint8_local_chassis(const char *key, int flags);
ORVEX_PLATFORM_API int pexa_get_boolean_local_chassis(const char *key, int flags);
/* Newly allocated text (free with __tavlok_free) or NULL with *failed set. */
ORVEX_PLATFORM_API char *pexa_get_string_local_chassis(const char *key, int flags, int options,
                                                       uint8_t *failed);
/* Nonzero when low <= value <= high (both bounds inclusive). */
ORVEX_PLATFORM_API int pexa_range_check_uint8(const void *store, const char *low_key,
                                              const char *high_key, uint8_t value);

/* Test and tool controls: override one key in this process (text NULL
 * removes it), reload the file (dropping the overrides), count reads. */
ORVEX_PLATFORM_API int pexa_sim_set(const char *key, const char *text);
ORVEX_PLATFORM_API int pexa_sim_reload(void);
ORVEX_PLATFORM_API uint64_t pexa_sim_read_count(void);

/* ---- Trace facility. ---- */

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

#define PLATFORM_ASSERT(cond) \
    ((cond) ? (void)0 : platform_assert_fail(#cond, __FILE__, __LINE__))

#ifdef __cplusplus
}
#endif

#endif /* ORVEX_PLATFORM_H */
