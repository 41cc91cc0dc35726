// The backend tables of the service directory and the per-FRU-type bounds
// of the loaded services file.
#pragma once

#include <stdint.h>

#include "orvex_svcs.h"

#ifdef __cplusplus
extern "C" {
#endif

// Per-FRU-type bounds of the services file (codes 0..5).
typedef struct orvex_svc_fru_index {
    uint16_t start;
    uint16_t end;
} orvex_svc_fru_index_t;

extern orvex_svc_fru_index_t orvex_svc_fru_index[ORVEX_FRU_COUNT];

// Tables chosen by start-up.
extern const orvex_services_vft_t default_services_vft;
extern const orvex_services_vft_t dynamic_services_vft;

#ifdef __cplusplus
}
#endif
