/*
 * Internal addressing: the IPv4 address plan of the control network (EOBC)
 * for slots, roles and cluster nodes, its reverse decoding, the address
 * windows of port-adapter subslots, and the parsers of address texts.
 *
 * Addresses are uint32_t in network byte order (first octet in the lowest
 * addressed byte, as inet_aton stores it) unless a function says host
 * order. The first octet is 10, or 127 under dynamic launch. Address
 * functions have no error result: they trace and answer a documented
 * fallback; 0 means "no address".
 */
#ifndef ORVEX_SVCS_ADDR_H
#define ORVEX_SVCS_ADDR_H

#include "types.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Slot addresses ---- */

/* Address of the slot in `loc`. A nonzero nodenum (with local 0) gives the
 * cluster node form; a chassisnum other than -1 gives A.(128+chassis).F.S
 * (multi-chassis platforms or dynamic launch only); else the local-chassis
 * form of the centralized or distributed model, whose reference is the
 * active RP when `active` is nonzero, else the standby RP. `local` nonzero
 * asks for the address as the calling FRU uses it for itself. 0 for a
 * location outside the plan (chassis beyond 0..127, slot beyond 0..255,
 * FRU code beyond the table) or a chassis where the calling process sees
 * no multi-chassis platform, after an error trace. Network order. */
ORVEX_API uint32_t orvex_get_slot_addr(int active, orvex_loc_t loc, int local);

/* Stores in *addr the host-order address of `loc` (or ORVEX_LOC_LOCAL):
 * the variable ORVEX_IPADDR_<FRU>_<slot> when set, else the slot address
 * seen from elsewhere with the active RP as reference. 0; EINVAL for a null
 * argument, a FRU other than RP, FP, CC, FC, BP, an override that is no
 * address, or a location without an address; the error of local
 * resolution. *addr is written only on 0. */
ORVEX_API int orvex_location_get_addr(const orvex_loc_t *loc, uint32_t *addr);

/* Decodes a host-order address into *loc (may be NULL): slot, chassis and
 * role addresses (A.2.0.H, A.3.0.H: another third octet is refused). With
 * a cluster node base, a second octet above it also gives the node number;
 * without one there are no node numbers. 0; EINVAL for an address outside
 * the plan; the error of
 * the active/standby resolution for a role address that cannot be
 * resolved. *loc is reset (FRU none, -1 slot/bay/chassis, node 0) first. */
ORVEX_API int orvex_get_fru_location(uint32_t addr, orvex_loc_t *loc);

/* On platforms whose FC locations carry the reaching RP's subnet in their
 * bay, stores the low 16 bits of `bay` in an FC location's baynum. loc may
 * be NULL. Always 0. */
ORVEX_API int orvex_loc_set_bay_for_fc(orvex_loc_t *loc, unsigned int bay);

/* EOBC address of `loc` on `subnet` (0 or 1). A location with a chassis
 * number gives its chassis address A.(128 + chassis).F.S first, whatever
 * the subnet and on any platform; otherwise any subnet of 2 or more (as
 * unsigned) gives the network address A.0.0.0. On chassis with redundant
 * RPs and dual EOBC subnets the subnet follows the local RP's slot: the
 * caller's own slot on an RP, the active RP's on any other FRU (when that
 * slot cannot be known: an error trace, and the subnet of the slot the
 * failed resolution left, RP slot 1's when it left none).
 * loc may be NULL only for subnets of 2 or more (else 0 after an error
 * trace). Network order. */
ORVEX_API uint32_t orvex_get_slot_addr_for_eobc_v2(int subnet, const orvex_loc_t *loc);
/* The same, with the record passed by value. */
ORVEX_API uint32_t orvex_get_slot_addr_for_eobc(int subnet, orvex_loc_t loc);

/* Broadcast of the primary (A.0.255.255) or secondary (A.1.255.255) slot
 * subnet. Network order. */
ORVEX_API uint32_t orvex_get_slot_baddr(int primary);

/* 1 when the local chassis has dual EOBC subnets, else 0. */
ORVEX_API int orvex_platform_is_eobc_dual_subnets(void);

/* ---- Role addresses ---- */

/* A.2.0.H (primary) or A.3.0.H: the host number H of the active or standby
 * member of loc.fru (CC without redundant CCs: 100 + slot; FC: 150 + slot;
 * others 0). Only fru and slotnum are used. 0 when the host number would
 * leave 0..255, after an error trace. Network order. */
ORVEX_API uint32_t orvex_get_role_addr(int primary, orvex_loc_t loc, int active);

/* Broadcast of the primary (A.2.255.255) or secondary (A.3.255.255) role
 * subnet. Network order. */
ORVEX_API uint32_t orvex_get_role_baddr(int primary);

/* Primary role address of the FRU in `slot`, deciding by itself whether it
 * is the active member (an unresolvable active unit counts as standby). */
ORVEX_API uint32_t orvex_get_pri_roleaddr(orvex_fru_t fru, int16_t slot);

/* ---- Subslot windows ---- */

/* Base address of the window of port-adapter bay `bay` on the local board,
 * by board model (CPLD platform type and board subtype). A bay the model
 * does not have ends the process after a fatal trace. */
ORVEX_API uint64_t orvex_subslot_virt_addr(int bay);

/* ---- Address texts ---- */

/* Parses "xx:xx:xx:xx:xx:xx" (17 characters, two hexadecimal digits per
 * group) into mac[0..5]. 0, or EINVAL (mac untouched) for a null argument
 * or any other text. */
ORVEX_API int orvex_str_to_ether(uint8_t *mac, const char *text);

/* Parses an IPv4 dotted-quad or IPv6 text into `addr` (16 bytes, network
 * order) and stores 1 (IPv4) or 2 (IPv6) in *family. 0, or EINVAL for a
 * null argument or a text that is neither; *family is written only on 0. */
ORVEX_API int string_to_ipaddr(const char *text, void *addr, uint8_t *family);

#ifdef __cplusplus
}
#endif

#endif
