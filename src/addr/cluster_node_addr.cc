// Cluster node addresses: 10.(NODE_BASE + node).YVAL.S, or under a dynamic
// test launch 127.(NODE_BASE + node).YVAL.ZVAL.
#include "addr/cluster_node_addr.h"

#include <stdlib.h>

#include "addr/address_plan.h"
#include "common/env.h"
#include "common/pexa_keys.h"
#include "common/trace.h"

namespace orvex {
namespace {

constexpr char kDynamicTestLaunchVar[] = "DYNAMIC_TEST_LAUNCH";
constexpr uint32_t kMinNode = 1;
constexpr uint32_t kMaxNode = 104;

void check_supported_node(uint32_t node) {
    if (node >= kMinNode && node <= kMaxNode) return;
    SVC_ERROR("Unsupported node number %d", static_cast<int>(node));
    // Unsupported nodes come from a misconfigured caller: show which one.
    trace_backtrace(orvex_svcs_trace_id(), TRACE_LEVEL_ERROR);
}

}  // namespace

uint32_t addr_cluster_node(const orvex_loc_t &loc) {
    const uint32_t node = loc.nodenum;
    SVC_DEBUG("Set IP using %d %d %d %d", static_cast<int>(node), loc.chassisnum,
              static_cast<int>((loc.fru + kFruOctetOffset) & kOctetMask), loc.slotnum);
    check_supported_node(node);

    // This form follows the test-launch variable itself, not the dynamic
    // launch query of the other forms.
    const bool test_launch = read_env(kDynamicTestLaunchVar) != nullptr;
    uint32_t a = kNetOctetEobc;
    uint32_t d = 0;
    if (test_launch) {
        a = kNetOctetDynamic;
        d = pexa_get_uint8_local_chassis(key::kClusterAddrZval, 0);
    } else if (!addr_slot_octet(loc.slotnum, &d)) {
        return 0;
    }
    const uint32_t b = pexa_get_uint8_local_chassis(key::kClusterAddrNodeBase, 0) + node;
    const uint32_t c = pexa_get_uint8_local_chassis(key::kClusterAddrYval, 0);
    if (b > kOctetMax) {
        // A wrapped octet would land on a slot, role or chassis subnet.
        SVC_ERROR("Node number %d does not fit the internal address plan", static_cast<int>(node));
        return 0;
    }
    const uint32_t host = addr_compose(a, b, c, d);
    SVC_DEBUG("Set CEoBC IP address 0x%x", addr_to_network(host));
    return host;
}

}  // namespace orvex
