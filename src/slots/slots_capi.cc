// The exported C functions of the slot numbering and bays.
#include "orvex_svcs.h"
#include "slots/bays.h"
#include "slots/slot_numbering.h"

extern "C" {

// ---- orvex_svcs/slots.h: per-chassis slot numbering ----
ORVEX_API int16_t orvex_slot_start(orvex_fru_t fru) { return orvex::slot_start(fru); }
ORVEX_API int16_t orvex_slot_end(orvex_fru_t fru) { return orvex::slot_end(fru); }
ORVEX_API int16_t orvex_slot_end_real(orvex_fru_t fru) { return orvex::slot_end_real(fru); }
ORVEX_API int16_t orvex_slot_relative_end(orvex_fru_t fru) { return orvex::slot_relative_end(fru); }
// The CC block starts at absolute slot 0, so for CC this returns the same number as
// orvex_slot_end_real.
ORVEX_API int16_t orvex_slot_relative_end_real(orvex_fru_t fru) {
    return orvex::slot_relative_end_real(fru);
}
ORVEX_API int16_t orvex_slot_relative_end_max(void) { return orvex::slot_relative_end_max(); }
// With a block that starts at 2 and holds two slots, rel 1 gives 3, while rel 2 gives -1 because 4
// is past the end.
ORVEX_API int16_t orvex_slot_absolute(orvex_fru_t fru, int rel) {
    return orvex::slot_absolute(fru, rel);
}
ORVEX_API orvex_fru_t orvex_fru_absolute(int abs) { return orvex::fru_absolute(abs); }
ORVEX_API int16_t orvex_slot_relative(int abs) { return orvex::slot_relative(abs); }
// A 1 does not promise an owner: for a reserved slot beyond its type's count, orvex_fru_absolute
// can still return ORVEX_FRU_NONE.
ORVEX_API int orvex_slot_valid(int abs) { return orvex::slot_valid(abs); }
// RP, FP and BP accept just 0 and 1, whatever the chassis's slot count.
ORVEX_API int orvex_fru_slot_valid(orvex_fru_t fru, int slot) {
    return orvex::fru_slot_valid(fru, slot);
}
ORVEX_API int orvex_fru_bay_valid(orvex_fru_t fru, int bay) {
    return orvex::fru_bay_valid(fru, bay);
}

// ---- orvex_svcs/slots.h: bays ----
ORVEX_API uint32_t orvex_chassis_fru_type_max_bays(orvex_fru_t fru) {
    return orvex::chassis_fru_type_max_bays(fru);
}
ORVEX_API uint32_t orvex_get_max_pads_per_slot(int slot) {
    return orvex::get_max_pads_per_slot(slot);
}
// Higher bits are ignored, so 65536 is tested as bay 0.
ORVEX_API int orvex_bay_valid(int bay) { return orvex::bay_valid(bay); }

}  // extern "C"
