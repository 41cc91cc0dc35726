// The two built-in services: answered from this table, never from the
// services file. A row's index is the one its identifier carries.
#include <string.h>

#include "directory/reserved_services.h"

namespace orvex {
namespace {

constexpr ReservedService reserved_services[] = {
    // name             port record {portname, port, grp, mode, peer flag}   owner
    {"resv-nrd", {"resvport_nrd", 0, "", 0, 0}, OPROC_NRD},
    {"resv-zep-query", {"resvport_zepquery", 0, "", 0, 0}, OPROC_ZEPD_RP},
};

constexpr size_t kReservedCount = sizeof reserved_services / sizeof reserved_services[0];
static_assert(kReservedCount == 2, "identifiers of the reserved form use indexes 0 and 1");

constexpr char kReservedPrefix[] = "resv-";

}  // namespace

int reserved_service_index(const char *name) {
    // Every reserved name starts alike: most names are told apart at their
    // first byte, with no call (a name shorter than the prefix differs at
    // its NUL at the latest).
    for (size_t i = 0; i + 1 < sizeof kReservedPrefix; ++i)
        if (name[i] != kReservedPrefix[i]) return -1;
    for (size_t i = 0; i < kReservedCount; ++i)
        if (strcmp(name, reserved_services[i].name) == 0) return static_cast<int>(i);
    return -1;
}

const ReservedService *reserved_service_at(unsigned index) {
    return index < kReservedCount ? &reserved_services[index] : nullptr;
}

}  // namespace orvex
