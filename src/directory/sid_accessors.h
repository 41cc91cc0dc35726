// Owner, transport and peer of a service identifier. 0, EINVAL or the
// lookup's error; the out-value is written only on success.
#pragma once

#include "orvex_svcs.h"

namespace orvex {

int sid_get_owner(orvex_svcs_handle_t *handle, orvex_sid_t sid, orvex_proct_t *owner);
// With a null handle, the identifier's own transport bits.
int sid_get_ipctype(orvex_svcs_handle_t *handle, orvex_sid_t sid, orvex_ipct_t *ipct);
int sid_get_peer(orvex_svcs_handle_t *handle, orvex_sid_t sid, orvex_proct_t *peer);

}  // namespace orvex
