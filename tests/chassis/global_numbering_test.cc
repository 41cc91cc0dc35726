// Global slot numbering across chassis, whole-location validity and the
// 4-tuple scheme switches.
#include <gtest/gtest.h>

#include <vector>

#include "multichassis_world.h"
#include "orvex_svcs.h"
#include "test_support.h"

using mc_test::make_loc;
using orvex_test::ScopedEnv;

namespace {

// Chassis count 2; reservations CC 6, FC 3, RP 2, FP 2, BP 1; counts CC 4
// (from slot 0), FC 3, RP 2, FP 2, BP 1; a single-chassis platform.
// Blocks: CC 0..7, FC 12..17, RP 18..21, FP 22..25, BP 26..27.
constexpr const char *kGeometry = R"(
PEXAKEY_CHASSIS_ATTRS_MAX_CHASSIS_COUNT 2
PEXAKEY_CHASSIS_ATTRS_MIN_CHASSIS 0
PEXAKEY_CHASSIS_ATTRS_MAX_CHASSIS 1
PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_CC_PF 6
PEXAKEY_CHASSIS_ATTRS_MIN_SLOT_CC_PF 0
PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_FC_PF 3
PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_RP_PF 2
PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_FP_PF 2
PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_BP 1
PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_CC 4
PEXAKEY_CHASSIS_ATTRS_MIN_SLOT_CC 0
PEXAKEY_CHASSIS_ATTRS_MAX_SLOT_CC 3
PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_FC 3
PEXAKEY_CHASSIS_ATTRS_MIN_SLOT_FC 0
PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_RP 2
PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_FP 2
PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_BP 1
PEXAKEY_CHASSIS_ATTRS_MAX_BAYS_PER_CC 2
PEXAKEY_CHASSIS_ATTRS_STACKING false
PEXAKEY_CHASSIS_ATTRS_REMOTE_CHASSIS_HA false
PEXAKEY_CHASSIS_ATTRS_BP_FRU false
)";

// Each test starts on the single-chassis geometry above; multi_chassis() switches the running test
// to a multi-chassis platform. The local FRU and slot variables are held by pointer because only
// tests that call it need them.
class GlobalNumbering : public ::testing::Test {
protected:
    GlobalNumbering() : platform_(kGeometry), dynamic_("ORVEX_DYNAMIC_LAUNCH", nullptr) {}

    // Makes the platform multi-chassis and the caller a BP or an RP.
    void multi_chassis(const char *local_fru) {
        // These two keys override the false values of the geometry text; the slot counts and
        // reservations stay as they are, so the numbers in the tests remain comparable.
        pexa_sim_set("PEXAKEY_CHASSIS_ATTRS_STACKING", "true");
        pexa_sim_set("PEXAKEY_CHASSIS_ATTRS_BP_FRU", "true");
        local_fru_ = std::make_unique<ScopedEnv>("ORVEX_FRU_LOCAL", local_fru);
        local_slot_ = std::make_unique<ScopedEnv>("ORVEX_SLOT_LOCAL", "0");
    }

    mc_test::GeometryPlatform platform_;
    ScopedEnv dynamic_;
    std::unique_ptr<ScopedEnv> local_fru_;
    std::unique_ptr<ScopedEnv> local_slot_;
};

// A block starts at the chassis count times the reservations before it and ends after the chassis
// count times the slots in use. FC starts at 2 * 6 = 12 and ends at 12 + 2 * 3 - 1 = 17. CC
// reserves 12 numbers but uses 2 * 4, so 8 to 11 belong to no slot.
TEST_F(GlobalNumbering, BlocksFollowTheChassisCountAndReservations) {
    struct Case {
        orvex_fru_t fru;
        int start, end;
    } const cases[] = {{ORVEX_FRU_CC, 0, 7},
                       {ORVEX_FRU_FC, 12, 17},
                       {ORVEX_FRU_RP, 18, 21},
                       {ORVEX_FRU_FP, 22, 25},
                       {ORVEX_FRU_BP, 26, 27},
                       {ORVEX_FRU_NONE, -1, -1},
                       {6, -1, -1},
                       {0xFFFFFFFFu, -1, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE("fru " + std::to_string(c.fru));
        EXPECT_EQ(orvex_global_slot_start(c.fru), c.start);
        EXPECT_EQ(orvex_global_slot_end(c.fru), c.end);
    }
    // The space covers the reservations, not the slots in use: 2 * (6 + 3 + 2 + 2 + 1) = 28.
    EXPECT_EQ(orvex_max_abs_slot_number(), 28);
}

TEST_F(GlobalNumbering, LocationToAbsolute) {
    struct Case {
        orvex_loc_t loc;
        int expected;
    } const cases[] = {
        {make_loc(ORVEX_FRU_RP, 0, 0, 1), 20},
        {make_loc(ORVEX_FRU_FP, 1, 0, 1), 25},
        {make_loc(ORVEX_FRU_CC, 3, 0, 1), 7},
        {make_loc(ORVEX_FRU_RP, 1, 0, -1), 19},
        {make_loc(ORVEX_FRU_RP, 1, 0, 0), 19},
        {make_loc(ORVEX_FRU_RP, 1, 0, 3), -1},
        {make_loc(ORVEX_FRU_RP, -1, 0, 1), -1},
        {make_loc(ORVEX_FRU_NONE, 0, 0, 1), -1},
        {make_loc(7, 0, 0, 1), -1},
        // A slot beyond the type's count would take the number of a slot
        // of the next chassis (BP 0 of chassis 2 is 28, RP 0 of chassis 1 20).
        {make_loc(ORVEX_FRU_BP, 1, 0, 1), -1},
        {make_loc(ORVEX_FRU_RP, 2, 0, -1), -1},
        {make_loc(ORVEX_FRU_BP, 0, 0, 2), 28},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(mc_test::loc_text(c.loc));
        EXPECT_EQ(orvex_global_location_to_absolute(&c.loc), c.expected);
    }
}

// The inverse divides the offset in the block by the slots per chassis: 25 - 22 = 3, and 3 / 2
// gives chassis 1, slot 1. On this single-chassis platform chassis 0 comes back as -1, as for 18.
// The gap number 8, the end 28 and negative numbers give an empty record.
TEST_F(GlobalNumbering, AbsoluteToLocationAndType) {
    struct Case {
        int g;
        orvex_loc_t expected;
    } const cases[] = {
        {25, make_loc(ORVEX_FRU_FP, 1, -1, 1)},     {18, make_loc(ORVEX_FRU_RP, 0, -1, -1)},
        {5, make_loc(ORVEX_FRU_CC, 1, -1, 1)},      {27, make_loc(ORVEX_FRU_BP, 0, -1, 1)},
        {8, make_loc(ORVEX_FRU_NONE, -1, -1, -1)},  {28, make_loc(ORVEX_FRU_NONE, -1, -1, -1)},
        {-3, make_loc(ORVEX_FRU_NONE, -1, -1, -1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("g " + std::to_string(c.g));
        // The record starts full of nines, so a field that the call forgets to write shows up in
        // the comparison, also where the result is an empty record.
        orvex_loc_t loc = make_loc(ORVEX_FRU_FC, 9, 9, 9, 9);
        orvex_global_absolute_to_location(c.g, &loc);
        EXPECT_TRUE(orvex_loc_equal(&loc, &c.expected)) << mc_test::loc_text(loc);
        EXPECT_EQ(orvex_global_absolute_to_fru_type(c.g), c.expected.fru);
    }
    orvex_global_absolute_to_location(25, nullptr);  // no record to fill
}

TEST_F(GlobalNumbering, EveryNumberOfASlotConvertsBackToItself) {
    int slots = 0;
    for (int g = 0; g < orvex_max_abs_slot_number(); ++g) {
        orvex_loc_t loc{};
        orvex_global_absolute_to_location(g, &loc);
        // Numbers in the unused part of the CC reservation, 8 to 11, have no slot to convert back.
        if (loc.fru == ORVEX_FRU_NONE) continue;
        ++slots;
        EXPECT_EQ(orvex_global_location_to_absolute(&loc), g) << mc_test::loc_text(loc);
    }
    // The count stops the loop from passing by skipping too much: 24 of the 28 numbers must be
    // real slots.
    EXPECT_EQ(slots, 2 * (4 + 3 + 2 + 2 + 1));
}

// Store data that each key allows but whose blocks would overlap: no
// number is answered that could belong to another unit.
TEST_F(GlobalNumbering, OverlappingLayoutsAreRefused) {
    struct Key {
        const char *name, *value;
    };
    struct Case {
        const char *what;
        std::vector<Key> keys;
        orvex_loc_t probe;  // numbered as another type's unit without the check
        const char *trace;
    } const cases[] = {
        {"255 chassis of 260 CC slots: the starts pass 16 bits",
         {{"PEXAKEY_CHASSIS_ATTRS_MAX_CHASSIS_COUNT", "255"},
          {"PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_CC_PF", "250"},
          {"PEXAKEY_CHASSIS_ATTRS_MIN_SLOT_CC_PF", "10"}},
         make_loc(ORVEX_FRU_FC, 0, 0, 1),
         "Global numbering refused: 255 chassis of 268 reserved slots exceed 16 bits"},
        {"128 chassis of 256 slots: the size of the space passes 16 bits",
         {{"PEXAKEY_CHASSIS_ATTRS_MAX_CHASSIS_COUNT", "128"},
          {"PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_CC_PF", "248"}},
         make_loc(ORVEX_FRU_FC, 0, 0, 1),
         "Global numbering refused: 128 chassis of 256 reserved slots exceed 16 bits"},
        {"three RP slots in a block of two per chassis",
         {{"PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_RP", "3"}},
         make_loc(ORVEX_FRU_RP, 2, 0, 1),
         "Global numbering refused: FRU 0 has 3 slots per chassis but reserves 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const Key &k : c.keys) ASSERT_EQ(pexa_sim_set(k.name, k.value), 0);
        orvex_test::Capture cap;
        EXPECT_EQ(orvex_global_location_to_absolute(&c.probe), -1);
        EXPECT_EQ(cap.count_trace(TRACE_LEVEL_ERROR, c.trace), 1);
        EXPECT_EQ(orvex_global_slot_start(ORVEX_FRU_FC), -1);
        EXPECT_EQ(orvex_global_slot_end(ORVEX_FRU_CC), -1);
        EXPECT_EQ(orvex_max_abs_slot_number(), 0);
        for (int g : {0, 20, 764, 1019}) {
            EXPECT_EQ(orvex_global_absolute_to_fru_type(g), ORVEX_FRU_NONE) << g;
            orvex_loc_t loc = make_loc(ORVEX_FRU_FC, 9, 9, 9, 9);
            orvex_global_absolute_to_location(g, &loc);
            EXPECT_EQ(loc.fru, ORVEX_FRU_NONE) << g;
        }
        EXPECT_EQ(orvex_is_vslot_in_range(1, c.probe.fru, 0), 0);
        ASSERT_EQ(pexa_sim_reload(), 0);
    }
    // The largest space that fits is still numbered.
    pexa_sim_set("PEXAKEY_CHASSIS_ATTRS_MAX_CHASSIS_COUNT", "255");
    pexa_sim_set("PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_CC_PF", "114");
    EXPECT_EQ(orvex_max_abs_slot_number(), 255 * (114 + 3 + 2 + 2 + 1));
    const orvex_loc_t last_bp = make_loc(ORVEX_FRU_BP, 0, 0, 254);
    EXPECT_EQ(orvex_global_location_to_absolute(&last_bp), 255 * 121 + 254);
    ASSERT_EQ(pexa_sim_reload(), 0);
}

TEST_F(GlobalNumbering, VirtualSlotRange) {
    uint16_t first = 0, last = 0;
    // Chassis 1 holds the second pair of the RP block: 18 + 1 * 2 = 20 up to 21.
    orvex_get_virtual_slot_range(1, ORVEX_FRU_RP, &first, &last);
    EXPECT_EQ(first, 20);
    EXPECT_EQ(last, 21);
    // On a single-chassis platform chassis -1 means chassis 0, here with CC slots 0 to 3.
    orvex_get_virtual_slot_range(-1, ORVEX_FRU_CC, &first, &last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 3);
    orvex_get_virtual_slot_range(1, ORVEX_FRU_NONE, &first, &last);
    // Both bounds at 0xFFFF mean that there is no such range.
    EXPECT_EQ(first, 0xFFFF);
    EXPECT_EQ(last, 0xFFFF);
    // Both ends belong to the range; 19 is chassis 0's last RP and 22 the first FP.
    for (int v : {20, 21}) EXPECT_EQ(orvex_is_vslot_in_range(1, ORVEX_FRU_RP, v), 1) << v;
    for (int v : {19, 22, -1}) EXPECT_EQ(orvex_is_vslot_in_range(1, ORVEX_FRU_RP, v), 0) << v;
    orvex_get_virtual_slot_range(1, ORVEX_FRU_RP, nullptr, nullptr);
}

TEST_F(GlobalNumbering, MultiChassisNeedsAChassisExceptOnTheBp) {
    multi_chassis("ORVEX_FRU_RP");
    const orvex_loc_t no_chassis = make_loc(ORVEX_FRU_RP, 1, 0, -1);
    const orvex_loc_t chassis0 = make_loc(ORVEX_FRU_RP, 1, 0, 0);
    // With the single-chassis geometry both of these locations are number 19. Once the platform is
    // multi-chassis, neither a missing chassis nor chassis 0 is accepted from an RP.
    EXPECT_EQ(orvex_global_location_to_absolute(&no_chassis), -1);
    EXPECT_EQ(orvex_global_location_to_absolute(&chassis0), -1);
    uint16_t first = 0, last = 0;
    orvex_get_virtual_slot_range(-1, ORVEX_FRU_RP, &first, &last);
    EXPECT_EQ(first, 0xFFFF);
    EXPECT_EQ(last, 0xFFFF);
    // A range that does not exist holds nothing, -1 included.
    EXPECT_EQ(orvex_is_vslot_in_range(-1, ORVEX_FRU_RP, -1), 0);
}

// The platform is the same as in the test before and only the caller's FRU differs: 18 + 0 * 2 + 1
// = 19.
TEST_F(GlobalNumbering, OnTheBpALocationWithoutChassisIsChassisZero) {
    multi_chassis("ORVEX_FRU_BP");
    const orvex_loc_t no_chassis = make_loc(ORVEX_FRU_RP, 1, 0, -1);
    EXPECT_EQ(orvex_global_location_to_absolute(&no_chassis), 19);
}

// Stricter than the numbering: the chassis must be given, so -1 fails here although it can be
// numbered on this platform, and the third field may not be -1 either. Its upper limit depends on
// the type: 1 is fine for RP and CC but not for FP, and 2 is too much for a CC with two bays.
TEST_F(GlobalNumbering, WholeLocationValidity) {
    struct Case {
        orvex_loc_t loc;
        int valid;
    } const cases[] = {
        {make_loc(ORVEX_FRU_RP, 0, 0, 1), 1},
        {make_loc(ORVEX_FRU_RP, 1, 1, 0), 1},
        {make_loc(ORVEX_FRU_CC, 3, 1, 1), 1},
        {make_loc(ORVEX_FRU_RP, 0, -1, 1), 0},
        {make_loc(ORVEX_FRU_RP, 0, 0, 2), 0},
        {make_loc(ORVEX_FRU_RP, 0, 0, -1), 0},
        {make_loc(ORVEX_FRU_NONE, 0, 0, 1), 0},
        {make_loc(ORVEX_FRU_RP, 2, 0, 1), 0},
        {make_loc(ORVEX_FRU_FP, 0, 1, 1), 0},
        {make_loc(ORVEX_FRU_CC, 3, 2, 1), 0},
        {make_loc(9, 0, 0, 1), 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(orvex_global_loc_valid(&c.loc), c.valid) << mc_test::loc_text(c.loc);
    }
    EXPECT_EQ(orvex_global_loc_valid(nullptr), 0);
    EXPECT_EQ(orvex_global_loc_valid(ORVEX_LOC_LOCAL), 0);
}

TEST_F(GlobalNumbering, FourTupleSchemesFollowTheStoreExceptOnTheBp) {
    // The geometry has neither four-tuple key, and a missing key reads as off.
    EXPECT_EQ(orvex_is_4_tuple_scheme_enabled(), 0);
    pexa_sim_set("PEXAKEY_CHASSIS_ATTRS_FOUR_TUPLE_BACKEND", "true");
    pexa_sim_set("PEXAKEY_CHASSIS_ATTRS_FOUR_TUPLE_INTERFACE_NAME", "true");
    EXPECT_EQ(orvex_is_4_tuple_scheme_enabled(), 1);
    EXPECT_EQ(orvex_is_4_tuple_interface_name_scheme_enabled(), 1);
    // The store keys stay true; it is the move to the BP that turns both schemes off.
    multi_chassis("ORVEX_FRU_BP");
    EXPECT_EQ(orvex_is_4_tuple_scheme_enabled(), 0);
    EXPECT_EQ(orvex_is_4_tuple_interface_name_scheme_enabled(), 0);
}

TEST_F(GlobalNumbering, ALocationPointerIsAContract) {
    // Unlike the conversion in the other direction, which accepts a null record, this one does not
    // survive a null location. The death test runs the call in a child process, so the other tests
    // go on.
    EXPECT_DEATH(orvex_global_location_to_absolute(nullptr), "");
}

}  // namespace
