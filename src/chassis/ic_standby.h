// In-chassis standby (quad-supervisor PMX mode).
#pragma once

namespace orvex {

// 1 when the chassis store records `slot` as the in-chassis standby of
// `chassis`.
int is_slot_ics(unsigned int chassis, unsigned int slot);
// 1 when the local chassis store records `slot` (PMX mode only).
int is_slot_ics_local(int slot);
// 1, with the state word copied to `state` (ORVEX_ICS_STATE_LEN bytes),
// when the slot is the chassis's in-chassis standby in a known state.
int is_ics_online(unsigned int chassis, unsigned int slot, char *state);
// Records a skipped self test for `slot` in the CC store (PMX mode, an
// existing object only).
void set_ics_post_skipped(int slot);

}  // namespace orvex
