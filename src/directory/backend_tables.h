// The backend tables of the service directory.
#pragma once

#include "orvex_svcs.h"

#ifdef __cplusplus
extern "C" {
#endif

// Tables chosen by start-up.
extern const orvex_services_vft_t default_services_vft;
extern const orvex_services_vft_t dynamic_services_vft;

#ifdef __cplusplus
}

namespace orvex {

// Whether the backend of `table` has its image loaded: the legacy table
// answers from the legacy image, every other from the current one.
bool table_has_image(const orvex_services_vft_t *table);

}  // namespace orvex
#endif
