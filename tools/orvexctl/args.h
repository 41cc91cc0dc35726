// Arguments as users type them, checked before anything reaches a library
// function whose contract asserts (FRU codes, slot ranges, chassis
// numbers). Every parser throws Failure with one clear line.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "orvex_svcs.h"

namespace orvexctl {

// The FRU types a location can have, in code order.
constexpr std::array<orvex_fru_t, 5> kFruTypes = {ORVEX_FRU_RP, ORVEX_FRU_FP, ORVEX_FRU_CC,
                                                  ORVEX_FRU_FC, ORVEX_FRU_BP};
// Port numbers; 0 names no port.
constexpr uint64_t kMinPortNumber = 1;
constexpr uint64_t kMaxPortNumber = UINT16_MAX;

// A location typed by the user, or the calling FRU ("local").
struct LocArg {
    bool local = false;
    orvex_loc_t loc{ORVEX_FRU_NONE, -1, -1, -1, 0};
};

// FRU type by any of the names "names fru" lists (rp, RP, route-processor,
// ORVEX_FRU_RP, FWX, IFX, FABRIC, ...), any case; ORVEX_FRU_NONE for none.
orvex_fru_t fru_by_name(const std::string &text);
// The same, refusing a text that names no FRU type.
orvex_fru_t parse_fru(const std::string &text);
// Transport by name, any case (ripc, RIPC).
orvex_ipct_t parse_transport(const std::string &text);
// Role: active or standby.
orvex_role_t parse_role(const std::string &text);
// A slot or bay number as the library reads one (decimal, 0x hex, 0 octal).
int parse_slot_number(const std::string &text, const char *what);
// Unsigned number with automatic base, from `min` to `max`.
uint64_t parse_unsigned(const std::string &text, const char *what, uint64_t max, uint64_t min = 0);
// A port number, 1 to 65535.
uint16_t parse_port(const std::string &text);
// Dotted IPv4 address, returned in host order.
uint32_t parse_ipv4(const std::string &text);

// Location forms:
//   local                      the calling FRU
//   [CHASSIS/]FRU/SLOT[/BAY]   rp/1, cc/3/0, 2/fp/0/0 (the store's object form)
//   [CHASSIS:]TEXT[:BAY]       R1, F0:0, FC2, B0, 3 (CC slot 3), 3:1 (CC 3 bay 1),
//                              2:R0 (the library's location text)
// Syntax errors are usage errors; a slot, bay or chassis this system does
// not have is "not found".
LocArg parse_location(const std::string &text);

// Same, refusing "local" for commands that need an explicit place.
orvex_loc_t parse_explicit_location(const std::string &text);

// The checks parse_location applies, for locations built by the tool.
void require_valid_location(const orvex_loc_t &loc);

}  // namespace orvexctl
