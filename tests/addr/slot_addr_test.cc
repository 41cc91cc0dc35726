// Slot addresses of the internal control network: the plan octet by octet
// and in network order, the node, chassis, centralized and distributed
// forms, the EOBC forms, broadcasts, the environment override and the
// decoding of addresses back into locations.
#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>

#include <set>

#include "addr_test_env.h"

namespace orvex_test {
namespace {

class SlotAddr : public AddrEnv {};

TEST_F(SlotAddr, NetworkOrderHoldsTheFirstOctetInTheLowestByte) {
    enter("cluster");
    set_active_rp("0");
    // The active RP in slot 0 selects subnet 0, the third octet 1 stands for an RP, and the last
    // octet is the slot: 10.0.1.1. Comparing bytes pins the order in memory, which a comparison of
    // integers would not show.
    EXPECT_EQ(bytes_of(orvex_get_slot_addr(1, make_loc(ORVEX_FRU_RP, 1), 0)),
              (Bytes{0x0A, 0x00, 0x01, 0x01}));
    EXPECT_EQ(bytes_of(orvex_get_slot_baddr(1)), (Bytes{0x0A, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(dotted(orvex_get_slot_baddr(0)), "10.1.255.255");
    set("ORVEX_DYNAMIC_LAUNCH", "1");
    // Dynamic launch changes the first octet alone, from 10 to 127; subnet and host part stay the
    // same.
    EXPECT_EQ(dotted(orvex_get_slot_baddr(1)), "127.0.255.255");
}

// Distributed model: the second octet says whether the reference RP sits in
// slot 0; "vela" platforms count down from 255.
TEST_F(SlotAddr, DistributedFormFollowsTheReferenceRp) {
    struct Case {
        int active;
        const char *active_slot;
        const char *standby_slot;
        const char *vela;
        const char *expected;
    } cases[] = {
        {1, "0", "1", "false", "10.0.1.1"},  {1, "1", "0", "false", "10.1.1.1"},
        {1, "0", "1", "true", "10.255.1.1"}, {1, "1", "0", "true", "10.254.1.1"},
        {0, "0", "1", "false", "10.1.1.1"},  {0, "1", "0", "false", "10.0.1.1"},
    };
    enter("cluster");
    for (const Case &c : cases) {
        set_active_rp(c.active_slot);
        set_standby_rp(c.standby_slot);
        set_pexa("PEXAKEY_CHASSIS_ATTRS_LOCAL_IP_XVAL_VELA", c.vela);
        EXPECT_EQ(dotted(orvex_get_slot_addr(c.active, make_loc(ORVEX_FRU_RP, 1), 0)), c.expected)
            << "active " << c.active << " slots " << c.active_slot << "/" << c.standby_slot
            << " vela " << c.vela;
    }
}

TEST_F(SlotAddr, UnresolvableReferenceIsTracedAndCountsAsSlotOne) {
    enter("cluster", /*empty_store=*/true);
    Capture cap;
    // Without a reference the slot is not known to be 0, which selects subnet 1. Both flags give
    // the same address, so only the text of the trace tells which RP was looked up.
    EXPECT_EQ(dotted(orvex_get_slot_addr(1, make_loc(ORVEX_FRU_FP, 0), 0)), "10.1.2.0");
    EXPECT_EQ(
        cap.count_trace_containing(TRACE_LEVEL_ERROR, "Failed to resolve active FRU RP LOC: "), 1);
    EXPECT_EQ(dotted(orvex_get_slot_addr(0, make_loc(ORVEX_FRU_FP, 0), 0)), "10.1.2.0");
    EXPECT_EQ(
        cap.count_trace_containing(TRACE_LEVEL_ERROR, "Failed to resolve standby FRU RP LOC: "), 1);
}

TEST_F(SlotAddr, FabricCardsTakeTheirSubnetFromBayOrSupervisorSlot) {
    enter("dual_eobc");
    TempDir cpld;
    cpld.write("slot_number", "1");
    set("ORVEX_CPLD_ROOT", (cpld.path() + "/").c_str());
    // The active RP sits in slot 0 while the bay and the supervisor slot are 1, so a second octet
    // of 1 cannot come from the active RP.
    set_active_rp("0");
    Capture cap;
    EXPECT_EQ(dotted(orvex_get_slot_addr(1, make_loc(ORVEX_FRU_FC, 3, 1), 0)), "10.1.5.3");
    EXPECT_EQ(cap.count_trace(TRACE_LEVEL_DEBUG,
                              "FC FRU, REMOTE  addr, setting orvex location "
                              "baynum 1 as xval in ipaddr\n"),
              1);
    // The bay is 0 in this call, so the 1 in the address can only come from the CPLD slot number.
    EXPECT_EQ(dotted(orvex_get_slot_addr(1, make_loc(ORVEX_FRU_FC, 3, 0), 1)), "10.1.5.3");
    EXPECT_EQ(cap.count_trace(TRACE_LEVEL_DEBUG,
                              "FC FRU, LOCAL addr, setting local sup slot 1 as xval in ipaddr\n"),
              1);
    // Without the key an FC follows the active RP like any other FRU.
    set_pexa("PEXAKEY_CHASSIS_ATTRS_ORVEX_LOC_BAY_RP_FOR_FC", "false");
    // The same location as in the first call moves from 10.1 to 10.0: the bay no longer counts and
    // the active RP in slot 0 decides.
    EXPECT_EQ(dotted(orvex_get_slot_addr(1, make_loc(ORVEX_FRU_FC, 3, 1), 0)), "10.0.5.3");
}

TEST_F(SlotAddr, CentralizedFormUsesAReferenceSlot) {
    enter("centralized");
    TempDir cpld;
    cpld.write("slot_number", "7");
    set("ORVEX_CPLD_ROOT", (cpld.path() + "/").c_str());
    // Supervisor slot 7, active slot 2, FP slot 3 and CC slot 5 all differ, so each second octet
    // below shows where it came from.
    set_active_rp("2");  // with redundant CCs this is also the active CC
    // A remote FP brings its own slot 3 as the second octet, a remote CC the active slot 2, and
    // the local view the caller's CPLD slot 7.
    EXPECT_EQ(dotted(orvex_get_slot_addr(1, make_loc(ORVEX_FRU_FP, 3), 0)), "10.3.2.3");
    EXPECT_EQ(dotted(orvex_get_slot_addr(1, make_loc(ORVEX_FRU_CC, 5), 0)), "10.2.3.5");
    EXPECT_EQ(dotted(orvex_get_slot_addr(1, make_loc(ORVEX_FRU_FP, 3), 1)), "10.7.2.3");
}

TEST_F(SlotAddr, CentralizedCcWithoutActiveUnitFallsBackTo255) {
    enter("centralized", /*empty_store=*/true);
    Capture cap;
    // The fallback differs from the distributed form, where an unresolved reference counts as slot
    // 1 and gives 10.1.
    EXPECT_EQ(dotted(orvex_get_slot_addr(1, make_loc(ORVEX_FRU_CC, 5), 0)), "10.255.3.5");
    EXPECT_EQ(
        cap.count_trace_containing(TRACE_LEVEL_ERROR, "Failed to resolve active FRU CC RP LOC: "),
        1);
}

TEST_F(SlotAddr, GivenChassisFormAndItsLimits) {
    enter("cluster");
    // A chassis number is added to 128, so chassis 2 gives 130. Chassis 127 gives 255 and is the
    // last that fits the octet.
    EXPECT_EQ(dotted(orvex_get_slot_addr(1, make_loc(ORVEX_FRU_FP, 0, -1, 2), 0)), "10.130.2.0");
    EXPECT_EQ(dotted(orvex_get_slot_addr(1, make_loc(ORVEX_FRU_RP, 1, -1, 127), 0)), "10.255.1.1");
    // Outside the plan nothing may carry into the first octet or land on a
    // slot subnet: no address, after an error trace.
    struct Case {
        orvex_loc_t loc;
        const char *trace;
    } refused[] = {
        {make_loc(ORVEX_FRU_FP, 0, -1, 128), "Chassis 128 is outside the internal address plan"},
        {make_loc(ORVEX_FRU_FP, 0, -1, 300), "Chassis 300 is outside the internal address plan"},
        {make_loc(ORVEX_FRU_FP, 0, -1, -2), "Chassis -2 is outside the internal address plan"},
        {make_loc(ORVEX_FRU_FP, 256, -1, 1), "Slot 256 is outside the internal address plan"},
        {make_loc(ORVEX_FRU_FP, -1), "Slot -1 is outside the internal address plan"},
        {make_loc(6, 0), "Invalid FRU 6"},
        {make_loc(0xFFFFFFFFu, 0, -1, 1), "Invalid FRU -1"},
    };
    set_active_rp("0");
    // Chassis 128 would need the second octet 128 + 128 = 256, which carries into the first, and
    // slot 256 would carry into the FRU octet. The FRU type 0xFFFFFFFF is traced as a signed
    // number, hence -1.
    for (const Case &c : refused) {
        Capture cap;
        EXPECT_EQ(orvex_get_slot_addr(1, c.loc, 0), 0u) << loc_text(c.loc);
        EXPECT_EQ(cap.count_trace(TRACE_LEVEL_ERROR, c.trace), 1) << loc_text(c.loc);
    }
}

TEST_F(SlotAddr, GivenChassisUnderDynamicLaunch) {
    enter("dual_eobc");  // a single chassis: only dynamic launch allows a chassis
    set("ORVEX_DYNAMIC_LAUNCH", "1");
    // The chassis octet is built as on a multi-chassis platform, 128 + 2 = 130; only the network
    // differs.
    EXPECT_EQ(dotted(orvex_get_slot_addr(1, make_loc(ORVEX_FRU_FP, 0, -1, 2), 0)), "127.130.2.0");
}

// Whether chassis are numbered depends on the platform and on the calling
// process (a CC under MULTI_CHASSIS_LOCAL_CC, a process that cannot place
// itself): where they are not, a chassis address is refused, never an abort.
TEST_F(SlotAddr, GivenChassisWhereNoneIsNumberedGivesNoAddress) {
    // The last case repeats the second with an RP as the caller, which shows that the calling
    // process, and not the platform, makes the difference there. The first case has an RP too, so
    // its refusal comes from the platform.
    struct Case {
        const char *what;
        const char *chassis;
        const char *local_fru;  // nullptr: local resolution fails
        bool numbered;
    } const cases[] = {
        {"single chassis", "dual_eobc", "ORVEX_FRU_RP", false},
        {"CC process, local CC mode", "cluster", "ORVEX_FRU_CC", false},
        {"unplaced process, local CC mode", "cluster", nullptr, false},
        {"RP process, local CC mode", "cluster", "ORVEX_FRU_RP", true},
    };
    const orvex_loc_t fp = make_loc(ORVEX_FRU_FP, 0, -1, 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        enter(c.chassis);
        set_pexa("PEXAKEY_CHASSIS_ATTRS_MULTI_CHASSIS_LOCAL_CC", "true");
        set_local(c.local_fru, c.local_fru != nullptr ? "0" : nullptr);
        Capture cap;
        // A refusal is the address 0, which reads as 0.0.0.0. The trace count below is checked for
        // the numbered case as well, where the error must not appear.
        EXPECT_EQ(dotted(orvex_get_slot_addr(1, fp, 0)), c.numbered ? "10.130.2.0" : "0.0.0.0");
        EXPECT_EQ(cap.count_trace(TRACE_LEVEL_ERROR,
                                  "Chassis 2 given on a platform without multiple chassis"),
                  c.numbered ? 0 : 1);
    }
}

TEST_F(SlotAddr, ClusterNodeForms) {
    enter("cluster");
    set_pexa("PEXAKEY_CHASSIS_ATTRS_CLUSTER_ADDR_NODE_BASE", "100");
    // The last argument is the node number; bay and chassis stay -1, so the node form is chosen
    // over the chassis form.
    const orvex_loc_t node3 = make_loc(ORVEX_FRU_FP, 7, -1, -1, 3);
    Capture cap;
    // The node is added to the configured base, 100 + 3 = 103. The third octet is 5 for this FP
    // and also for the RPs in the next tests, so it does not carry the FRU type here; the slot 7
    // comes last.
    EXPECT_EQ(dotted(orvex_get_slot_addr(1, node3, 0)), "10.103.5.7");
    EXPECT_EQ(cap.count_trace(TRACE_LEVEL_DEBUG, "Set IP using 3 -1 2 7"), 1);
    char expected[64];
    // The trace prints the address as it is stored, in network order, so the expected text needs
    // htonl; a little-endian host prints 0x705670a for 10.103.5.7.
    snprintf(expected, sizeof expected, "Set CEoBC IP address 0x%x", htonl(0x0A670507u));
    EXPECT_EQ(cap.count_trace(TRACE_LEVEL_DEBUG, expected), 1);

    // The local view of the same record is no node address.
    set_active_rp("1");
    // The local flag drops the node number: the result is the ordinary slot address, with subnet 1
    // from the active RP, 2 for an FP, and slot 7.
    EXPECT_EQ(dotted(orvex_get_slot_addr(1, node3, 1)), "10.1.2.7");

    set("DYNAMIC_TEST_LAUNCH", "");
    // Test launch uses the 127 network and also moves the host number, from 7 to 9; node octet and
    // third octet are unchanged.
    EXPECT_EQ(dotted(orvex_get_slot_addr(1, node3, 0)), "127.103.5.9");
    EXPECT_EQ(cap.count_trace_containing(TRACE_LEVEL_ERROR, "Unsupported node number"), 0);
}

TEST_F(SlotAddr, UnsupportedNodeIsTracedWithABacktraceAndStillAddressed) {
    enter("cluster");
    set_pexa("PEXAKEY_CHASSIS_ATTRS_CLUSTER_ADDR_NODE_BASE", "100");
    Capture cap;
    // Node 105 is reported but not refused, since 100 + 105 = 205 still fits the octet. Callers
    // get a usable address, and the error and backtrace in the log are the only sign of the odd
    // number.
    EXPECT_EQ(dotted(orvex_get_slot_addr(1, make_loc(ORVEX_FRU_RP, 7, -1, -1, 105), 0)),
              "10.205.5.7");
    EXPECT_EQ(cap.count_trace(TRACE_LEVEL_ERROR, "Unsupported node number 105"), 1);
    EXPECT_EQ(cap.count_trace_containing(TRACE_LEVEL_ERROR, "backtrace ("), 1);
}

TEST_F(SlotAddr, NodeOctetThatWouldWrapGivesNoAddress) {
    enter("cluster");  // node base 150
    Capture cap;
    // With base 150, node 106 would need 256, which does not fit the octet, so the answer is 0.
    // Node 105 below gives exactly 255 and is still addressed.
    EXPECT_EQ(orvex_get_slot_addr(1, make_loc(ORVEX_FRU_RP, 7, -1, -1, 106), 0), 0u);
    EXPECT_EQ(cap.count_trace(TRACE_LEVEL_ERROR,
                              "Node number 106 does not fit the internal address plan"),
              1);
    EXPECT_EQ(dotted(orvex_get_slot_addr(1, make_loc(ORVEX_FRU_RP, 7, -1, -1, 105), 0)),
              "10.255.5.7");
}

// ---- EOBC forms ----

TEST_F(SlotAddr, EobcFormsOnOneSubnetPerArgument) {
    enter("cluster");
    // Without a location, a subnet number other than 0 and 1 yields the bare network address, with
    // no FRU or slot in it.
    EXPECT_EQ(dotted(orvex_get_slot_addr_for_eobc_v2(5, nullptr)), "10.0.0.0");
    EXPECT_EQ(dotted(orvex_get_slot_addr_for_eobc_v2(-1, nullptr)), "10.0.0.0");
    const orvex_loc_t rp4 = make_loc(ORVEX_FRU_RP, 4);
    // On this platform the subnet argument becomes the second octet as it is.
    EXPECT_EQ(dotted(orvex_get_slot_addr_for_eobc_v2(1, &rp4)), "10.1.1.4");
    EXPECT_EQ(dotted(orvex_get_slot_addr_for_eobc_v2(0, &rp4)), "10.0.1.4");
    EXPECT_EQ(dotted(orvex_get_slot_addr_for_eobc(1, rp4)), "10.1.1.4");
    const orvex_loc_t cc3 = make_loc(ORVEX_FRU_CC, 3, -1, 4);
    // A chassis number takes over the second octet, 128 + 4 = 132, and the subnet argument has no
    // place in the address.
    EXPECT_EQ(dotted(orvex_get_slot_addr_for_eobc_v2(0, &cc3)), "10.132.3.3");
    set("ORVEX_DYNAMIC_LAUNCH", "1");
    EXPECT_EQ(dotted(orvex_get_slot_addr_for_eobc(0, rp4)), "127.0.1.4");
}

TEST_F(SlotAddr, EobcChassisFormNeedsNoMultiChassisPlatform) {
    enter("dual_eobc");
    const orvex_loc_t fp = make_loc(ORVEX_FRU_FP, 1, -1, 3);
    // orvex_get_slot_addr refuses a chassis on this platform; the EOBC form accepts it and gives
    // 128 + 3 = 131. Only the limit of the octet is kept, as chassis 128 shows below.
    EXPECT_EQ(dotted(orvex_get_slot_addr_for_eobc_v2(0, &fp)), "10.131.2.1");
    Capture cap;
    const orvex_loc_t far = make_loc(ORVEX_FRU_FP, 1, -1, 128);
    EXPECT_EQ(orvex_get_slot_addr_for_eobc_v2(0, &far), 0u);
    EXPECT_EQ(
        cap.count_trace(TRACE_LEVEL_ERROR, "Chassis 128 is outside the internal address plan"), 1);
}

TEST_F(SlotAddr, DualSubnetsFollowTheLocalRpSlot) {
    enter("dual_eobc");
    EXPECT_EQ(orvex_platform_is_eobc_dual_subnets(), 1);
    const orvex_loc_t cc4 = make_loc(ORVEX_FRU_CC, 4);
    set_local("ORVEX_FRU_RP", "0");
    // The local slot picks the subnet crosswise: RP slot 0 uses subnet 1 and RP slot 1 uses subnet
    // 0. Both calls pass the opposite argument, so the results show that the argument is ignored.
    EXPECT_EQ(dotted(orvex_get_slot_addr_for_eobc_v2(0, &cc4)), "10.1.3.4");
    set_local("ORVEX_FRU_RP", "1");
    EXPECT_EQ(dotted(orvex_get_slot_addr_for_eobc_v2(1, &cc4)), "10.0.3.4");
    set_pexa("PEXAKEY_CHASSIS_ATTRS_REDUNDANT_RPS", "false");
    // The RP is still in slot 1, which gave 10.0 above. Without redundant RPs the argument 1
    // decides again.
    EXPECT_EQ(dotted(orvex_get_slot_addr_for_eobc_v2(1, &cc4)), "10.1.3.4");
}

// On any other FRU the subnet follows the active RP of the chassis, not the
// caller's own slot.
TEST_F(SlotAddr, DualSubnetsOfOtherFrusFollowTheActiveRp) {
    // The FP in slot 0 with the active RP in slot 1 is the telling case: going by the caller's own
    // slot would give 10.1 instead of 10.0.
    struct Case {
        const char *local_fru, *local_slot, *active_rp;
        const char *expected;
    } const cases[] = {
        {"ORVEX_FRU_FP", "2", "0", "10.1.3.4"},
        {"ORVEX_FRU_FP", "2", "1", "10.0.3.4"},
        {"ORVEX_FRU_FP", "0", "1", "10.0.3.4"},
        {"ORVEX_FRU_FP", "1", "0", "10.1.3.4"},
        {"ORVEX_FRU_CC", "2", "1", "10.0.3.4"},
        {"ORVEX_FRU_FC", "0", "0", "10.1.3.4"},
        // An RP keeps its own subnet, also as the standby.
        {"ORVEX_FRU_RP", "1", "0", "10.0.3.4"},
    };
    enter("dual_eobc");
    const orvex_loc_t cc4 = make_loc(ORVEX_FRU_CC, 4);
    for (const Case &c : cases) {
        set_local(c.local_fru, c.local_slot);
        set_active_rp(c.active_rp);
        Capture cap;
        EXPECT_EQ(dotted(orvex_get_slot_addr_for_eobc_v2(0, &cc4)), c.expected)
            << c.local_fru << " " << c.local_slot << ", active RP " << c.active_rp;
        EXPECT_EQ(cap.count_trace_containing(TRACE_LEVEL_ERROR, ""), 0);
    }
}

// A caller whose RP slot cannot be known gets the slot address formed from
// the slot the failed resolution left (-1: the subnet of slot 1), after an
// error trace.
TEST_F(SlotAddr, DualSubnetsWithoutAKnownRpSlotAreTracedAndAddressed) {
    struct Case {
        const char *what;
        const char *local_fru, *local_slot;
        const char *trace;
    } const cases[] = {
        {"FP without an active RP", "ORVEX_FRU_FP", "2", "Unable to resolve local RP LOC Error: "},
        {"unplaced caller", nullptr, nullptr, "Unable to resolve local RP LOC Error: "},
        {"RP outside the pair", "ORVEX_FRU_RP", "2",
         "Local RP slot 2 is neither 0 nor 1: using the subnet of slot 1"},
    };
    // The store is opened once per process: empty, nothing is active.
    enter("dual_eobc", /*empty_store=*/true);  // no CPLD: only the variables place the caller
    const orvex_loc_t cc4 = make_loc(ORVEX_FRU_CC, 4);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_local(c.local_fru, c.local_slot);
        Capture cap;
        // Slot 0 alone selects subnet 1, so the unresolved -1 and the RP slot 2 both end on subnet
        // 0, the one that RP slot 1 uses. The trace is what separates these answers from a
        // resolved one.
        EXPECT_EQ(dotted(orvex_get_slot_addr_for_eobc_v2(0, &cc4)), "10.0.3.4");
        EXPECT_EQ(cap.count_trace_containing(TRACE_LEVEL_ERROR, c.trace), 1);
    }
}

TEST_F(SlotAddr, EobcWithoutALocationForASlotSubnetGivesNoAddress) {
    enter("cluster");
    Capture cap;
    EXPECT_EQ(orvex_get_slot_addr_for_eobc_v2(1, nullptr), 0u);
    EXPECT_EQ(cap.count_trace_containing(TRACE_LEVEL_ERROR, "no location for subnet 1"), 1);
    // The local sentinel is no record: same answer, never a dereference.
    EXPECT_EQ(orvex_get_slot_addr_for_eobc_v2(0, ORVEX_LOC_LOCAL), 0u);
    EXPECT_EQ(cap.count_trace_containing(TRACE_LEVEL_ERROR, "no location for subnet 0"), 1);
}

// ---- Override and host order ----

TEST_F(SlotAddr, LocationAddressWithAndWithoutOverride) {
    enter("cluster");
    set_active_rp("1");
    uint32_t addr = 0;
    const orvex_loc_t rp0 = make_loc(ORVEX_FRU_RP, 0);
    Capture cap;
    ASSERT_EQ(orvex_location_get_addr(&rp0, &addr), 0);
    // This function returns host order, unlike orvex_get_slot_addr, so the value is compared
    // without ntohl. The active RP in slot 1 puts RP 0 on subnet 1.
    EXPECT_EQ(addr, host_of("10.1.1.0"));
    EXPECT_EQ(
        cap.count_trace(TRACE_LEVEL_DEBUG, "No value for environment variable ORVEX_IPADDR_RP_0"),
        1);

    set("ORVEX_IPADDR_RP_0", "192.168.1.5");
    ASSERT_EQ(orvex_location_get_addr(&rp0, &addr), 0);
    EXPECT_EQ(addr, 0xC0A80105u);
    EXPECT_EQ(cap.count_trace(TRACE_LEVEL_DEBUG, "Found value 192.168.1.5 for ORVEX_IPADDR_RP_0"),
              1);

    // Other slots are not overridden by it.
    const orvex_loc_t rp1 = make_loc(ORVEX_FRU_RP, 1);
    ASSERT_EQ(orvex_location_get_addr(&rp1, &addr), 0);
    EXPECT_EQ(addr, host_of("10.1.1.1"));
}

TEST_F(SlotAddr, LocationAddressRefusals) {
    enter("cluster");
    set_active_rp("1");
    const orvex_loc_t rp0 = make_loc(ORVEX_FRU_RP, 0);
    // A recognisable start value shows that a refused call leaves the caller's address as it was.
    const uint32_t untouched = 0xDEADBEEF;
    struct Case {
        const char *override_value;
        orvex_loc_t loc;
        const char *trace;
    } cases[] = {
        {"not-an-address", rp0, "Invalid IP address [ORVEX_IPADDR_RP_0:not-an-address]"},
        // inet_aton would take the address and ignore what follows a blank.
        {"192.168.1.5 trailing", rp0,
         "Invalid IP address [ORVEX_IPADDR_RP_0:192.168.1.5 trailing]"},
        {"", rp0, "Invalid IP address [ORVEX_IPADDR_RP_0:]"},
        {nullptr, make_loc(ORVEX_FRU_NONE, 0), "Invalid FRU 3"},
        {nullptr, make_loc(9, 0), "Invalid FRU 9"},
        {nullptr, make_loc(ORVEX_FRU_RP, 300), "Slot 300 is outside the internal address plan"},
    };
    // The first three cases fail on the override text of RP 0. The others name different
    // locations, to which that variable does not apply, and fail on the FRU type or the slot.
    for (const Case &c : cases) {
        set("ORVEX_IPADDR_RP_0", c.override_value);
        Capture cap;
        uint32_t addr = untouched;
        EXPECT_EQ(orvex_location_get_addr(&c.loc, &addr), EINVAL) << loc_text(c.loc);
        EXPECT_EQ(addr, untouched);
        EXPECT_EQ(cap.count_trace(TRACE_LEVEL_ERROR, c.trace), 1) << c.trace;
    }
    uint32_t addr = 0;
    EXPECT_EQ(orvex_location_get_addr(nullptr, &addr), EINVAL);
    EXPECT_EQ(orvex_location_get_addr(&rp0, nullptr), EINVAL);
}

TEST_F(SlotAddr, LocationAddressOfTheCallingFru) {
    enter("cluster");
    set_active_rp("0");
    set_local("ORVEX_FRU_FP", "1");
    uint32_t addr = 0;
    ASSERT_EQ(orvex_location_get_addr(ORVEX_LOC_LOCAL, &addr), 0);
    // The caller is FP slot 1 and the active RP is in slot 0, which gives subnet 0, FRU octet 2
    // and host 1.
    EXPECT_EQ(addr, host_of("10.0.2.1"));

    // The CPLD path of local resolution: its error is the answer.
    set_local(nullptr, nullptr);
    // The directory stays empty, so with the local variables gone the slot has no source left.
    TempDir cpld;
    set("ORVEX_CPLD_ROOT", (cpld.path() + "/").c_str());
    addr = 0xDEADBEEF;
    // The error of the failed resolution is handed through as ENOENT, not folded into EINVAL, so
    // callers can tell a caller that cannot be placed from a bad argument.
    EXPECT_EQ(orvex_location_get_addr(ORVEX_LOC_LOCAL, &addr), ENOENT);
    EXPECT_EQ(addr, 0xDEADBEEFu);
}

TEST_F(SlotAddr, LocationAddressWithAChassisOnASingleChassisPlatformIsRefused) {
    enter("dual_eobc");
    Capture cap;
    const orvex_loc_t fp = make_loc(ORVEX_FRU_FP, 0, -1, 1);
    uint32_t addr = 0;
    // The slot address is refused with 0 and its trace; this function turns that 0 into EINVAL
    // instead of returning it as an address.
    EXPECT_EQ(orvex_location_get_addr(&fp, &addr), EINVAL);
    EXPECT_EQ(cap.count_trace(TRACE_LEVEL_ERROR,
                              "Chassis 1 given on a platform without multiple chassis"),
              1);
}

// ---- Decoding ----

TEST_F(SlotAddr, DecodingByTheSecondOctet) {
    enter("dual_eobc");  // node base 200, FC bays carry the subnet
    set_active_rp("1");
    struct Case {
        const char *addr;
        int result;
        orvex_loc_t loc;
    } cases[] = {
        {"10.130.2.0", 0, make_loc(ORVEX_FRU_FP, 0, -1, 2)},
        {"10.0.1.1", 0, make_loc(ORVEX_FRU_RP, 1)},
        {"10.1.5.3", 0, make_loc(ORVEX_FRU_FC, 3, 1)},
        {"10.2.0.105", 0, make_loc(ORVEX_FRU_CC, 5)},
        {"10.2.0.1", 0, make_loc(ORVEX_FRU_RP, 1, 0)},
        {"11.0.1.1", EINVAL, make_loc(ORVEX_FRU_NONE, -1)},
        {"127.0.1.1", EINVAL, make_loc(ORVEX_FRU_NONE, -1)},
        {"10.50.1.1", EINVAL, make_loc(ORVEX_FRU_NONE, -1)},
        {"10.4.1.1", EINVAL, make_loc(ORVEX_FRU_NONE, -1)},
        {"10.127.1.1", EINVAL, make_loc(ORVEX_FRU_NONE, -1)},
        // No FRU type behind the third octet, no role or CC slot behind the
        // host number: refused instead of decoding nonsense.
        {"10.0.0.1", EINVAL, make_loc(ORVEX_FRU_NONE, -1)},
        {"10.0.7.1", EINVAL, make_loc(ORVEX_FRU_NONE, -1)},
        {"10.129.0.1", EINVAL, make_loc(ORVEX_FRU_NONE, -1)},
        {"10.2.0.0", EINVAL, make_loc(ORVEX_FRU_NONE, -1)},
        {"10.3.0.99", EINVAL, make_loc(ORVEX_FRU_NONE, -1)},
        // Role addresses have a third octet of 0: a centralized slot address
        // whose reference slot is 2 or 3 is no role of another unit.
        {"10.2.3.5", EINVAL, make_loc(ORVEX_FRU_NONE, -1)},
        {"10.3.1.1", EINVAL, make_loc(ORVEX_FRU_NONE, -1)},
    };
    for (const Case &c : cases) {
        orvex_loc_t loc = make_loc(ORVEX_FRU_BP, 9, 9, 9, 9);
        EXPECT_EQ(orvex_get_fru_location(host_of(c.addr), &loc), c.result) << c.addr;
        EXPECT_TRUE(same_loc(loc, c.loc)) << c.addr << ": " << loc_text(loc);
        EXPECT_EQ(orvex_get_fru_location(host_of(c.addr), nullptr), c.result) << c.addr;
    }
    set("ORVEX_DYNAMIC_LAUNCH", "1");
    orvex_loc_t loc{};
    EXPECT_EQ(orvex_get_fru_location(host_of("127.0.1.1"), &loc), 0);
    EXPECT_TRUE(same_loc(loc, make_loc(ORVEX_FRU_RP, 1))) << loc_text(loc);
    EXPECT_EQ(orvex_get_fru_location(host_of("10.0.1.1"), &loc), EINVAL);
}

TEST_F(SlotAddr, DecodingNodeNumbersAgainstTheNodeBase) {
    enter("cluster");
    struct Case {
        const char *node_base;
        const char *addr;
        int result;
        orvex_loc_t loc;
    } cases[] = {
        {"100", "10.103.5.7", EINVAL, make_loc(ORVEX_FRU_NONE, -1, -1, -1, 3)},
        {"100", "10.130.2.0", 0, make_loc(ORVEX_FRU_FP, 0, -1, 2, 30)},
        // Without a node base there are no node addresses: the second octet
        // is a slot, role or chassis subnet.
        {"0", "10.0.1.1", 0, make_loc(ORVEX_FRU_RP, 1, -1, -1, 0)},
        {"0", "10.1.1.1", 0, make_loc(ORVEX_FRU_RP, 1, -1, -1, 0)},
        {"0", "10.130.2.0", 0, make_loc(ORVEX_FRU_FP, 0, -1, 2, 0)},
    };
    for (const Case &c : cases) {
        set_pexa("PEXAKEY_CHASSIS_ATTRS_CLUSTER_ADDR_NODE_BASE", c.node_base);
        orvex_loc_t loc{};
        EXPECT_EQ(orvex_get_fru_location(host_of(c.addr), &loc), c.result) << c.addr;
        EXPECT_TRUE(same_loc(loc, c.loc)) << c.addr << ": " << loc_text(loc);
    }
}

TEST_F(SlotAddr, DecodingAnUnresolvableRoleReturnsTheResolutionError) {
    enter("cluster", /*empty_store=*/true);
    orvex_loc_t loc{};
    EXPECT_EQ(orvex_get_fru_location(host_of("10.2.0.1"), &loc), EAGAIN);
    // The role is looked up even when no record is asked for, so the lookup error shows here too.
    EXPECT_EQ(orvex_get_fru_location(host_of("10.2.0.1"), nullptr), EAGAIN);
    // CC roles exist only with redundant CCs.
    EXPECT_EQ(orvex_get_fru_location(host_of("10.3.0.6"), &loc), EINVAL);
    // Host number 104 holds its slot, 104 - 100 = 4, so it decodes with the empty store.
    EXPECT_EQ(orvex_get_fru_location(host_of("10.2.0.104"), &loc), 0);
    EXPECT_TRUE(same_loc(loc, make_loc(ORVEX_FRU_CC, 4))) << loc_text(loc);
}

TEST_F(SlotAddr, BayForFc) {
    enter("dual_eobc");
    Capture cap;
    orvex_loc_t fc = make_loc(ORVEX_FRU_FC, 2);
    // The bay field is narrower than the argument: 0x10001 is 65537, its low 16 bits are 1, and 1
    // is stored. The trace shows the full number.
    EXPECT_EQ(orvex_loc_set_bay_for_fc(&fc, 0x10001u), 0);
    EXPECT_EQ(fc.baynum, 1);
    EXPECT_EQ(cap.count_trace(TRACE_LEVEL_NOTICE, "Setting baynum to  65537 for FC FRU"), 1);
    orvex_loc_t rp = make_loc(ORVEX_FRU_RP, 1);
    // For an RP, and for a null record below, the call succeeds and changes nothing; the debug
    // trace is the only sign.
    EXPECT_EQ(orvex_loc_set_bay_for_fc(&rp, 1), 0);
    EXPECT_EQ(rp.baynum, -1);
    EXPECT_EQ(orvex_loc_set_bay_for_fc(nullptr, 1), 0);
    EXPECT_EQ(cap.count_trace(TRACE_LEVEL_DEBUG, "Not updating baynum"), 2);
    // Decoding a slot address without a record still takes the bay step.
    EXPECT_EQ(orvex_get_fru_location(host_of("10.1.5.3"), nullptr), 0);
    EXPECT_EQ(cap.count_trace(TRACE_LEVEL_DEBUG, "Not updating baynum"), 3);
    set_pexa("PEXAKEY_CHASSIS_ATTRS_ORVEX_LOC_BAY_RP_FOR_FC", "false");
    // With the attribute off even an FC is left alone: bay 0 is asked for and the 1 from the first
    // call stays.
    EXPECT_EQ(orvex_loc_set_bay_for_fc(&fc, 0), 0);
    EXPECT_EQ(fc.baynum, 1);
}

// ---- Round trip over every valid location of two example chassis ----

struct RoundTripChassis {
    const char *name;
    bool dynamic;
    size_t locations;  // FRU types and slots, on every chassis
};

// GoogleTest finds this function by argument-dependent lookup and uses it in failure messages;
// without it the parameter would print as raw bytes.
void PrintTo(const RoundTripChassis &c, std::ostream *os) {
    *os << c.name << (c.dynamic ? " under dynamic launch" : "");
}

class SlotAddrRoundTrip : public AddrEnv, public ::testing::WithParamInterface<RoundTripChassis> {};

// ORVEX_FRU_NONE is left out because it names no unit and has no address to decode.
constexpr orvex_fru_t kFrus[] = {ORVEX_FRU_RP, ORVEX_FRU_FP, ORVEX_FRU_CC, ORVEX_FRU_FC,
                                 ORVEX_FRU_BP};

// Every location the chassis has: each FRU type and valid slot, on the
// local chassis and on each valid chassis number. The subnet a location is
// reached on is only recorded for an FC whose bay carries it.
std::vector<orvex_loc_t> valid_locations(bool with_chassis, bool fc_bay_carries_subnet,
                                         uint32_t subnet) {
    std::vector<orvex_loc_t> out;
    // -1 stands for the local chassis and is always in the list. The loop below adds numbers only
    // if with_chassis is set, and stops at 127, the last that fits 128 + c into an octet.
    std::vector<int> chassis = {-1};
    for (int c = 0; with_chassis && c <= 127; ++c)
        if (orvex_chassis_number_valid(c)) chassis.push_back(c);
    for (int c : chassis)
        for (orvex_fru_t fru : kFrus)
            for (int slot = 0; slot <= 255; ++slot) {
                if (!orvex_fru_slot_valid(fru, slot)) continue;
                // In the chassis form the chassis number fills the second octet and leaves no room
                // for a subnet. An FC there cannot get its bay back, so -1 is expected.
                bool carries = fru == ORVEX_FRU_FC && fc_bay_carries_subnet && c == -1;
                out.push_back(make_loc(fru, slot, carries ? static_cast<int>(subnet) : -1, c));
            }
    return out;
}

TEST_P(SlotAddrRoundTrip, EveryValidLocationDecodesBackToItself) {
    enter(GetParam().name);
    // Asked before dynamic launch is switched on, because dynamic launch admits chassis numbers on
    // a single chassis too.
    const bool multi_chassis = orvex_platform_supports_multi_chassis() != 0;
    if (GetParam().dynamic) set("ORVEX_DYNAMIC_LAUNCH", "1");
    set_active_rp("1");              // distributed forms put local slots on subnet 1
    set_local("ORVEX_FRU_RP", "0");  // dual EOBC subnets: subnet 1 as well
    const bool fc_bay =
        pexa_get_boolean(nullptr, "PEXAKEY_CHASSIS_ATTRS_ORVEX_LOC_BAY_RP_FOR_FC", 0) != 0;
    const std::vector<orvex_loc_t> locs = valid_locations(multi_chassis, fc_bay, 1);
    // A fixed count keeps the loop from passing on an empty or shortened list. For dual_eobc it is
    // 2 + 2 + 8 + 4 + 2 = 18; for cluster 4 * 2 + 6 = 14 locations on each of 5 chassis, the local
    // one included, make 70.
    ASSERT_EQ(locs.size(), GetParam().locations);
    // The two forms need separate sets: with both on subnet 1, one location can get the same
    // address from each, which is no clash.
    std::set<uint32_t> slot_addrs;
    std::set<uint32_t> eobc_addrs;
    for (const orvex_loc_t &loc : locs) {
        const uint32_t addr = orvex_get_slot_addr(1, loc, 0);
        // Subnet 1 is passed to match the setup. Where the argument counts it is used directly,
        // and with dual subnets the local RP in slot 0 leads to subnet 1 as well.
        const uint32_t eobc = orvex_get_slot_addr_for_eobc_v2(1, &loc);
        for (uint32_t a : {addr, eobc}) {
            // The record starts with values that no expected location holds, so a field the
            // decoder skips makes the comparison fail.
            orvex_loc_t back = make_loc(ORVEX_FRU_BP, 99, 99, 99, 99);
            ASSERT_EQ(orvex_get_fru_location(ntohl(a), &back), 0)
                << dotted(a) << " of " << loc_text(loc);
            EXPECT_TRUE(same_loc(back, loc))
                << loc_text(loc) << " -> " << dotted(a) << " -> " << loc_text(back);
        }
        // No two places share an address.
        EXPECT_TRUE(slot_addrs.insert(addr).second) << dotted(addr);
        EXPECT_TRUE(eobc_addrs.insert(eobc).second) << dotted(eobc);
    }
}

INSTANTIATE_TEST_SUITE_P(ExampleChassis, SlotAddrRoundTrip,
                         // dual_eobc: RP 0-1, FP 0-1, CC 2-9, FC 0-3, BP 0-1;
                         // cluster: RP, FP, FC, BP 0-1 and CC 0-5 on the local
                         // chassis and on chassis 1 to 4.
                         ::testing::Values(RoundTripChassis{"dual_eobc", false, 18},
                                           RoundTripChassis{"cluster", false, 70},
                                           RoundTripChassis{"cluster", true, 70}),
                         [](const ::testing::TestParamInfo<RoundTripChassis> &param) {
                             // GoogleTest requires unique parameter names, and cluster appears
                             // twice, so the dynamic run needs the suffix.
                             return std::string(param.param.name) +
                                    (param.param.dynamic ? "_dynamic" : "");
                         });

}  // namespace
}  // namespace orvex_test
