// Name-value pairs and lists handed out by platform processes.
#pragma once

#include "orvex_svcs.h"

namespace orvex {

// Release the owned blocks (__tavlok_free) and zero the record; null is
// ignored.
void locsvcs_free_nvpair(locsvcs_nvpair_t *pair);
void locsvcs_free_nvlist(locsvcs_nvlist_t *list);
// Text of the pair's value into `buf`, whose last byte stays untouched; 0,
// EINVAL for bad arguments or an unknown kind, ENOSPC when cut.
int locsvcs_get_value_nvvalue_string(const locsvcs_nvpair_t *pair, char *buf, unsigned buflen);

}  // namespace orvex
