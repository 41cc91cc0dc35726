// The exported C functions of the global slot numbering.
#include "chassis/global_numbering.h"
#include "orvex_svcs.h"

extern "C" {

// ---- orvex_svcs/multichassis.h: global slot numbering ----
ORVEX_API int16_t orvex_global_slot_start(orvex_fru_t fru) { return orvex::global_slot_start(fru); }
// The end counts the slots that really exist, while the next block starts after the reserved ones.
// With 2 chassis and CC first, reserving 2 slots but having 1, CC ends at 1 and the next block
// starts at 4; 2 and 3 belong to no type.
ORVEX_API int16_t orvex_global_slot_end(orvex_fru_t fru) { return orvex::global_slot_end(fru); }
ORVEX_API int16_t orvex_max_abs_slot_number(void) { return orvex::max_abs_slot_number(); }
ORVEX_API int16_t orvex_global_location_to_absolute(const orvex_loc_t *loc) {
    return orvex::global_location_to_absolute(loc);
}
ORVEX_API orvex_fru_t orvex_global_absolute_to_fru_type(int g) {
    return orvex::global_absolute_to_fru_type(g);
}
// The record is emptied before the lookup, so an unmatched number leaves no old values behind. A
// number from the first stretch of a block comes back with chassis -1, not 0.
ORVEX_API void orvex_global_absolute_to_location(int g, orvex_loc_t *loc) {
    orvex::global_absolute_to_location(g, loc);
}
ORVEX_API void orvex_get_virtual_slot_range(int16_t chassis, orvex_fru_t fru, uint16_t *first,
                                            uint16_t *last) {
    orvex::get_virtual_slot_range(chassis, fru, first, last);
}
ORVEX_API int orvex_is_vslot_in_range(int16_t chassis, orvex_fru_t fru, int vslot) {
    return orvex::is_vslot_in_range(chassis, fru, vslot);
}
ORVEX_API int orvex_global_loc_valid(const orvex_loc_t *loc) {
    return orvex::global_loc_valid(loc);
}
ORVEX_API int orvex_is_4_tuple_scheme_enabled(void) { return orvex::is_4_tuple_scheme_enabled(); }
ORVEX_API int orvex_is_4_tuple_interface_name_scheme_enabled(void) {
    return orvex::is_4_tuple_interface_name_scheme_enabled();
}

}  // extern "C"
