// Attribute-store keys of the chassis geometry and feature flags. One
// spelling per key, shared by the slot geometry, the location resolution
// and the feature predicates.
#pragma once

namespace orvex::key {

// Per-chassis slot counts and slot numbers.
inline constexpr char kNumSlotsRp[] = "PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_RP";
inline constexpr char kNumSlotsFp[] = "PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_FP";
inline constexpr char kNumSlotsCc[] = "PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_CC";
inline constexpr char kNumSlotsFc[] = "PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_FC";
inline constexpr char kNumSlotsBp[] = "PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_BP";
inline constexpr char kMinSlotCc[] = "PEXAKEY_CHASSIS_ATTRS_MIN_SLOT_CC";
inline constexpr char kMaxSlotCc[] = "PEXAKEY_CHASSIS_ATTRS_MAX_SLOT_CC";
inline constexpr char kNumSlotsCcLogical[] = "PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_CC_LOGICAL";
inline constexpr char kMinSlotFc[] = "PEXAKEY_CHASSIS_ATTRS_MIN_SLOT_FC";

// Reservations of the absolute and global numberings.
inline constexpr char kMaxSlotsRpPf[] = "PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_RP_PF";
inline constexpr char kMaxSlotsFpPf[] = "PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_FP_PF";
inline constexpr char kMaxSlotsCcPf[] = "PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_CC_PF";
inline constexpr char kMinSlotCcPf[] = "PEXAKEY_CHASSIS_ATTRS_MIN_SLOT_CC_PF";
inline constexpr char kMaxSlotsFcPf[] = "PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_FC_PF";
inline constexpr char kMaxSlotsBp[] = "PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_BP";
inline constexpr char kMaxSlotsPf[] = "PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_PF";
inline constexpr char kNumSlotsPfu[] = "PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_PFU";
inline constexpr char kMaxChassisCount[] = "PEXAKEY_CHASSIS_ATTRS_MAX_CHASSIS_COUNT";
inline constexpr char kMinChassis[] = "PEXAKEY_CHASSIS_ATTRS_MIN_CHASSIS";
inline constexpr char kMaxChassis[] = "PEXAKEY_CHASSIS_ATTRS_MAX_CHASSIS";

// Consolidated-CC range.
inline constexpr char kNumSlotsCon[] = "PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_CON";
inline constexpr char kMinSlotCon[] = "PEXAKEY_CHASSIS_ATTRS_MIN_SLOT_CON";

// Bay counts.
inline constexpr char kMaxBaysPerRp[] = "PEXAKEY_CHASSIS_ATTRS_MAX_BAYS_PER_RP";
inline constexpr char kMaxBaysPerFp[] = "PEXAKEY_CHASSIS_ATTRS_MAX_BAYS_PER_FP";
inline constexpr char kMaxBaysPerCc[] = "PEXAKEY_CHASSIS_ATTRS_MAX_BAYS_PER_CC";
inline constexpr char kMaxBaysPerFc[] = "PEXAKEY_CHASSIS_ATTRS_MAX_BAYS_PER_FC";
inline constexpr char kMaxBaysPerBp[] = "PEXAKEY_CHASSIS_ATTRS_MAX_BAYS_PER_BP";
inline constexpr char kMaxBaysPerConSlot[] = "PEXAKEY_CHASSIS_ATTRS_MAX_BAYS_PER_CON_SLOT";

// Feature flags.
inline constexpr char kBpFru[] = "PEXAKEY_CHASSIS_ATTRS_BP_FRU";
inline constexpr char kSerdesMgrDist[] = "PEXAKEY_CHASSIS_ATTRS_SERDES_MGR_DIST";
inline constexpr char kCentralizedForwarding[] = "PEXAKEY_CHASSIS_ATTRS_CENTRALIZED_FORWARDING";
inline constexpr char kPairmeshVirtualMode[] = "PEXAKEY_CHASSIS_ATTRS_PAIRMESH_VIRTUAL_MODE";
inline constexpr char kSingleIomdCc[] = "PEXAKEY_CHASSIS_ATTRS_SINGLE_IOMD_CC";
inline constexpr char kQuadSupPmxMode[] = "PEXAKEY_CHASSIS_ATTRS_QUAD_SUP_PMX_MODE";
inline constexpr char kVirtualSwitch[] = "PEXAKEY_CHASSIS_ATTRS_VIRTUAL_SWITCH";
inline constexpr char kFmbpPresent[] = "PEXAKEY_CHASSIS_ATTRS_FMBP_PRESENT";
inline constexpr char kRemoteChassisHa[] = "PEXAKEY_CHASSIS_ATTRS_REMOTE_CHASSIS_HA";
inline constexpr char kRedundantCcs[] = "PEXAKEY_CHASSIS_ATTRS_REDUNDANT_CCS";
inline constexpr char kStacking[] = "PEXAKEY_CHASSIS_ATTRS_STACKING";
inline constexpr char kMultiChassisLocalCc[] = "PEXAKEY_CHASSIS_ATTRS_MULTI_CHASSIS_LOCAL_CC";
// The BP's zepd is launched only when the configuration asks for it.
inline constexpr char kZepdBpByConfig[] = "PEXAKEY_CHASSIS_ATTRS_ZEPD_BP_BY_CONFIG";
inline constexpr char kFourTupleBackend[] = "PEXAKEY_CHASSIS_ATTRS_FOUR_TUPLE_BACKEND";
inline constexpr char kFourTupleInterfaceName[] = "PEXAKEY_CHASSIS_ATTRS_FOUR_TUPLE_INTERFACE_NAME";

// Internal address plan: cluster node octets, the subnet choices of FC
// locations, "vela" platforms and dual EOBC subnets.
inline constexpr char kClusterAddrNodeBase[] = "PEXAKEY_CHASSIS_ATTRS_CLUSTER_ADDR_NODE_BASE";
inline constexpr char kClusterAddrYval[] = "PEXAKEY_CHASSIS_ATTRS_CLUSTER_ADDR_YVAL";
inline constexpr char kClusterAddrZval[] = "PEXAKEY_CHASSIS_ATTRS_CLUSTER_ADDR_ZVAL";
inline constexpr char kLocBayRpForFc[] = "PEXAKEY_CHASSIS_ATTRS_ORVEX_LOC_BAY_RP_FOR_FC";
inline constexpr char kLocalIpXvalVela[] = "PEXAKEY_CHASSIS_ATTRS_LOCAL_IP_XVAL_VELA";
inline constexpr char kRedundantRps[] = "PEXAKEY_CHASSIS_ATTRS_REDUNDANT_RPS";
inline constexpr char kEobcRpSlotBasedIp[] = "PEXAKEY_CHASSIS_ATTRS_EOBC_RP_SLOT_BASED_IP";

// Word that names a chassis in location texts ("<word> <number>").
inline constexpr char kPlogdLocStrEnt[] = "PEXAKEY_CHASSIS_ATTRS_PLOGD_LOC_STR_ENT";

}  // namespace orvex::key

#include <stdint.h>

#include "orvex_platform.h"
#include "orvex_svcs.h"

namespace orvex::attr {

// Plain reads of the default store; absent keys read as 0 or false.
inline unsigned u8(const char *key) { return pexa_get_uint8(nullptr, key, 0); }
inline uint32_t u32(const char *key) { return pexa_get_uint32(nullptr, key, 0); }
inline bool flag(const char *key) { return pexa_get_boolean(nullptr, key, 0) != 0; }
// Reads for the chassis the calling process runs on.
inline bool local_flag(const char *key) { return pexa_get_boolean_local_chassis(key, 0) != 0; }

}  // namespace orvex::attr
