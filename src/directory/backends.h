// Slots of the service-directory backends and the inline pieces they share.
#pragma once

#include <stddef.h>

#include <type_traits>

#include "directory/text_scan.h"
#include "orvex_svcs.h"

namespace orvex {

// ---- Backend slots, declared by the types of the table's slots. ----
using InitSlot = std::remove_pointer_t<decltype(orvex_services_vft_t::init)>;
using GetSidSlot = std::remove_pointer_t<decltype(orvex_services_vft_t::get_sid)>;
using SidLookupSlot = std::remove_pointer_t<decltype(orvex_services_vft_t::sid_lookup)>;
using PortNameSlot = std::remove_pointer_t<decltype(orvex_services_vft_t::port_get_service_name)>;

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

}  // namespace orvex
