// Global slot numbering across chassis: one block per FRU type, each as
// large as the chassis count times the type's per-chassis reservation.
// Every figure is read from the attribute store at each call.
#include <stdint.h>

#include "common/trace.h"
#include "common/pexa_keys.h"

namespace orvex {
namespace {

constexpr int16_t kNoSlot = -1;
constexpr const char *kFourTupleBackendKey = "PEXAKEY_CHASSIS_ATTRS_FOUR_TUPLE_BACKEND";
constexpr const char *kFourTupleIfNameKey = "PEXAKEY_CHASSIS_ATTRS_FOUR_TUPLE_INTERFACE_NAME";

struct GlobalBlock {
    orvex_fru_t fru;
    unsigned int (*reservation)(); // slots reserved per chassis
};

// Block order of the global space; FC comes second here, unlike the
// per-chassis numbering.
constexpr GlobalBlock kGlobalBlocks[] = {
    {ORVEX_FRU_CC, orvex_chassis_max_ccs_pf},
    {ORVEX_FRU_FC, orvex_chassis_max_fcs_pf},
    {ORVEX_FRU_RP, orvex_chassis_max_rps_pf},
    {ORVEX_FRU_FP, orvex_chassis_max_fps_pf},
    {ORVEX_FRU_BP, orvex_chassis_max_bps_pf},
};
static_assert(sizeof(kGlobalBlocks) / sizeof(kGlobalBlocks[0]) == ORVEX_FRU_COUNT - 1,
              "every FRU type but none has a block");

int16_t cut16(int32_t value) { return static_cast<int16_t>(value); }

int32_t chassis_count() { return static_cast<int32_t>(orvex_max_chassis_count_per_pf()); }

// Slots of `fru` this chassis really has (the stride between chassis);
// 0 for an invalid type.
int32_t per_chassis_count(orvex_fru_t fru) {
    return static_cast<int32_t>(orvex_slot_relative_end(fru)) + 1;
}

// Reserved slots per chassis of every block before `fru` (or of all
// blocks when `fru` has none).
int32_t reservations_before(orvex_fru_t fru) {
    int32_t sum = 0;
    for (const GlobalBlock &block : kGlobalBlocks) {
        if (block.fru == fru) break;
        sum += static_cast<int32_t>(block.reservation());
    }
    return sum;
}

// Chassis index of a location: its chassis number from 1 on, else 0.
int32_t chassis_index(int16_t chassis) { return chassis >= 1 ? chassis : 0; }

bool in_range(int g, int16_t first, int16_t last) { return first <= g && g <= last; }

}  // namespace
}  // namespace orvex

using namespace orvex;

extern "C" {

ORVEX_API int16_t orvex_global_slot_start(orvex_fru_t fru) {
    if (!orvex_fru_valid(fru)) return kNoSlot;
    return cut16(chassis_count() * reservations_before(fru));
}

ORVEX_API int16_t orvex_global_slot_end(orvex_fru_t fru) {
    if (!orvex_fru_valid(fru)) return kNoSlot;
    return cut16(orvex_global_slot_start(fru) + chassis_count() * per_chassis_count(fru) - 1);
}

ORVEX_API int16_t orvex_max_abs_slot_number(void) {
    return cut16(chassis_count() * reservations_before(ORVEX_FRU_NONE));
}

ORVEX_API int16_t orvex_global_location_to_absolute(const orvex_loc_t *loc) {
    PLATFORM_ASSERT(loc != nullptr && loc != ORVEX_LOC_LOCAL);
    int16_t chassis = loc->chassisnum;
    if (chassis <= 0) {
        // Without a chassis number a multi-chassis location is ambiguous,
        // except on the BP, which serves its own chassis only.
        if (orvex_platform_supports_multi_chassis() && !orvex_is_local_fru_bp()) return kNoSlot;
        chassis = 0;
    }
    const int16_t start = orvex_global_slot_start(loc->fru);
    if (start < 0 || loc->slotnum < 0) return kNoSlot;
    // Compared before it is cut: a large slot or chassis number would
    // otherwise wrap to a negative number or into another type's block.
    const int32_t g = start + loc->slotnum + per_chassis_count(loc->fru) * chassis_index(chassis);
    const int32_t bound = static_cast<int32_t>(orvex_global_slot_end(loc->fru)) +
                          orvex_slot_relative_end(loc->fru) + 1;
    return g > bound ? kNoSlot : cut16(g);
}

ORVEX_API orvex_fru_t orvex_global_absolute_to_fru_type(int g) {
    if (g >= 0 && g <= orvex_global_slot_end(ORVEX_FRU_CC)) return ORVEX_FRU_CC;
    constexpr orvex_fru_t kTestedNext[] = {ORVEX_FRU_RP, ORVEX_FRU_FP, ORVEX_FRU_FC};
    for (orvex_fru_t fru : kTestedNext) {
        if (in_range(g, orvex_global_slot_start(fru), orvex_global_slot_end(fru))) return fru;
    }
    if (g < orvex_global_slot_start(ORVEX_FRU_BP)) return ORVEX_FRU_NONE;
    return g <= orvex_global_slot_end(ORVEX_FRU_BP) ? ORVEX_FRU_BP : ORVEX_FRU_NONE;
}

ORVEX_API void orvex_global_absolute_to_location(int g, orvex_loc_t *loc) {
    if (loc == ORVEX_LOC_LOCAL) return;
    if (loc != nullptr) *loc = orvex_loc_t{ORVEX_FRU_NONE, kNoSlot, kNoSlot, kNoSlot, 0};
    const orvex_fru_t fru = orvex_global_absolute_to_fru_type(g);
    if (!orvex_fru_valid(fru)) return;
    const int16_t start = orvex_global_slot_start(fru);
    if (start < 0 || start > g) return;
    // A type found above has slots; the guard covers a store changed
    // between the reads.
    const int32_t count = per_chassis_count(fru);
    if (count <= 0) return;
    const int16_t offset = cut16(g - start);
    const int16_t chassis = cut16(offset / count);
    if (loc == nullptr) return;
    loc->fru = fru;
    loc->slotnum = cut16(offset % count);
    loc->baynum = kNoSlot;
    loc->nodenum = 0;
    loc->chassisnum = chassis >= 1 ? chassis : kNoSlot;
}

ORVEX_API void orvex_get_virtual_slot_range(int16_t chassis, orvex_fru_t fru, uint16_t *first,
                                            uint16_t *last) {
    const int16_t lowest =
        fru == ORVEX_FRU_CC ? static_cast<int16_t>(attr::u8(key::kMinSlotCc)) : 0;
    orvex_loc_t loc{fru, lowest, 0, chassis, 0};
    if (first != nullptr) *first = static_cast<uint16_t>(orvex_global_location_to_absolute(&loc));
    loc.slotnum = orvex_slot_relative_end(fru);
    if (last != nullptr) *last = static_cast<uint16_t>(orvex_global_location_to_absolute(&loc));
}

ORVEX_API int orvex_is_vslot_in_range(int16_t chassis, orvex_fru_t fru, int vslot) {
    uint16_t first = 0;
    uint16_t last = 0;
    orvex_get_virtual_slot_range(chassis, fru, &first, &last);
    const int16_t low = static_cast<int16_t>(first);
    const int16_t high = static_cast<int16_t>(last);
    // A range whose ends do not exist holds nothing, not even -1.
    if (low < 0 || high < 0) return 0;
    return in_range(vslot, low, high) ? 1 : 0;
}

ORVEX_API int orvex_global_loc_valid(const orvex_loc_t *loc) {
    if (loc == nullptr || loc == ORVEX_LOC_LOCAL) return 0;
    if (!orvex_chassis_number_valid(loc->chassisnum)) return 0;
    if (!orvex_fru_valid(loc->fru)) return 0;
    if (!orvex_fru_slot_valid(loc->fru, loc->slotnum)) return 0;
    return loc->baynum >= 0 && orvex_fru_bay_valid(loc->fru, loc->baynum) ? 1 : 0;
}

ORVEX_API int orvex_is_4_tuple_scheme_enabled(void) {
    if (orvex_is_local_fru_bp()) return 0;
    return attr::flag(kFourTupleBackendKey) ? 1 : 0;
}

ORVEX_API int orvex_is_4_tuple_interface_name_scheme_enabled(void) {
    if (orvex_is_local_fru_bp()) return 0;
    return attr::flag(kFourTupleIfNameKey) ? 1 : 0;
}

}  // extern "C"
