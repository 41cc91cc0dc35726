#include "system_units.h"

namespace orvexctl {
namespace {

constexpr int kChassisNumbers = 256;
constexpr int16_t kEobcRpSlots = 2;  // dual EOBC subnets follow RP slot 0 or 1

}  // namespace

std::vector<int> valid_chassis_numbers() {
    std::vector<int> out;
    for (int c = 0; c < kChassisNumbers; ++c)
        if (orvex_chassis_number_valid(c)) out.push_back(c);
    return out;
}

std::vector<int> relative_slots(orvex_fru_t fru) {
    std::vector<int> out;
    const int16_t end = orvex_slot_relative_end_real(fru);
    for (int s = 0; s <= end; ++s)
        if (orvex_fru_slot_valid(fru, s)) out.push_back(s);
    return out;
}

// The RP whose subnet they follow is the caller itself on an RP and the
// active RP on any other FRU (a carrier card in slot 5 is fine).
bool eobc_forms_safe() {
    if (!orvex_platform_is_eobc_dual_subnets()) return true;
    orvex_loc_t rp{};
    if (orvex_resolve_local(nullptr, &rp) != 0) return false;
    if (rp.fru != ORVEX_FRU_RP && orvex_resolve_active(nullptr, ORVEX_FRU_RP, &rp) != 0)
        return false;
    return rp.slotnum >= 0 && rp.slotnum < kEobcRpSlots;
}

}  // namespace orvexctl
