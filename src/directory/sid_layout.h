// Bit layout of a service identifier. The low 32 bits say where the
// service is wanted, the high 32 bits which entry of the services file
// answers it; bit 63 marks the built-in (reserved) services.
#pragma once

#include <stdint.h>

#include "orvex_svcs.h"

namespace orvex {

struct SidField {
    unsigned shift;
    unsigned width;
    constexpr uint64_t mask() const { return ((uint64_t{1} << width) - 1u) << shift; }
    constexpr uint32_t get(orvex_sid_t sid) const {
        return static_cast<uint32_t>((sid & mask()) >> shift);
    }
    constexpr orvex_sid_t put(uint64_t value) const { return (value << shift) & mask(); }
    // Largest value the field holds.
    constexpr int max() const { return static_cast<int>((uint64_t{1} << width) - 1u); }
};

constexpr SidField kSidIndex{0, 13};
constexpr SidField kSidIpct{13, 3};
constexpr SidField kSidBay{16, 6};
constexpr SidField kSidSlot{22, 6};
constexpr SidField kSidFru{28, 4};
constexpr SidField kSidOffset{32, 16};
constexpr SidField kSidPeerInst{48, 6};
constexpr SidField kSidPeerFlag{54, 1};
constexpr SidField kSidReserved{63, 1};

static_assert(kSidIndex.mask() == 0x1FFFu, "idx is bits 0-12");
static_assert(kSidFru.mask() == 0xF0000000u, "fru is bits 28-31");
static_assert(kSidOffset.mask() == 0xFFFF00000000u, "offset is bits 32-47");
static_assert(kSidPeerFlag.mask() == (uint64_t{1} << 54), "peer flag is bit 54");
static_assert(kSidReserved.mask() == ORVEX_SID_RESERVED_NRD, "reserved form is bit 63");

// Largest file offset an identifier can carry.
constexpr uint32_t kSidMaxOffset = 0xFFFFu;
constexpr int kPeerInstNone = -1;
constexpr int kPeerInstMax = 63;

constexpr bool sid_is_reserved(orvex_sid_t sid) { return kSidReserved.get(sid) != 0; }

// Fields of a non-reserved identifier, decoded once.
struct SidParts {
    orvex_fru_t fru;
    int slot;
    int bay;
    orvex_ipct_t ipct;
    int index;
    uint32_t offset;
    int peer_inst_id;
    bool has_peer;
};

constexpr SidParts sid_decode(orvex_sid_t sid) {
    return SidParts{kSidFru.get(sid),
                    static_cast<int>(kSidSlot.get(sid)),
                    static_cast<int>(kSidBay.get(sid)),
                    kSidIpct.get(sid),
                    static_cast<int>(kSidIndex.get(sid)),
                    kSidOffset.get(sid),
                    static_cast<int>(kSidPeerInst.get(sid)),
                    kSidPeerFlag.get(sid) != 0};
}

// Identifier of the entry at `offset` for the place in `loc`; slot and bay
// keep their low 6 bits. `peer_inst_id` is kPeerInstNone or 0..63.
constexpr orvex_sid_t sid_encode(const orvex_loc_t &loc, orvex_ipct_t ipct, uint32_t offset,
                                 int peer_inst_id) {
    orvex_sid_t sid = kSidFru.put(loc.fru) | kSidSlot.put(static_cast<uint16_t>(loc.slotnum)) |
                      kSidBay.put(static_cast<uint16_t>(loc.baynum)) | kSidIpct.put(ipct) |
                      kSidOffset.put(offset);
    if (peer_inst_id != kPeerInstNone)
        sid |= kSidPeerInst.put(static_cast<uint32_t>(peer_inst_id)) | kSidPeerFlag.put(1);
    return sid;
}

constexpr orvex_sid_t sid_reserved(unsigned index) {
    return kSidReserved.put(1) | kSidIndex.put(index);
}

static_assert(sid_encode(orvex_loc_t{ORVEX_FRU_FP, 2, 1, -1, 0}, ORVEX_IPCT_RIPC, 0x123,
                         kPeerInstNone) == 0x0000012310812000ULL,
              "layout of hub on FP 2/1 over RIPC at 0x123");
static_assert(sid_encode(orvex_loc_t{ORVEX_FRU_FP, 2, 1, -1, 0}, ORVEX_IPCT_RIPC, 0x123, 5) ==
                  0x0045012310812000ULL,
              "peer instance 5 sets bits 48-54");
static_assert(sid_reserved(1) == ORVEX_SID_RESERVED_ZEP_QUERY, "reserved form of index 1");
static_assert(sid_decode(ORVEX_SID_INVALID).fru == 15, "the invalid identifier names no FRU");

}  // namespace orvex
