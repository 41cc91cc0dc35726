// Placement modes: a fixed endpoint, one per slot, one per bay, or an
// elastic range on the first two slots.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "directory/backends.h"
#include "directory/placement.h"
#include "common/trace.h"

namespace orvex {
namespace {

constexpr const char *kPlacePerBay = "per_bay";
constexpr const char *kPlaceElastic = "elastic";
// Bays are numbered 0..15 whatever the FRU type.
constexpr int kBayCount = 16;
constexpr int kMaxBay = kBayCount - 1;
// Elastic services run only on the first two slots of their type.
constexpr int kElasticSlots = 2;
constexpr uint32_t kMaxPort = UINT16_MAX;
constexpr int kDecimal = 10;
constexpr int kOctal = 8;

enum class Placement { kFixed, kPerBay, kElastic };

Placement placement_of(const ServiceEntry &e) {
    if (strcmp(e.loc, kPlacePerBay) == 0) return Placement::kPerBay;
    if (strcmp(e.loc, kPlaceElastic) == 0) return Placement::kElastic;
    return Placement::kFixed;
}

int local_endpoint(const ServiceEntry &e, const SidParts &p, orvex_svc_port_t *out) {
    const Placement place = placement_of(e);
    if (place == Placement::kPerBay && p.bay > kMaxBay) {
        SVC_ERROR("%s bay: %d > max: %d", e.key, p.bay, kBayCount);
        return EINVAL;
    }
    // Names are at most 35 + 8 characters: they always fit the field.
    char *name = out->portname;
    const size_t cap = sizeof out->portname;
    if (place == Placement::kFixed) {
        if (p.has_peer)
            snprintf(name, cap, "%s-p%d", e.port, p.peer_inst_id);
        else
            copy_text(name, cap, e.port);
    } else if (p.has_peer) {
        snprintf(name, cap, "%s-b%d-p%d", e.port, p.bay, p.peer_inst_id);
    } else {
        snprintf(name, cap, "%s-b%d", e.port, p.bay);
    }
    out->peer_inst_id_flag = p.has_peer ? 1u : 0u;
    copy_text(out->grp, sizeof out->grp, e.group);
    out->mode = mode_word_number(e.mode);
    SVC_DEBUG("Group %s mode %d", out->grp, out->mode);
    return 0;
}

// A port past 65535 would wrap onto another service's port: refused.
int set_port(const ServiceEntry &e, uint64_t port, orvex_svc_port_t *out) {
    if (port > kMaxPort) {
        SVC_ERROR("service lookup for %s gives port %llu beyond %u", e.key,
                  static_cast<unsigned long long>(port), kMaxPort);
        return EINVAL;
    }
    out->port = static_cast<uint16_t>(port);
    return 0;
}

int remote_port(const ServiceEntry &e, const SidParts &p, bool dynamic, orvex_svc_port_t *out) {
    const uint64_t base = port_word_number(e.port);
    switch (placement_of(e)) {
    case Placement::kPerBay:
        if (p.bay > kMaxBay || !slot_below_total(p.slot)) {
            SVC_ERROR("service lookup for %s invoked with invalid %d/%d", e.key, p.slot, p.bay);
            return EINVAL;
        }
        return set_port(e,
                        base + static_cast<uint64_t>(p.bay) +
                            static_cast<uint64_t>(p.slot) * orvex_chassis_fru_type_max_bays(p.fru),
                        out);
    case Placement::kElastic:
        if (p.slot >= kElasticSlots) {
            SVC_WARN("elastic service lookup for %s invoked with non-minimum slot %d", e.key,
                     p.slot);
            return EINVAL;
        }
        return set_port(e, base + static_cast<uint64_t>(p.bay), out);
    case Placement::kFixed:
        break;
    }
    // Under dynamic launch the reserved test range replaces the per-slot
    // numbering.
    if (dynamic) return set_port(e, base, out);
    if (!slot_below_total(p.slot)) {
        SVC_ERROR("service lookup for %s invoked with  invalid %d/%d", e.key, p.slot, p.bay);
        return EINVAL;
    }
    return set_port(e, base + static_cast<uint64_t>(p.slot), out);
}

}  // namespace

int entry_port(const ServiceEntry &e, const SidParts &p, orvex_ipct_t ipct, bool dynamic,
               orvex_svc_port_t *out) {
    switch (ipct) {
    case ORVEX_IPCT_LIPC:
    case ORVEX_IPCT_MQIPC:
        return local_endpoint(e, p, out);
    case ORVEX_IPCT_RIPC:
        return remote_port(e, p, dynamic, out);
    case ORVEX_IPCT_CIPC:
    case ORVEX_IPCT_WEBSOCKET:
        out->port = port_word_number(e.port);
        return 0;
    case ORVEX_IPCT_INVALID:
        SVC_ERROR("Invalid transport type %d for svc %s", static_cast<int>(ORVEX_IPCT_INVALID),
                  e.key);
        return EINVAL;
    case ORVEX_IPCT_ERIPC:
        SVC_ERROR("service lookup for ERIPC is invalid");
        return EINVAL;
    default:
        SVC_ERROR("service lookup for NATIVE is invalid");
        return EINVAL;
    }
}

// The slot reservations of the FRU types, in the order they are summed.
constexpr unsigned (*kSlotReservations[])() = {orvex_chassis_max_rps_pf, orvex_chassis_max_fps_pf,
                                               orvex_chassis_max_ccs_pf, orvex_chassis_max_fcs_pf,
                                               orvex_chassis_max_bps_pf};

unsigned chassis_slot_total() {
    unsigned total = 0;
    for (auto reservation : kSlotReservations) total += reservation();
    return total;
}

bool slot_below_total(int slot) {
    // The reservations are never negative: once the sum so far passes the
    // slot, the rest need not be read.
    unsigned total = 0;
    for (auto reservation : kSlotReservations) {
        total += reservation();
        if (static_cast<unsigned>(slot) < total) return true;
    }
    return false;
}

// Read 64 bits wide, so that a 32-bit long gives the same low 16 bits.
uint16_t port_word_number(const char *word) {
    return static_cast<uint16_t>(strtoull(word, nullptr, kDecimal));
}

int32_t mode_word_number(const char *word) {
    char *end = nullptr;
    const unsigned long mode = strtoul(word, &end, kOctal);
    return end == word || mode > INT32_MAX ? 0 : static_cast<int32_t>(mode);
}

void copy_text(char *dst, size_t cap, const char *src) {
    if (cap == 0) return;
    const size_t n = strnlen(src, cap - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

}  // namespace orvex
