// Service handles: creation and update of the saved location.
#pragma once

#include "orvex_svcs.h"

namespace orvex {

// Creates a handle owned by the calling thread (or, with
// ORVEX_SVCS_ATTR_UPDATE in attr->flags, updates the saved location of
// *handle) and opens the thread's property-store contexts. 0; EINVAL for a
// null handle, a null location attribute or nothing to update; ENOMEM.
int services_init(orvex_svcs_handle_t **handle, const orvex_svcs_attr_t *attr,
                  orvex_propdir_ctx_t ctx);

}  // namespace orvex
