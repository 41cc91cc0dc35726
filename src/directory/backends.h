// Slots of the service-directory backends and the pieces they share.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#include "directory/image.h"
#include "orvex_svcs.h"

namespace orvex {

// ---- Backend slots, declared by the types of the table's slots. ----
using InitSlot = std::remove_pointer_t<decltype(orvex_services_vft_t::init)>;
using GetSidSlot = std::remove_pointer_t<decltype(orvex_services_vft_t::get_sid)>;
using SidLookupSlot = std::remove_pointer_t<decltype(orvex_services_vft_t::sid_lookup)>;
using PortNameSlot = std::remove_pointer_t<decltype(orvex_services_vft_t::port_get_service_name)>;

// The current backends (default and dynamic-launch tables) and the legacy
// backend. A second init of either is refused with EALREADY (traced): the
// image readers hold is never replaced.
InitSlot current_services_init, legacy_services_init;
GetSidSlot current_get_sid, legacy_get_sid;
SidLookupSlot current_sid_lookup, legacy_sid_lookup;
PortNameSlot current_port_get_service_name, legacy_port_get_service_name;

// ---- Shared pieces. ----

// Longest service name, and the buffer of its entry key.
constexpr size_t kEntryKeyMax = kSvcWordMax;

// The backend table in use, or nullptr before start-up.
inline const orvex_services_vft_t *services_table() { return orvex_services_vft; }

// Whether a get_sid slot was given a location record it can read: the
// slots are exported through the tables, so they see the local sentinel
// (resolved only by orvex_get_sid_ext) as well as null.
inline bool sid_request_location(const orvex_loc_t *loc) {
    return loc != nullptr && loc != ORVEX_LOC_LOCAL;
}

// Records the outcome of a get_sid slot in the handle and the error slot.
orvex_sid_t sid_request_done(orvex_svcs_handle_t *handle, int *err, orvex_sid_t sid, int error);
// The success of a get_sid slot: the entry of `what` at `offset` answers.
orvex_sid_t sid_request_matched(orvex_svcs_handle_t *handle, int *err, const orvex_loc_t &loc,
                                orvex_ipct_t ipct, const char *what, int64_t offset,
                                int peer_inst_id);

// Checks common to every sid_lookup slot: a handle, an image, a FRU type
// and an offset within that type's bounds.
bool sid_lookup_acceptable(const orvex_svcs_handle_t *handle, const ImageBase *image,
                           orvex_fru_t fru, uint32_t offset);
// The refusal of an identifier whose offset holds no entry (`words` read):
// traced, EINVAL.
int refuse_unparsed_entry(const ImageBase &image, uint32_t offset, int words);
// First step of a sid_lookup slot past those checks: clears the handle's
// lookup fields (lookup_sid through lookup_peer), and answers the record at
// `offset`, or -1 after the refusal of an offset where no entry line a
// lookup by name can meet begins (kScanEof words).
int sid_lookup_begin(orvex_svcs_handle_t *handle, const ImageBase &image, uint32_t offset);

// Sum of the slot reservations of every FRU type, and whether `slot` is
// below it.
unsigned chassis_slot_total();
bool slot_below_total(int slot);
// Bounded copy into a fixed text field (always terminated).
void copy_text(char *dst, size_t cap, const char *src);
// Copy of a span of the text into a fixed text field.
void copy_span(char *dst, size_t cap, const SvcText &text, uint32_t pos, uint32_t len);

// Under dynamic launch, moves a numbered port into the host's reserved
// test range or reads it from the dynamic port file.
void dynamic_launch_port(const char *entry_key, orvex_svc_port_t *port);

// Copies an entry key found by a reverse lookup into name/len: 0, or
// EINVAL (traced) when it does not fit.
int reverse_lookup_answer(char *name, size_t len, const SvcText &text, uint32_t pos,
                          uint32_t key_len);

}  // namespace orvex
