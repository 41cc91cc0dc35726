// Backend tables of the service directory. Start-up chooses the default or
// the dynamic-launch table; the legacy table serves only when a caller
// points orvex_services_vft at it.
#include "svc_backends.h"

using namespace orvex;

extern "C" {

const orvex_services_vft_t default_services_vft = {
    current_services_init, current_get_sid, current_sid_lookup, current_port_get_service_name,
    nullptr};

const orvex_services_vft_t dynamic_services_vft = {
    current_services_init, current_get_sid, current_sid_lookup, current_port_get_service_name,
    dynamic_sid_set_port};

const orvex_services_vft_t legacy_services_vft = {legacy_services_init, legacy_get_sid,
                                                  legacy_sid_lookup, legacy_port_get_service_name,
                                                  nullptr};

}  // extern "C"
