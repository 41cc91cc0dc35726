// Text and JSON forms of the library's values as the tool shows them.
#pragma once

#include <cstdint>
#include <string>

#include "orvex_svcs.h"
#include "output.h"

namespace orvexctl {

// The library's location text (R0, F1:0, 2:FC1); "-" when it has none.
std::string location_text(const orvex_loc_t &loc);
// {"location", "fru", "slot", "bay", "chassis", "node"}; -1 means not given.
Json location_json(const orvex_loc_t &loc);
// The same as labelled fields, for detail views.
Fields location_fields(const orvex_loc_t &loc);

// FRU short name (rp) and upper-case name (RP) for messages.
std::string fru_short_name(orvex_fru_t fru);
std::string fru_upper_name(orvex_fru_t fru);

// Dotted form of an address in network order (as most address functions
// answer) or in host order.
std::string net_addr_text(uint32_t net_order);
std::string host_addr_text(uint32_t host_order);

// 0x%016llx, the form the library traces identifiers in.
std::string sid_text(orvex_sid_t sid);

}  // namespace orvexctl
