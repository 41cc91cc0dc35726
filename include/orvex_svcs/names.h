/*
 * Text forms of FRU types, roles, IPC transports and process types, both
 * ways. Pure functions over constant tables; returned texts are constants
 * of the library. Text arguments must be non-null. `err` follows the
 * error-slot protocol described in orvex_svcs.h. Included by orvex_svcs.h.
 */
#ifndef ORVEX_SVCS_NAMES_H
#define ORVEX_SVCS_NAMES_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* FRU type to text: the column entry for 0..5 ("" for ORVEX_FRU_NONE);
 * "" with *err = ENOENT from 6 on; NULL when *err was already set. */
ORVEX_API const char *orvex_fru_to_enumstring(orvex_fru_t fru, int *err);
ORVEX_API const char *orvex_fru_to_shortstring(orvex_fru_t fru, int *err);
ORVEX_API const char *orvex_fru_to_longstring(orvex_fru_t fru, int *err);
ORVEX_API const char *orvex_fru_to_abbrupperstring(orvex_fru_t fru, int *err);
ORVEX_API const char *orvex_fru_to_abbrccstring(orvex_fru_t fru, int *err);
/* Enumeration name for 0..5, "" otherwise. */
ORVEX_API const char *orvex_fru_to_string(orvex_fru_t fru);

/* Text to FRU type: ORVEX_FRU_NONE with *err = ENOENT when not found;
 * (orvex_fru_t)-1 when *err was already set. */
ORVEX_API orvex_fru_t orvex_enumstring_to_fru(const char *text, int *err);
ORVEX_API orvex_fru_t orvex_shortstring_to_fru(const char *text, int *err); /* any case */
ORVEX_API orvex_fru_t orvex_longstring_to_fru(const char *text, int *err);
/* Enumeration, then short, then long names. */
ORVEX_API orvex_fru_t orvex_string_to_fru(const char *text);

/* Roles. */
ORVEX_API int orvex_role_valid(orvex_role_t role);
/* "active", "standby", NULL for ORVEX_ROLE_NONE, "" with *err = ENOENT
 * from 3 on. */
ORVEX_API const char *orvex_role_to_string(orvex_role_t role, int *err);
/* ORVEX_ROLE_NONE with *err = ENOENT when not found. */
ORVEX_API orvex_role_t orvex_string_to_role(const char *text, int *err);

/* IPC transports. */
ORVEX_API int orvex_ipct_valid(orvex_ipct_t ipct);
/* Upper / short name for 0..7, else "INVALID". */
ORVEX_API const char *orvex_ipct_to_str(orvex_ipct_t ipct);
ORVEX_API const char *orvex_ipct_to_shortstring(orvex_ipct_t ipct);
/* Any case; ORVEX_IPCT_NOT_FOUND with *err = ENOENT when not found. */
ORVEX_API orvex_ipct_t orvex_string_to_ipct(const char *text, int *err);
/* 1 for LIPC, RIPC, ERIPC and NATIVE. */
ORVEX_API int orvex_ipct_is_oipc(orvex_ipct_t ipct);

/* Process types: OPROC_INVALID with *err = ENOENT when not found. */
ORVEX_API orvex_proct_t orvex_owner_string_to_proct(const char *text, int *err);

#ifdef __cplusplus
}
#endif

#endif /* ORVEX_SVCS_NAMES_H */
