/*
 * Text forms of locations, slots, bays and chassis; location sorting;
 * name-value pairs and lists; canonical connection path names.
 *
 * Every conversion works in the caller's buffer and never writes past the
 * length it is given.
 */
#ifndef ORVEX_SVCS_TEXT_H
#define ORVEX_SVCS_TEXT_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Location, slot, bay and chassis text ---- */

/* Room that `orvex_anyslot_to_string` needs in its buffer. */
#define ORVEX_ANYSLOT_STR_LEN 20

/* "R1:2", "F0", "5:0", "FC1", "B0", or "LOCAL" for ORVEX_LOC_LOCAL.
 * 0; 22 for bad arguments; 28 when the text was cut to fit. */
ORVEX_API int orvex_location_to_str(const orvex_loc_t *loc, char *buf, int buflen);
/* The same with "<chassis>:" in front when the chassis is given;
 * ORVEX_LOC_LOCAL is refused here (22), as a local record has no chassis. */
ORVEX_API int orvex_global_location_to_str(const orvex_loc_t *loc, char *buf, int buflen);
/* Decimal, 0x hex or leading-0 octal after optional white space and "+";
 * a minus sign or anything after the number is 22, a number above 32767
 * is 34; -1 then, with the code in *err. An *err already nonzero makes
 * the call answer -1 and leave it as it is. */
ORVEX_API int16_t orvex_string_to_slot(const char *text, int *err);
ORVEX_API int16_t orvex_string_to_bay(const char *text, int *err);
/* Outcome in *err: 0; 22 for buflen 0 or a cut text; 34 out of range. */
ORVEX_API void orvex_slot_to_string(char *buf, unsigned buflen, int slot, int *err);
ORVEX_API void orvex_bay_to_string(char *buf, unsigned buflen, int16_t bay, int *err);
/* "slot N", or "chassis C slot N" under the 4-tuple scheme; `buf` holds
 * ORVEX_ANYSLOT_STR_LEN bytes. A phrase too long for it is written
 * without the prefix. Returns `buf`. */
ORVEX_API char *orvex_anyslot_to_string(int slot, const char *prefix, char *buf);
/* "<word> <chassis>": length written, or -1. */
ORVEX_API int orvex_loc_get_chassis_string(char *buf, int buflen, const orvex_loc_t *loc);

/* ---- Name-value pairs and lists ---- */

enum { LOCSVCS_NV_UINT32 = 1, LOCSVCS_NV_INT32 = 2, LOCSVCS_NV_STRING = 3, LOCSVCS_NV_CHAR = 4 };

/* Value of a pair. Pointer-sized so that a text pointer fits on every
 * target; on 32-bit targets this is exactly a 32-bit word. The character
 * of kind 4 lives in the low byte of u32. */
typedef union locsvcs_nvvalue {
    uint32_t u32; /* kind 1 */
    int32_t i32;  /* kind 2 */
    char *str;    /* kind 3: owned by the pair */
    char c;       /* kind 4 (little-endian view of the low byte) */
} locsvcs_nvvalue_t;

typedef struct locsvcs_nvpair {
    uint32_t type; /* LOCSVCS_NV_* */
    char *name;    /* owned by the pair, may be null */
    locsvcs_nvvalue_t value;
} locsvcs_nvpair_t;

typedef struct locsvcs_nvlist {
    uint32_t count;          /* number of pairs */
    locsvcs_nvpair_t *pairs; /* owned by the list */
} locsvcs_nvlist_t;

#if UINTPTR_MAX == 0xFFFFFFFFu
/* 32-bit targets (ARM): the historical layout, value a 32-bit word. */
ORVEX_STATIC_ASSERT(sizeof(locsvcs_nvvalue_t) == 4, "value is 32 bits");
ORVEX_STATIC_ASSERT(offsetof(locsvcs_nvpair_t, name) == 4, "name at 4");
ORVEX_STATIC_ASSERT(offsetof(locsvcs_nvpair_t, value) == 8, "value at 8");
ORVEX_STATIC_ASSERT(sizeof(locsvcs_nvpair_t) == 12, "pair is 12 bytes");
ORVEX_STATIC_ASSERT(offsetof(locsvcs_nvlist_t, pairs) == 4, "pairs at 4");
ORVEX_STATIC_ASSERT(sizeof(locsvcs_nvlist_t) == 8, "list is 8 bytes");
#else
/* 64-bit hosts: the same fields, pointer-sized value. */
ORVEX_STATIC_ASSERT(sizeof(locsvcs_nvvalue_t) == sizeof(char *), "value holds a pointer");
ORVEX_STATIC_ASSERT(offsetof(locsvcs_nvpair_t, name) == 8, "name at 8");
ORVEX_STATIC_ASSERT(offsetof(locsvcs_nvpair_t, value) == 16, "value at 16");
ORVEX_STATIC_ASSERT(sizeof(locsvcs_nvpair_t) == 24, "pair is 24 bytes");
ORVEX_STATIC_ASSERT(offsetof(locsvcs_nvlist_t, pairs) == 8, "pairs at 8");
ORVEX_STATIC_ASSERT(sizeof(locsvcs_nvlist_t) == 16, "list is 16 bytes");
#endif

/* Release the owned blocks (__tavlok_free) and zero the record; a list
 * whose pairs are NULL owns nothing and is left as it is. */
ORVEX_API void locsvcs_free_nvpair(locsvcs_nvpair_t *pair);
ORVEX_API void locsvcs_free_nvlist(locsvcs_nvlist_t *list);
/* Prints the value into buf; the last byte of buf is never written.
 * 0; 22 for bad arguments or an unknown kind; 28 when the text was cut
 * (buf then holds it cut to buflen - 2 characters). */
ORVEX_API int locsvcs_get_value_nvvalue_string(const locsvcs_nvpair_t *pair, char *buf,
                                               unsigned buflen);

/* ---- Location sorting ---- */

typedef int (*orvex_loc_compare_fn)(const void *a, const void *b);

/* Sorts `n` records in place, or, with `order`, writes their sorted order
 * as indices and leaves `locs` alone. A null `compare` orders by chassis,
 * FRU type, bay, slot. 0 or 22. */
ORVEX_API int orvex_location_sort(orvex_loc_t *locs, int n, unsigned *order,
                                  orvex_loc_compare_fn compare);

/* Placeholders kept for callers of older releases: 2 and 22 always. */
ORVEX_API int orvex_location_to_str_scheme(const orvex_loc_t *loc, char *buf, int buflen);
ORVEX_API int orvex_location_to_nv_scheme(const orvex_loc_t *loc, locsvcs_nvlist_t *list);

/* ---- Connection path names ---- */

/* Maximum locations in one connection path name. */
#define ORVEX_CONN_PATH_MAX_LOCS 2

/* "<domain>.<piece>_<piece>" of up to two locations, sorted in place
 * first. *err must hold 0; it receives 0, the error of the FRU name
 * conversion (then `out` is not written), 22 for bad arguments (nothing
 * written), or 28 when the name was cut to fit. More than two locations,
 * or local and explicit chassis numbers mixed, end the process. */
ORVEX_API void construct_canonical_connection_path_name(int count, const char *domain,
                                                        orvex_loc_t **locs, char *out,
                                                        size_t outlen, int *err);

#ifdef __cplusplus
}
#endif

#endif
