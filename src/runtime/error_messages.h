// Raises of the six error messages of facility "SERVICES". Each passes its
// descriptor and arguments to the facility; raising never changes the
// caller's outcome. A null text is raised as "".
#pragma once

#include <pthread.h>

#include "orvex_svcs.h"

namespace orvex {

void em_services_NOINIT(const char *text);
void em_services_NORESOLVE_LOCAL(const char *text);
void em_services_NORESOLVE_ACTIVE(const char *fru_enum_name);
void em_services_NORESOLVE_STANDBY(const char *fru_enum_name);
void em_services_INVALID_OWNERSHIP(const orvex_svcs_handle_t *handle, pthread_t owner,
                                   pthread_t caller);
void em_services_INVALID_PROPDIR(pthread_t thread);

}  // namespace orvex
