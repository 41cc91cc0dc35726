// Backend tables of the service directory. Start-up chooses the default or
// the dynamic-launch table; the legacy table serves only when a caller
// points orvex_services_vft at it.
#include "directory/backend_tables.h"

#include "common/errno_text.h"
#include "directory/backends.h"
#include "directory/dynamic_port_writer.h"
#include "directory/entry_lookup.h"
#include "directory/image.h"
#include "directory/legacy_backend.h"
#include "directory/legacy_lookup.h"
#include "directory/port_resolution.h"
#include "directory/port_to_service.h"
#include "directory/services_load.h"
#include "runtime/error_messages.h"
#include "runtime/startup.h"

using namespace orvex;

extern "C" {

const orvex_services_vft_t *orvex_services_vft;

const orvex_services_vft_t default_services_vft = {current_services_init, current_get_sid,
                                                   current_sid_lookup,
                                                   current_port_get_service_name, nullptr};

const orvex_services_vft_t dynamic_services_vft = {
    current_services_init, current_get_sid, current_sid_lookup, current_port_get_service_name,
    dynamic_sid_set_port};

const orvex_services_vft_t legacy_services_vft = {
    legacy_services_init, legacy_get_sid, legacy_sid_lookup, legacy_port_get_service_name, nullptr};

}  // extern "C"

bool orvex::table_has_image(const orvex_services_vft_t *table) {
    return table == &legacy_services_vft ? legacy_image() != nullptr : service_image() != nullptr;
}

// Last step of start-up (under its once-control): the table for this launch,
// and the load of the services file.
void orvex::start_service_directory() {
    const bool dynamic = env_is_orvex_dynamic_launch() != 0;
    orvex_services_vft = dynamic ? &dynamic_services_vft : &default_services_vft;

    // Not fatal and never retried: the service directory then answers its
    // lookups with errors.
    const int init_err = orvex_services_vft->init();
    if (init_err) orvex::em_services_NOINIT(orvex_errno_text(init_err));
}
