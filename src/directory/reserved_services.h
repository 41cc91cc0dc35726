// The built-in services that need no entry in the services file.
#pragma once

#include "orvex_svcs.h"

namespace orvex {

struct ReservedService {
    const char *name;
    orvex_svc_port_t port;
    orvex_proct_t owner;
};

// Row of reserved service `name`, or -1.
int reserved_service_index(const char *name);
// Row `index`, or nullptr outside the table.
const ReservedService *reserved_service_at(unsigned index);

}  // namespace orvex
