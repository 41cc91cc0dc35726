// Hostile locations, numbers and overrides at the address plan: an answer
// is an address of the plan or 0, never another network.
#include <arpa/inet.h>
#include <errno.h>
#include <limits.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chassis_sim.h"
#include "hostile_inputs.h"
#include "multichassis_world.h"

namespace {

using namespace orvex_test;

using MultiChassisRobustness = mc_test::TwoChassisTest;

// Explicit chassis numbers are allowed here; those beyond the plan give 0.
TEST_F(MultiChassisRobustness, AddressesOfExtremeChassis) {
    for (const orvex_loc_t &loc : hostile_locations()) {
        SCOPED_TRACE(describe(loc));
        for (int flag : {0, 1}) {
            // The flag serves as both the active and the local argument, so two of the four
            // combinations run. After ntohl the first octet is the top byte, which makes the shift
            // by 24 a check of the network.
            const uint32_t addr = ntohl(orvex_get_slot_addr(flag, loc, flag));
            EXPECT_TRUE(addr == 0 || (addr >> 24) == 10) << addr;
        }
        uint32_t addr = 0;
        const int rc = orvex_location_get_addr(&loc, &addr);
        EXPECT_TRUE(rc == 0 || rc == EINVAL) << rc;
        const uint32_t eobc = ntohl(orvex_get_slot_addr_for_eobc_v2(0, &loc));
        EXPECT_TRUE(eobc == 0 || (eobc >> 24) == 10) << eobc;
        orvex_propdir_ctx_t ctx = 0;
        for (const std::string &fru : hostile_texts()) {
            // The hostile text replaces the caller's own FRU type for one round only, so the next
            // round starts from the restored environment.
            orvex_test::ScopedEnv local_fru("ORVEX_FRU", fru.c_str());
            const int ctx_rc = orvex_get_chassis_fru_propdir_context(&loc, &ctx);
            // The fixture has two chassis, so a number above 2 must be refused whatever ORVEX_FRU
            // holds. For the other locations the result is left open, and the call only has to
            // return.
            if (loc.chassisnum > 2) {
                EXPECT_EQ(ctx_rc, EINVAL);
            }
        }
    }
}

TEST(ApiRobustness, AddressesOfExtremeLocations) {
    SimChassis chassis("example");
    // The environment places the caller as the RP in slot 1, which the local forms and
    // ORVEX_LOC_LOCAL below rely on.
    chassis.set_env("ORVEX_FRU_LOCAL", "ORVEX_FRU_RP");
    chassis.set_env("ORVEX_SLOT_LOCAL", "1");
    // With this attribute an FC takes its subnet from its bay, so hostile bay numbers reach the
    // second octet.
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_ORVEX_LOC_BAY_RP_FOR_FC", "true");
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_REDUNDANT_RPS", "true");
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_EOBC_RP_SLOT_BASED_IP", "true");
    ASSERT_NE(chassis.handle(), nullptr);
    // Zero reads the same in both byte orders, so it can be tested before the conversion.
    auto first_octet_ok = [](uint32_t net) { return net == 0 || (ntohl(net) >> 24) == 10; };
    for (orvex_loc_t loc : hostile_locations()) {
        loc.chassisnum = -1;  // an explicit chassis needs a multi-chassis platform
        SCOPED_TRACE(describe(loc));
        // INT_MIN covers a flag that is nonzero without being 1.
        for (int flag : {0, 1, INT_MIN}) {
            EXPECT_TRUE(first_octet_ok(orvex_get_slot_addr(flag, loc, flag)));
            EXPECT_TRUE(first_octet_ok(orvex_get_role_addr(flag, loc, flag)));
        }
        for (int subnet : kNumbers) {
            EXPECT_TRUE(first_octet_ok(orvex_get_slot_addr_for_eobc(subnet, loc)));
            EXPECT_TRUE(first_octet_ok(orvex_get_slot_addr_for_eobc_v2(subnet, &loc)));
            // Neither null nor the local sentinel points to a record, so the EOBC form has to
            // answer without reading through them.
            EXPECT_TRUE(first_octet_ok(orvex_get_slot_addr_for_eobc_v2(subnet, nullptr)));
            EXPECT_TRUE(first_octet_ok(orvex_get_slot_addr_for_eobc_v2(subnet, ORVEX_LOC_LOCAL)));
        }
        uint32_t addr = 0;
        const int rc = orvex_location_get_addr(&loc, &addr);
        EXPECT_TRUE(rc == 0 || rc == EINVAL) << rc;
        EXPECT_TRUE(first_octet_ok(orvex_get_pri_roleaddr(loc.fru, loc.slotnum)));
        // The call may write the bay, so it works on a copy. It returns 0 whether or not the FRU
        // is one whose bay is set.
        orvex_loc_t copy = loc;
        EXPECT_EQ(orvex_loc_set_bay_for_fc(&copy, 0xFFFFFFFFu), 0);
    }
    uint32_t addr = 0;
    EXPECT_EQ(orvex_location_get_addr(nullptr, &addr), EINVAL);
    EXPECT_EQ(orvex_location_get_addr(ORVEX_LOC_LOCAL, nullptr), EINVAL);
    // Here the sentinel is a valid input: it stands for the calling FRU, the RP in slot 1 set
    // above.
    EXPECT_EQ(orvex_location_get_addr(ORVEX_LOC_LOCAL, &addr), 0);
    // Board models whose every bay has a window, and texts of no model.
    chassis.set_env("ORVEX_BOARDIO_KESTREL_REG0", "0xC8000000");
    for (const std::string &subtype : {std::string("7TF"), std::string("6VB"), kLong, kBinary}) {
        chassis.write_cpld("board_subtype", subtype);
        // Only the kLong round replaces the platform type as well; the other three keep "qan".
        chassis.write_cpld("platform_type", subtype == kLong ? kBinary : "qan");
        // Every bay of these models has a window.
        for (int n : kNumbers) EXPECT_NE(orvex_subslot_virt_addr(n), 0u) << n;
    }
    for (int n : kNumbers) {
        // Nonzero asks for the primary subnet.
        EXPECT_EQ(ntohl(orvex_get_slot_baddr(n)), n ? 0x0A00FFFFu : 0x0A01FFFFu) << n;
        EXPECT_EQ(ntohl(orvex_get_role_baddr(n)), n ? 0x0A02FFFFu : 0x0A03FFFFu) << n;
        EXPECT_EQ(orvex_loc_set_bay_for_fc(nullptr, static_cast<unsigned>(n)), 0);
        EXPECT_EQ(orvex_loc_set_bay_for_fc(ORVEX_LOC_LOCAL, static_cast<unsigned>(n)), 0);
    }
    // Overrides that are no address.
    const orvex_loc_t rp1 = orvex_test::make_loc(ORVEX_FRU_RP, 1, 0);
    for (const std::string &value : hostile_texts()) {
        orvex_test::ScopedEnv override_addr("ORVEX_IPADDR_RP_1", value.c_str());
        // A bad override is an error, not a reason to fall back on the computed address, which
        // would hide the wrong setting.
        EXPECT_EQ(orvex_location_get_addr(&rp1, &addr), EINVAL);
    }
}

// Every form of the plan decodes, into a record, into nothing, and never
// through the sentinel.
TEST(ApiRobustness, AddressDecodingOfTheWholePlan) {
    SimChassis chassis("example");
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_ORVEX_LOC_BAY_RP_FOR_FC", "true");
    ASSERT_NE(chassis.handle(), nullptr);
    // The second octets cover the slot subnets 0 and 1, the role subnets 2 and 3, the gap at 4 and
    // 127, and the chassis range from 128 on.
    for (uint32_t b : {0u, 1u, 2u, 3u, 4u, 127u, 128u, 200u, 255u}) {
        for (uint32_t c : {0u, 1u, 5u, 6u, 7u, 255u}) {
            // For role addresses, 1, 2 and 6 are role host numbers, 7 and 99 lie in the gap after
            // them, and slot-based numbers start at 100.
            for (uint32_t d : {0u, 1u, 2u, 6u, 7u, 99u, 100u, 150u, 255u}) {
                const uint32_t addr = (10u << 24) | (b << 16) | (c << 8) | d;
                SCOPED_TRACE(std::to_string(addr));
                orvex_loc_t loc{};
                const int rc = orvex_get_fru_location(addr, &loc);
                // ENOENT and EAGAIN are accepted because a role address is decoded by looking up
                // the unit that holds the role, and that lookup can fail.
                EXPECT_TRUE(rc == 0 || rc == EINVAL || rc == ENOENT || rc == EAGAIN) << rc;
                if (rc == 0) {
                    EXPECT_TRUE(orvex_fru_valid(loc.fru)) << describe(loc);
                }
                // Decoding into nothing takes the same path.
                EXPECT_EQ(orvex_get_fru_location(addr, nullptr), rc);
                EXPECT_EQ(orvex_get_fru_location(addr, ORVEX_LOC_LOCAL), EINVAL);
            }
        }
    }
    orvex_loc_t loc{};
    EXPECT_EQ(orvex_get_fru_location(0, &loc), EINVAL);
    EXPECT_EQ(orvex_get_fru_location(0xFFFFFFFFu, &loc), EINVAL);
}

TEST(ApiRobustness, AddressTextsOfHostileTexts) {
    // The outputs start with recognisable values, so the checks at the end can show that refused
    // texts wrote nothing; 9 is neither AF_INET nor AF_INET6 on Linux.
    uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
    unsigned char addr[16];
    uint8_t family = 9;
    EXPECT_EQ(orvex_str_to_ether(nullptr, "00:11:22:33:44:55"), EINVAL);
    EXPECT_EQ(orvex_str_to_ether(mac, nullptr), EINVAL);
    EXPECT_EQ(string_to_ipaddr(nullptr, addr, &family), EINVAL);
    EXPECT_EQ(string_to_ipaddr("::1", nullptr, &family), EINVAL);
    EXPECT_EQ(string_to_ipaddr("::1", addr, nullptr), EINVAL);
    std::vector<std::string> texts = hostile_texts();
    texts.push_back("00:11:22:33:44:5");
    texts.push_back("00:11:22:33:44:555");
    // The explicit length keeps the embedded null, but c_str() hands over a text that ends there,
    // so the parsers see only the three groups 00:11:22.
    texts.push_back(std::string("00:11:22\0:33:44:55", 17));
    texts.push_back("1.2.3.4 ");
    texts.push_back("::ffff:1.2.3.4.5");
    for (const std::string &t : texts) {
        EXPECT_EQ(orvex_str_to_ether(mac, t.c_str()), EINVAL);
        EXPECT_EQ(string_to_ipaddr(t.c_str(), addr, &family), EINVAL);
    }
    EXPECT_EQ(mac[0], 1);
    EXPECT_EQ(family, 9);
}

}  // namespace
