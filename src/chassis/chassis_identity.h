// Chassis-identity reads shared with the global resolution.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "orvex_svcs.h"

#include "runtime/store_text.h"

namespace orvex {

// Reads "my_chassis_number" of the chassis store into *number (cut to
// 16 bits, not validated) and its text into `text`. EINVAL without a
// chassis context, EAGAIN when unreadable or empty; both are traced.
int read_own_chassis_number(int16_t *number, char (&text)[kStoreTextLen]);

// The own chassis number from the chassis store; -1 when unreadable (an
// invalid number is answered as read, after an error trace).
int16_t my_chassis_number();
// Chassis of the global active RP; -1 when unknown.
int16_t active_chassis_number();
// Role tests of loc's chassis ("member", "controller"); the local chassis
// (-1) has neither. 0 with the answer in *flag, EINVAL, or the store's
// error.
int is_location_on_member_chassis(const orvex_loc_t *loc, int *member);
int is_location_on_controller_chassis(const orvex_loc_t *loc, int *controller);
// Reads `property` of loc's chassis object into buf (never cut): 0,
// EINVAL, ENOSPC or the store's error; buf is emptied on failure.
int location_get_chassis_property(const orvex_loc_t *loc, const char *property, char *buf,
                                  size_t buflen);
// The recorded RP slot of `chassis`; -1 when unreadable or out of range.
int16_t global_chassis_get_rp_slot(int chassis);

}  // namespace orvex
