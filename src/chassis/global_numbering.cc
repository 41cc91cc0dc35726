// Global slot numbering across chassis: one block per FRU type, each as
// large as the chassis count times the type's per-chassis reservation.
// Every figure is read from the attribute store at each call, once per
// call into one layout that is checked before any number is formed.
#include "chassis/global_numbering.h"

#include <stdint.h>

#include "common/chassis_limits.h"
#include "common/limits.h"
#include "common/location_record.h"
#include "common/pexa_keys.h"
#include "common/trace.h"
#include "location/platform_features.h"
#include "slots/slot_numbering.h"

namespace orvex {
namespace {

// Global numbers are signed 16-bit: no slot may be numbered above this.
constexpr int32_t kGlobalNumberMax = INT16_MAX;

struct BlockPlan {
    orvex_fru_t fru;
    unsigned int (*reservation)();  // slots reserved per chassis
};

// Block order of the global space; FC comes second here, unlike the
// per-chassis numbering.
constexpr BlockPlan kGlobalBlocks[] = {
    {ORVEX_FRU_CC, chassis_max_ccs_pf}, {ORVEX_FRU_FC, chassis_max_fcs_pf},
    {ORVEX_FRU_RP, chassis_max_rps_pf}, {ORVEX_FRU_FP, chassis_max_fps_pf},
    {ORVEX_FRU_BP, chassis_max_bps_pf},
};
static_assert(sizeof(kGlobalBlocks) / sizeof(kGlobalBlocks[0]) == ORVEX_FRU_COUNT - 1,
              "every FRU type but none has a block");

// Start of a type's block and the slots of the type one chassis really
// has (the stride between chassis). All figures are 32-bit: the 16-bit
// cut happens only once a number is known to fit.
struct Block {
    int32_t start = kNoSlot;
    int32_t count = 0;
};

struct Layout {
    int32_t chassis_count = 0;
    int32_t size = 0;  // one past the last number
    Block blocks[ORVEX_FRU_COUNT];

    const Block &of(orvex_fru_t fru) const { return blocks[fru]; }
    int32_t end(orvex_fru_t fru) const { return of(fru).start + chassis_count * of(fru).count - 1; }
};

// A block whose type has more slots than it reserves runs into the next
// block: its last chassis would be numbered like another type's slots.
bool block_fits(orvex_fru_t fru, int32_t count, int32_t reserved) {
    if (count <= reserved) return true;
    SVC_ERROR("Global numbering refused: FRU %u has %d slots per chassis but reserves %d",
              static_cast<unsigned>(fru), count, reserved);
    return false;
}

// A space beyond 16 bits would cut the block starts and let them overlap;
// its size, which orvex_max_abs_slot_number answers, must be a 16-bit
// number too.
bool space_fits(int32_t chassis_count, int32_t reserved) {
    if (chassis_count * reserved <= kGlobalNumberMax) return true;
    SVC_ERROR("Global numbering refused: %d chassis of %d reserved slots exceed 16 bits",
              chassis_count, reserved);
    return false;
}

// The layout of the global space; false after an error trace when its
// blocks would overlap or it would not fit 16 bits, so that no number is
// answered that belongs to another unit.
bool read_layout(Layout *layout) {
    layout->chassis_count = static_cast<int32_t>(max_chassis_count_per_pf());
    int32_t reserved_before = 0;
    bool sound = true;
    for (const BlockPlan &plan : kGlobalBlocks) {
        const int32_t reserved = static_cast<int32_t>(plan.reservation());
        Block &block = layout->blocks[plan.fru];
        block.start = layout->chassis_count * reserved_before;
        block.count = static_cast<int32_t>(slot_relative_end(plan.fru)) + 1;
        sound = block_fits(plan.fru, block.count, reserved) && sound;
        reserved_before += reserved;
    }
    layout->size = layout->chassis_count * reserved_before;
    return space_fits(layout->chassis_count, reserved_before) && sound;
}

// Chassis index of a location: its chassis number from 1 on, else 0.
int32_t chassis_index(int16_t chassis) { return chassis >= 1 ? chassis : 0; }

bool in_range(int g, int32_t first, int32_t last) { return first <= g && g <= last; }

// FRU type whose range holds `g`, tested in the order CC, RP, FP, FC, BP.
orvex_fru_t fru_of_number(const Layout &layout, int g) {
    if (g >= 0 && g <= layout.end(ORVEX_FRU_CC)) return ORVEX_FRU_CC;
    constexpr orvex_fru_t kTestedNext[] = {ORVEX_FRU_RP, ORVEX_FRU_FP, ORVEX_FRU_FC, ORVEX_FRU_BP};
    for (orvex_fru_t fru : kTestedNext) {
        if (in_range(g, layout.of(fru).start, layout.end(fru))) return fru;
    }
    return ORVEX_FRU_NONE;
}

int16_t cut16(int32_t value) { return static_cast<int16_t>(value); }

}  // namespace

int16_t global_slot_start(orvex_fru_t fru) {
    Layout layout;
    if (!fru_valid(fru) || !read_layout(&layout)) return kNoSlot;
    return cut16(layout.of(fru).start);
}

int16_t global_slot_end(orvex_fru_t fru) {
    Layout layout;
    if (!fru_valid(fru) || !read_layout(&layout)) return kNoSlot;
    return cut16(layout.end(fru));
}

int16_t max_abs_slot_number() {
    Layout layout;
    return read_layout(&layout) ? cut16(layout.size) : 0;
}

int16_t global_location_to_absolute(const orvex_loc_t *loc) {
    PLATFORM_ASSERT(loc != nullptr && loc != ORVEX_LOC_LOCAL);
    int16_t chassis = loc->chassisnum;
    if (chassis <= 0) {
        // Without a chassis number a multi-chassis location is ambiguous,
        // except on the BP, which serves its own chassis only.
        if (platform_supports_multi_chassis() && !is_local_fru_bp()) return kNoSlot;
        chassis = 0;
    }
    Layout layout;
    if (!fru_valid(loc->fru) || loc->slotnum < 0 || !read_layout(&layout)) return kNoSlot;
    const Block &block = layout.of(loc->fru);
    // A slot beyond the type's count per chassis would be numbered like a
    // slot of the next chassis.
    if (loc->slotnum >= block.count) return kNoSlot;
    // Compared before it is cut: a large slot or chassis number would
    // otherwise wrap to a negative number or into another type's block.
    const int32_t g = block.start + loc->slotnum + block.count * chassis_index(chassis);
    const int32_t bound = layout.end(loc->fru) + block.count;
    return g > bound || g > kGlobalNumberMax ? kNoSlot : cut16(g);
}

orvex_fru_t global_absolute_to_fru_type(int g) {
    Layout layout;
    if (!read_layout(&layout)) return ORVEX_FRU_NONE;
    return fru_of_number(layout, g);
}

void global_absolute_to_location(int g, orvex_loc_t *loc) {
    if (loc == ORVEX_LOC_LOCAL) return;
    if (loc != nullptr) *loc = orvex_loc_t{ORVEX_FRU_NONE, kNoSlot, kNoBay, kLocalChassis, 0};
    Layout layout;
    if (!read_layout(&layout)) return;
    const orvex_fru_t fru = fru_of_number(layout, g);
    if (!fru_valid(fru)) return;
    const Block &block = layout.of(fru);
    // A type found above has slots, so the division below is defined.
    if (block.start > g || block.count <= 0 || loc == nullptr) return;
    const int32_t offset = g - block.start;
    const int32_t chassis = offset / block.count;
    loc->fru = fru;
    loc->slotnum = cut16(offset % block.count);
    loc->baynum = kNoBay;
    loc->nodenum = 0;
    loc->chassisnum = chassis >= 1 ? cut16(chassis) : kLocalChassis;
}

void get_virtual_slot_range(int16_t chassis, orvex_fru_t fru, uint16_t *first, uint16_t *last) {
    const int16_t lowest =
        fru == ORVEX_FRU_CC ? static_cast<int16_t>(attr::u8(key::kMinSlotCc)) : 0;
    orvex_loc_t loc{fru, lowest, 0, chassis, 0};
    if (first != nullptr) *first = static_cast<uint16_t>(global_location_to_absolute(&loc));
    loc.slotnum = slot_relative_end(fru);
    if (last != nullptr) *last = static_cast<uint16_t>(global_location_to_absolute(&loc));
}

int is_vslot_in_range(int16_t chassis, orvex_fru_t fru, int vslot) {
    uint16_t first = 0;
    uint16_t last = 0;
    get_virtual_slot_range(chassis, fru, &first, &last);
    const int16_t low = static_cast<int16_t>(first);
    const int16_t high = static_cast<int16_t>(last);
    // A range whose ends do not exist holds nothing, not even -1.
    if (low < 0 || high < 0) return 0;
    return in_range(vslot, low, high) ? 1 : 0;
}

int global_loc_valid(const orvex_loc_t *loc) {
    if (loc == nullptr || loc == ORVEX_LOC_LOCAL) return 0;
    if (!chassis_number_valid(loc->chassisnum)) return 0;
    if (!fru_valid(loc->fru)) return 0;
    if (!fru_slot_valid(loc->fru, loc->slotnum)) return 0;
    return loc->baynum >= 0 && fru_bay_valid(loc->fru, loc->baynum) ? 1 : 0;
}

int is_4_tuple_scheme_enabled() {
    if (is_local_fru_bp()) return 0;
    return attr::flag(key::kFourTupleBackend) ? 1 : 0;
}

int is_4_tuple_interface_name_scheme_enabled() {
    if (is_local_fru_bp()) return 0;
    return attr::flag(key::kFourTupleInterfaceName) ? 1 : 0;
}

}  // namespace orvex
