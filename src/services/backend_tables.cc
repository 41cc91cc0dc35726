// Backend tables chosen by start-up. Slots are wired to the service
// directory; until it is built they refuse with ENOSYS.
#include <errno.h>

#include "services_internal.h"

namespace {

int stub_init() { return ENOSYS; }

orvex_sid_t stub_get_sid(const orvex_loc_t *, const char *, orvex_ipct_t, int8_t,
                         orvex_svcs_handle_t *handle, int *err) {
    if (handle) handle->last_sid = ORVEX_SID_INVALID;
    if (err) *err = ENOSYS;
    return ORVEX_SID_INVALID;
}

int stub_sid_lookup(orvex_svcs_handle_t *, orvex_sid_t) { return ENOSYS; }

int stub_port_get_service_name(char *, size_t, orvex_fru_t, unsigned, const char *) {
    return ENOSYS;
}

int stub_sid_set_port(const char *, uint16_t) { return ENOSYS; }

}  // namespace

extern "C" {
const orvex_services_vft_t default_services_vft = {
    stub_init, stub_get_sid, stub_sid_lookup, stub_port_get_service_name, nullptr};
const orvex_services_vft_t dynamic_services_vft = {
    stub_init, stub_get_sid, stub_sid_lookup, stub_port_get_service_name, stub_sid_set_port};
}
