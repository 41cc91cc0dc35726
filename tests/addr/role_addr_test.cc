// Role addresses: host numbers per FRU type and role, the role subnets and
// their broadcasts, the self-deciding primary form, and the decoding of
// role addresses back into the units that hold the roles.
#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>

#include "addr_test_env.h"

namespace orvex_test {
namespace {

class RoleAddr : public AddrEnv {};

TEST_F(RoleAddr, HostNumbersBySubnetFruAndRole) {
    enter("cluster");  // no redundant CCs
    struct Case {
        const char *redundant_ccs;
        int primary;
        orvex_fru_t fru;
        int slot;
        int active;
        const char *expected;
    } cases[] = {
        {"false", 1, ORVEX_FRU_RP, 0, 1, "10.2.0.1"},
        {"false", 1, ORVEX_FRU_RP, 0, 0, "10.2.0.2"},
        {"false", 0, ORVEX_FRU_RP, 0, 1, "10.3.0.1"},
        {"false", 0, ORVEX_FRU_RP, 0, 0, "10.3.0.2"},
        {"false", 1, ORVEX_FRU_FP, 1, 1, "10.2.0.3"},
        {"false", 1, ORVEX_FRU_FP, 1, 0, "10.2.0.4"},
        {"true", 1, ORVEX_FRU_CC, 3, 1, "10.2.0.5"},
        {"true", 0, ORVEX_FRU_CC, 3, 0, "10.3.0.6"},
        {"false", 1, ORVEX_FRU_CC, 3, 1, "10.2.0.103"},
        {"false", 1, ORVEX_FRU_CC, 3, 0, "10.2.0.103"},
        {"false", 1, ORVEX_FRU_FC, 2, 1, "10.2.0.152"},
        {"false", 0, ORVEX_FRU_FC, 2, 0, "10.3.0.152"},
        {"false", 1, ORVEX_FRU_BP, 0, 1, "10.2.0.0"},
        {"false", 0, ORVEX_FRU_BP, 0, 0, "10.3.0.0"},
        {"false", 1, ORVEX_FRU_NONE, 0, 1, "10.2.0.0"},
        {"false", 1, 17, 0, 1, "10.2.0.0"},
        // The largest slots that keep their host number inside the octet.
        {"false", 1, ORVEX_FRU_CC, 155, 1, "10.2.0.255"},
        {"false", 1, ORVEX_FRU_FC, 105, 1, "10.2.0.255"},
    };
    for (const Case &c : cases) {
        set_pexa("PEXAKEY_CHASSIS_ATTRS_REDUNDANT_CCS", c.redundant_ccs);
        EXPECT_EQ(dotted(orvex_get_role_addr(c.primary, make_loc(c.fru, c.slot), c.active)),
                  c.expected)
            << "fru " << c.fru << " slot " << c.slot << " primary " << c.primary << " active "
            << c.active << " redundant CCs " << c.redundant_ccs;
    }
}

TEST_F(RoleAddr, NetworkOrderAndLaunchMode) {
    enter("cluster");
    EXPECT_EQ(bytes_of(orvex_get_role_addr(1, make_loc(ORVEX_FRU_RP, 0), 1)),
              (Bytes{0x0A, 0x02, 0x00, 0x01}));
    EXPECT_EQ(dotted(orvex_get_role_baddr(1)), "10.2.255.255");
    EXPECT_EQ(dotted(orvex_get_role_baddr(0)), "10.3.255.255");
    set("ORVEX_DYNAMIC_LAUNCH", "1");
    EXPECT_EQ(dotted(orvex_get_role_addr(0, make_loc(ORVEX_FRU_RP, 0), 0)), "127.3.0.2");
    EXPECT_EQ(dotted(orvex_get_role_baddr(1)), "127.2.255.255");
    EXPECT_EQ(dotted(orvex_get_pri_roleaddr(ORVEX_FRU_CC, 4)), "127.2.0.104");
}

// Slot-based host numbers that would wrap would alias a role (CC slot 157
// would become the active RP's 1), and a negative slot names no unit.
TEST_F(RoleAddr, HostNumbersOutsideTheOctetGiveNoAddress) {
    enter("cluster");
    struct Case {
        orvex_fru_t fru;
        int slot;
        const char *trace;
    } cases[] = {
        {ORVEX_FRU_CC, 157, "Role host number of slot 157 is outside the internal address plan"},
        {ORVEX_FRU_CC, 156, "Role host number of slot 156 is outside the internal address plan"},
        {ORVEX_FRU_FC, 106, "Role host number of slot 106 is outside the internal address plan"},
        {ORVEX_FRU_CC, -1, "Role host number of slot -1 is outside the internal address plan"},
    };
    for (const Case &c : cases) {
        Capture cap;
        EXPECT_EQ(orvex_get_role_addr(1, make_loc(c.fru, c.slot), 1), 0u) << c.trace;
        EXPECT_EQ(cap.count_trace(TRACE_LEVEL_ERROR, c.trace), 1);
    }
}

TEST_F(RoleAddr, PrimaryRoleAddressDecidesActiveItself) {
    enter("cluster");  // the store names RP 1 active
    EXPECT_EQ(dotted(orvex_get_pri_roleaddr(ORVEX_FRU_RP, 1)), "10.2.0.1");
    EXPECT_EQ(dotted(orvex_get_pri_roleaddr(ORVEX_FRU_RP, 0)), "10.2.0.2");
    set_active_rp("0");
    EXPECT_EQ(dotted(orvex_get_pri_roleaddr(ORVEX_FRU_RP, 0)), "10.2.0.1");
    EXPECT_EQ(dotted(orvex_get_pri_roleaddr(ORVEX_FRU_FC, 2)), "10.2.0.152");
    EXPECT_EQ(dotted(orvex_get_pri_roleaddr(ORVEX_FRU_BP, 0)), "10.2.0.0");
}

TEST_F(RoleAddr, UnresolvableActiveUnitCountsAsStandby) {
    enter("cluster", /*empty_store=*/true);
    Capture cap;
    EXPECT_EQ(dotted(orvex_get_pri_roleaddr(ORVEX_FRU_RP, 1)), "10.2.0.2");
    EXPECT_EQ(cap.count_trace_containing(TRACE_LEVEL_ERROR, "Failed to resolve local active FRU: "),
              1);
    // FC host numbers do not depend on the answer, but it is still asked.
    EXPECT_EQ(dotted(orvex_get_pri_roleaddr(ORVEX_FRU_FC, 2)), "10.2.0.152");
    EXPECT_EQ(cap.count_trace_containing(TRACE_LEVEL_ERROR, "Failed to resolve local active FRU: "),
              2);
    // A CC without redundant CCs resolves nothing.
    EXPECT_EQ(dotted(orvex_get_pri_roleaddr(ORVEX_FRU_CC, 4)), "10.2.0.104");
    EXPECT_EQ(cap.count_trace_containing(TRACE_LEVEL_ERROR, "Failed to resolve local active FRU: "),
              2);
}

TEST_F(RoleAddr, RoleAddressesReadBackAsTheUnitsHoldingTheRoles) {
    enter("cluster");
    set_pexa("PEXAKEY_CHASSIS_ATTRS_REDUNDANT_CCS", "true");
    set_active_rp("1");
    set_standby_rp("0");
    struct Case {
        orvex_fru_t fru;
        int active;
        orvex_loc_t expected;
    } cases[] = {
        {ORVEX_FRU_RP, 1, make_loc(ORVEX_FRU_RP, 1, 0)},
        {ORVEX_FRU_RP, 0, make_loc(ORVEX_FRU_RP, 0, 0)},
        {ORVEX_FRU_FP, 1, make_loc(ORVEX_FRU_FP, 1, 0)},
        {ORVEX_FRU_FP, 0, make_loc(ORVEX_FRU_FP, 0, 0)},
        {ORVEX_FRU_CC, 1, make_loc(ORVEX_FRU_CC, 1)},
        {ORVEX_FRU_CC, 0, make_loc(ORVEX_FRU_CC, 0)},
    };
    for (const Case &c : cases)
        for (int primary : {1, 0}) {
            uint32_t addr = orvex_get_role_addr(primary, make_loc(c.fru, 3), c.active);
            orvex_loc_t back{};
            ASSERT_EQ(orvex_get_fru_location(ntohl(addr), &back), 0) << dotted(addr);
            EXPECT_TRUE(same_loc(back, c.expected)) << dotted(addr) << " -> " << loc_text(back);
        }

    set_pexa("PEXAKEY_CHASSIS_ATTRS_REDUNDANT_CCS", "false");
    orvex_loc_t back{};
    ASSERT_EQ(orvex_get_fru_location(host_of("10.2.0.104"), &back), 0);
    EXPECT_TRUE(same_loc(back, make_loc(ORVEX_FRU_CC, 4))) << loc_text(back);
    // FC and high CC slots share the host numbers from 150 on: no chassis
    // has CC slot 52, so the FC's role address reads back as FC 2.
    ASSERT_EQ(
        orvex_get_fru_location(ntohl(orvex_get_role_addr(1, make_loc(ORVEX_FRU_FC, 2), 1)), &back),
        0);
    EXPECT_TRUE(same_loc(back, make_loc(ORVEX_FRU_FC, 2))) << loc_text(back);
}

}  // namespace
}  // namespace orvex_test
