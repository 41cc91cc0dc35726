// The exported C functions of the internal addressing.
#include "addr/broadcast_addr.h"
#include "addr/eobc_addr.h"
#include "addr/fru_location.h"
#include "addr/location_addr.h"
#include "addr/role_addr.h"
#include "addr/slot_addr.h"
#include "addr/subslot_addr.h"
#include "orvex_svcs.h"

extern "C" {

// ---- orvex_svcs/addr.h: slot addresses and their decoding ----
ORVEX_API uint32_t orvex_get_slot_addr(int active, orvex_loc_t loc, int local) {
    return orvex::get_slot_addr(active, loc, local);
}
ORVEX_API int orvex_location_get_addr(const orvex_loc_t *loc, uint32_t *addr) {
    return orvex::location_get_addr(loc, addr);
}
ORVEX_API int orvex_get_fru_location(uint32_t addr, orvex_loc_t *loc) {
    return orvex::get_fru_location(addr, loc);
}
ORVEX_API int orvex_loc_set_bay_for_fc(orvex_loc_t *loc, unsigned int bay) {
    return orvex::loc_set_bay_for_fc(loc, bay);
}

// ---- orvex_svcs/addr.h: EOBC forms and broadcasts ----
ORVEX_API uint32_t orvex_get_slot_addr_for_eobc_v2(int subnet, const orvex_loc_t *loc) {
    // A null loc and ORVEX_LOC_LOCAL both count as no location: subnet 0 or 1 then gives 0 after
    // an error trace, while any other value, negatives included, gives the bare network A.0.0.0.
    return orvex::get_slot_addr_for_eobc_v2(subnet, loc);
}
ORVEX_API uint32_t orvex_get_slot_addr_for_eobc(int subnet, orvex_loc_t loc) {
    // Hands v2 the address of its own by-value copy, so the no-location case cannot arise here. A
    // loc naming a chassis gets its chassis address, and subnet is then ignored.
    return orvex::get_slot_addr_for_eobc(subnet, loc);
}
ORVEX_API uint32_t orvex_get_slot_baddr(int primary) { return orvex::get_slot_baddr(primary); }
ORVEX_API int orvex_platform_is_eobc_dual_subnets(void) {
    // A result of 1 affects the EOBC forms only together with redundant RPs; the local RP's slot
    // then picks the subnet instead of the caller's argument.
    return orvex::platform_is_eobc_dual_subnets();
}

// ---- orvex_svcs/addr.h: role addresses ----
ORVEX_API uint32_t orvex_get_role_addr(int primary, orvex_loc_t loc, int active) {
    return orvex::get_role_addr(primary, loc, active);
}
ORVEX_API uint32_t orvex_get_role_baddr(int primary) { return orvex::get_role_baddr(primary); }
ORVEX_API uint32_t orvex_get_pri_roleaddr(orvex_fru_t fru, int16_t slot) {
    return orvex::get_pri_roleaddr(fru, slot);
}

// ---- orvex_svcs/addr.h: subslot windows ----
ORVEX_API uint64_t orvex_subslot_virt_addr(int bay) { return orvex::subslot_virt_addr(bay); }

}  // extern "C"
