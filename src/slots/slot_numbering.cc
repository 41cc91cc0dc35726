// Relative and absolute slot numbers of one chassis. The absolute space
// holds one block per FRU type, in the order CC, RP, FP, BP; a block starts
// after the reservations of the blocks before it and is as long as this
// chassis's count of that type. FC has no block.
#include "slots/slot_numbering.h"

#include <stdint.h>

#include <algorithm>
#include <array>

#include "common/chassis_limits.h"
#include "common/limits.h"
#include "common/location_record.h"
#include "common/pexa_keys.h"

namespace orvex {
namespace {

enum class SlotRule { kNone, kPair, kCcRange, kFcRange };
enum class BayRule { kNone, kPair, kSingle, kCcBays };

// Per FRU type: the key of its per-chassis slot count (CC counts from slot
// 0, so its lowest slot number is added) and its validity rules.
struct FruGeometry {
    orvex_fru_t fru;
    const char *count_key;
    const char *count_offset_key;
    SlotRule slots;
    BayRule bays;
};

constexpr std::array<FruGeometry, ORVEX_FRU_COUNT> kGeometry = {{
    {ORVEX_FRU_RP, key::kNumSlotsRp, nullptr, SlotRule::kPair, BayRule::kPair},
    {ORVEX_FRU_FP, key::kNumSlotsFp, nullptr, SlotRule::kPair, BayRule::kSingle},
    {ORVEX_FRU_CC, key::kNumSlotsCc, key::kMinSlotCc, SlotRule::kCcRange, BayRule::kCcBays},
    {ORVEX_FRU_NONE, nullptr, nullptr, SlotRule::kNone, BayRule::kNone},
    {ORVEX_FRU_FC, key::kNumSlotsFc, nullptr, SlotRule::kFcRange, BayRule::kPair},
    {ORVEX_FRU_BP, key::kNumSlotsBp, nullptr, SlotRule::kPair, BayRule::kSingle},
}};

constexpr bool geometry_indexed_by_code() {
    for (size_t i = 0; i < kGeometry.size(); ++i)
        if (kGeometry[i].fru != i) return false;
    return true;
}
static_assert(geometry_indexed_by_code(), "kGeometry row i describes FRU code i");

// RP, FP and BP pairs; FC and RP carry two bays, FP and BP one.
constexpr int kPairSlots = 2;
constexpr int kPairBays = 2;
constexpr int kSingleBays = 1;

const FruGeometry *geometry(orvex_fru_t fru) {
    return fru < kGeometry.size() ? &kGeometry[fru] : nullptr;
}

int16_t to_slot(long value) { return static_cast<int16_t>(value); }

// Slots of the type that this chassis has.
int chassis_count(orvex_fru_t fru) {
    const FruGeometry *g = geometry(fru);
    if (!g || !g->count_key) return 0;
    int n = static_cast<int>(attr::u8(g->count_key));
    if (g->count_offset_key) n += static_cast<int>(attr::u8(g->count_offset_key));
    return n;
}

int cc_block_size() { return static_cast<int>(chassis_max_ccs_pf()); }
int rp_block_size() { return static_cast<int>(chassis_max_rps_pf()); }
int fp_block_size() { return static_cast<int>(chassis_max_fps_pf()); }

// Without a BP FRU the BP block is pulled back onto the last FP number.
int bp_block_start() {
    int adjust = attr::flag(key::kBpFru) ? 0 : 1;
    return cc_block_size() + rp_block_size() + fp_block_size() - adjust;
}

int block_start(orvex_fru_t fru) {
    switch (fru) {
        case ORVEX_FRU_CC: return 0;
        case ORVEX_FRU_RP: return cc_block_size();
        case ORVEX_FRU_FP: return cc_block_size() + rp_block_size();
        case ORVEX_FRU_BP: return bp_block_start();
        default: return kNoSlot;
    }
}

// Slots a type's block numbers: its count, but no more than the block
// reserves, so that no slot is numbered like the first slots of the next
// block.
int block_length(orvex_fru_t fru) {
    const int count = chassis_count(fru);
    switch (fru) {
        case ORVEX_FRU_CC: return std::min(count, cc_block_size());
        case ORVEX_FRU_RP: return std::min(count, rp_block_size());
        case ORVEX_FRU_FP: return std::min(count, fp_block_size());
        default: return count;
    }
}

bool in_block(int abs, int start, int count) { return abs >= start && abs <= start + count - 1; }

bool slot_follows_rule(SlotRule rule, int slot) {
    switch (rule) {
        case SlotRule::kPair: return slot < kPairSlots;
        case SlotRule::kCcRange:
            return slot >= static_cast<int>(attr::u8(key::kMinSlotCc)) &&
                   slot <= static_cast<int>(attr::u8(key::kMaxSlotCc));
        case SlotRule::kFcRange: {
            int first = static_cast<int>(attr::u8(key::kMinSlotFc));
            return slot >= first && slot < first + static_cast<int>(attr::u8(key::kNumSlotsFc));
        }
        case SlotRule::kNone: break;
    }
    return false;
}

bool bay_follows_rule(BayRule rule, int bay) {
    switch (rule) {
        case BayRule::kPair: return bay < kPairBays;
        case BayRule::kSingle: return bay < kSingleBays;
        case BayRule::kCcBays: return bay < static_cast<int16_t>(get_chassis_max_pads_per_cc());
        case BayRule::kNone: break;
    }
    return false;
}

}  // namespace

int16_t slot_start(orvex_fru_t fru) { return to_slot(block_start(fru)); }

int16_t slot_end(orvex_fru_t fru) {
    if (!fru_valid(fru)) return kNoSlot;
    return to_slot(block_start(fru) + block_length(fru) - 1);
}

int16_t slot_end_real(orvex_fru_t fru) {
    if (fru != ORVEX_FRU_CC) return slot_end(fru);
    using attr::u32;
    return static_cast<int16_t>(u32(key::kMinSlotCc) + u32(key::kNumSlotsCcLogical) - 1u);
}

int16_t slot_relative_end(orvex_fru_t fru) {
    if (!fru_valid(fru)) return kNoSlot;
    return to_slot(chassis_count(fru) - 1);
}

int16_t slot_relative_end_real(orvex_fru_t fru) {
    return fru == ORVEX_FRU_CC ? slot_end_real(fru) : slot_relative_end(fru);
}

int16_t slot_relative_end_max() {
    constexpr orvex_fru_t kTypes[] = {ORVEX_FRU_RP, ORVEX_FRU_FP, ORVEX_FRU_CC, ORVEX_FRU_BP};
    int16_t best = kNoSlot;
    for (orvex_fru_t fru : kTypes) best = std::max(best, slot_relative_end(fru));
    return best;
}

// The sum is compared before it is cut to 16 bits, so a relative number
// beyond the 16-bit range cannot wrap back into the block.
int16_t slot_absolute(orvex_fru_t fru, int rel) {
    int16_t start = slot_start(fru);
    if (start < 0 || rel < 0) return kNoSlot;
    long long abs = static_cast<long long>(start) + rel;
    if (abs > slot_end(fru)) return kNoSlot;
    return to_slot(static_cast<long>(abs));
}

// Blocks are tested in order CC, RP, FP, BP: where the BP block overlaps
// the last FP number (no BP FRU), FP wins.
orvex_fru_t fru_absolute(int abs) {
    if (abs < 0) return ORVEX_FRU_NONE;
    if (in_block(abs, 0, block_length(ORVEX_FRU_CC))) return ORVEX_FRU_CC;
    int rp_start = cc_block_size();
    if (in_block(abs, rp_start, block_length(ORVEX_FRU_RP))) return ORVEX_FRU_RP;
    int fp_start = rp_start + rp_block_size();
    if (in_block(abs, fp_start, block_length(ORVEX_FRU_FP))) return ORVEX_FRU_FP;
    int bp_start = bp_block_start();
    if (abs < bp_start) return ORVEX_FRU_NONE;
    return abs <= to_slot(bp_start + chassis_count(ORVEX_FRU_BP) - 1) ? ORVEX_FRU_BP
                                                                      : ORVEX_FRU_NONE;
}

int16_t slot_relative(int abs) {
    orvex_fru_t fru = fru_absolute(abs);
    if (!fru_valid(fru)) return kNoSlot;
    int16_t start = slot_start(fru);
    if (start < 0 || abs < start) return kNoSlot;
    return to_slot(abs - start);
}

// The FC reservation counts although FC has no block.
int slot_valid(int abs) {
    unsigned total = chassis_max_rps_pf() + chassis_max_fps_pf() + chassis_max_ccs_pf() +
                     chassis_max_fcs_pf() + chassis_max_bps_pf();
    return abs >= 0 && static_cast<unsigned>(abs) < total ? 1 : 0;
}

int fru_slot_valid(orvex_fru_t fru, int slot) {
    const FruGeometry *g = geometry(fru);
    if (slot < 0 || !g) return 0;
    return slot_follows_rule(g->slots, slot) ? 1 : 0;
}

int fru_bay_valid(orvex_fru_t fru, int bay) {
    const FruGeometry *g = geometry(fru);
    if (bay < 0 || !g) return 0;
    return bay_follows_rule(g->bays, bay) ? 1 : 0;
}

}  // namespace orvex
