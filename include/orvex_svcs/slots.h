/*
 * Slot geometry of one chassis: platform limits, relative and absolute
 * slot numbering, slot and bay validity, bay counts. Every figure is read
 * from the attribute store at each call; nothing is cached.
 */
#ifndef ORVEX_SVCS_SLOTS_H
#define ORVEX_SVCS_SLOTS_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Chassis limits ---- */

/* Slots of a FRU type reserved per chassis by the numberings. */
ORVEX_API unsigned int orvex_chassis_max_rps_pf(void);
ORVEX_API unsigned int orvex_chassis_max_fps_pf(void);
/* CC reservation plus the CC numbers reserved below the first CC (up to
 * 510). */
ORVEX_API unsigned int orvex_chassis_max_ccs_pf(void);
ORVEX_API unsigned int orvex_chassis_max_fcs_pf(void);
ORVEX_API unsigned int orvex_chassis_max_bps_pf(void);
/* Chassis the global numbering provides for. */
ORVEX_API unsigned int orvex_max_chassis_count_per_pf(void);

ORVEX_API uint32_t orvex_chassis_max_pfus(void);
ORVEX_API uint32_t orvex_max_slots_per_pf(void);
/* Lowest CC slot plus the logical CC slots. */
ORVEX_API uint32_t orvex_chassis_max_ccs_real(void);

/* Nonzero when `chassis` is a valid chassis number: 0 to 255 within the
 * platform's range, and -1 (the local chassis) tested as 255. A number
 * beyond 8 bits names no chassis, whatever its low byte. */
ORVEX_API int orvex_chassis_number_valid(int chassis);

/* Bays of one CC: the larger of an ordinary CC's and a consolidated
 * slot's when the chassis has a consolidated-CC range. */
ORVEX_API uint32_t orvex_get_chassis_max_pads_per_cc(void);

/* 1 when `slot` lies in the consolidated-CC range, else 0. */
ORVEX_API int orvex_is_cc_consolidated(int slot);

/* ---- Per-chassis slot numbering (signed 16-bit, -1 = no such slot) ---- */

/* Start and end of the absolute block of a FRU type. A type with more
 * slots than its block reserves numbers only as many as the block holds. */
ORVEX_API int16_t orvex_slot_start(orvex_fru_t fru);
ORVEX_API int16_t orvex_slot_end(orvex_fru_t fru);
/* As orvex_slot_end, but the CC end counts the logical CC slots. */
ORVEX_API int16_t orvex_slot_end_real(orvex_fru_t fru);
/* Highest relative slot of a FRU type. */
ORVEX_API int16_t orvex_slot_relative_end(orvex_fru_t fru);
ORVEX_API int16_t orvex_slot_relative_end_real(orvex_fru_t fru);
/* Largest relative end among RP, FP, CC and BP. */
ORVEX_API int16_t orvex_slot_relative_end_max(void);

/* Relative slot of a FRU type to absolute, and back. */
ORVEX_API int16_t orvex_slot_absolute(orvex_fru_t fru, int rel);
/* FRU type whose block holds `abs`; ORVEX_FRU_NONE when none does. */
ORVEX_API orvex_fru_t orvex_fru_absolute(int abs);
ORVEX_API int16_t orvex_slot_relative(int abs);

/* 1 when `abs` is below the sum of all reservations, else 0. */
ORVEX_API int orvex_slot_valid(int abs);
/* 1 when `slot` is a valid relative slot of `fru`, else 0. */
ORVEX_API int orvex_fru_slot_valid(orvex_fru_t fru, int slot);
/* 1 when `bay` is a valid bay of a FRU of type `fru`, else 0. */
ORVEX_API int orvex_fru_bay_valid(orvex_fru_t fru, int bay);

/* ---- Bays and port adapters ---- */

/* Bays of one FRU of type `fru`; 0 (with an error trace) for an unknown
 * type. */
ORVEX_API uint32_t orvex_chassis_fru_type_max_bays(orvex_fru_t fru);
/* Bays of the FRU in absolute slot `slot`. */
ORVEX_API uint32_t orvex_get_max_pads_per_slot(int slot);
/* 1 when the low 16 bits of `bay` are below 16, else 0. */
ORVEX_API int orvex_bay_valid(int bay);

#ifdef __cplusplus
}
#endif

#endif
