// Chassis limits, per-chassis slot numbering and bay counts, on whole
// simulated chassis.
#include <limits.h>

#include <gtest/gtest.h>

#include "chassis_sim.h"

namespace {

using orvex_test::Capture;
using orvex_test::SimChassis;

// Checks slot numbering, chassis limits and bay counts against tables of expected values. Each FRU
// type owns a block of absolute slot numbers, laid end to end in the order CC, RP, FP, BP, and
// relative numbers count from the start of a block. Tests that depend on the chassis build a
// SimChassis by name and may then change single attributes with set_attr, which the following
// calls must pick up, so the order of changes and checks matters.
constexpr orvex_fru_t RP = ORVEX_FRU_RP, FP = ORVEX_FRU_FP, CC = ORVEX_FRU_CC,
                      NONE = ORVEX_FRU_NONE, FC = ORVEX_FRU_FC, BP = ORVEX_FRU_BP;

// Expected block of one FRU type. start and end are absolute slot numbers, relative_end is the
// last number counted from the block's start, and -1 stands for no slot.
struct BlockCase {
    orvex_fru_t fru;
    int start, end, relative_end;
};

// The example chassis: CC block of 6 (4 CC slots), 2 RP, 2 FP, 1 BP, 3 FC.
TEST(SlotNumbering, BlocksOfTheExampleChassis) {
    SimChassis chassis("example");
    // The CC block reserves 0 to 5 but ends at 3 because it has 4 slots, so RP starts at 6. FC has
    // no start, yet its end is still start plus relative end: -1 + 2 = 1.
    const BlockCase cases[] = {
        {CC, 0, 3, 3},  {RP, 6, 7, 1},      {FP, 8, 9, 1},   {BP, 10, 10, 0},
        {FC, -1, 1, 2}, {NONE, -1, -1, -1}, {6, -1, -1, -1}, {7, -1, -1, -1},
    };
    for (const BlockCase &c : cases) {
        SCOPED_TRACE("fru " + std::to_string(c.fru));
        EXPECT_EQ(orvex_slot_start(c.fru), c.start);
        EXPECT_EQ(orvex_slot_end(c.fru), c.end);
        EXPECT_EQ(orvex_slot_relative_end(c.fru), c.relative_end);
    }
    EXPECT_EQ(orvex_slot_relative_end_max(), 3);
}

TEST(SlotNumbering, AbsoluteAndRelativeConvertBothWays) {
    SimChassis chassis("example");
    struct Case {
        orvex_fru_t fru;
        int rel, abs;
    };
    // The result is the block start plus the relative number, if that number does not pass the
    // relative end: RP 1 gives 6 + 1 = 7, while RP 2 gives -1. FC has no start, so even its slot 0
    // has no absolute number. Cut to 16 bits, 65537 would become 1 and wrongly give slot 7.
    const Case to_abs[] = {
        {RP, 1, 7},
        {RP, 2, -1},
        {FC, 0, -1},
        {CC, 0, 0},
        {CC, 3, 3},
        {CC, 4, -1},
        {FP, 0, 8},
        {BP, 0, 10},
        {BP, 1, -1},
        {RP, -1, -1},
        {NONE, 0, -1},
        // A relative number beyond 16 bits must not wrap back into the block.
        {RP, 65537, -1},
        {RP, INT_MAX, -1},
        {CC, 65536, -1},
    };
    for (const Case &c : to_abs)
        EXPECT_EQ(orvex_slot_absolute(c.fru, c.rel), c.abs) << c.fru << "/" << c.rel;

    struct Back {
        int abs;
        orvex_fru_t fru;
        int rel;
    };
    // Slots 4 and 5 are reserved for CC but lie past its last slot, so they belong to no type.
    // Slot 11 falls in the FC reservation, which has no absolute numbers either.
    const Back to_rel[] = {
        {0, CC, 0}, {3, CC, 3}, {4, NONE, -1}, {5, NONE, -1},  {6, RP, 0},     {7, RP, 1},
        {8, FP, 0}, {9, FP, 1}, {10, BP, 0},   {11, NONE, -1}, {-1, NONE, -1}, {INT_MIN, NONE, -1},
    };
    for (const Back &c : to_rel) {
        EXPECT_EQ(orvex_fru_absolute(c.abs), c.fru) << c.abs;
        EXPECT_EQ(orvex_slot_relative(c.abs), c.rel) << c.abs;
    }
}

TEST(SlotNumbering, WithoutBpFruTheBpBlockOverlapsTheLastFp) {
    SimChassis chassis("example");
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_BP_FRU", "false");
    // The BP block starts one slot earlier than the usual 10, so slot 9 lies in two blocks. The
    // lookups must settle on FP, which gives the relative number 9 - 8 = 1.
    EXPECT_EQ(orvex_slot_start(BP), 9);
    EXPECT_EQ(orvex_fru_absolute(9), FP);
    EXPECT_EQ(orvex_slot_relative(9), 1);
    EXPECT_EQ(orvex_fru_absolute(10), NONE);
}

// A store that gives a type more slots than its block reserves (8 CC slots
// in a block of 6, 3 RP slots in a block of 2): the slots past the
// reservation get no number rather than the next block's first numbers.
TEST(SlotNumbering, SlotsBeyondTheReservationGetNoNumber) {
    SimChassis chassis("example");
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_CC", "8");
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_MAX_SLOT_CC", "7");
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_RP", "3");
    struct Case {
        orvex_fru_t fru;
        int rel, abs;
    };
    const Case cases[] = {{CC, 5, 5}, {CC, 6, -1}, {CC, 7, -1}, {RP, 0, 6},
                          {RP, 1, 7}, {RP, 2, -1}, {FP, 0, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.fru) + "/" + std::to_string(c.rel));
        EXPECT_EQ(orvex_slot_absolute(c.fru, c.rel), c.abs);
        if (c.abs < 0) continue;
        EXPECT_EQ(orvex_fru_absolute(c.abs), c.fru);
        EXPECT_EQ(orvex_slot_relative(c.abs), c.rel);
    }
    EXPECT_EQ(orvex_slot_end(CC), 5);
    EXPECT_EQ(orvex_slot_end(RP), 7);
}

TEST(SlotNumbering, SlotValidCountsEveryReservation) {
    SimChassis chassis("example");
    // The limit is the sum of the reservations, 6 + 2 + 2 + 1 + 3 = 14. Slots 4, 5 and 11 to 13
    // therefore pass, although orvex_fru_absolute finds no type for 4, 5 or 11.
    for (int abs = 0; abs <= 13; ++abs) EXPECT_EQ(orvex_slot_valid(abs), 1) << abs;
    EXPECT_EQ(orvex_slot_valid(14), 0);
    EXPECT_EQ(orvex_slot_valid(-1), 0);
    EXPECT_EQ(orvex_slot_valid(INT_MIN), 0);
}

TEST(SlotNumbering, RelativeSlotAndBayValidity) {
    SimChassis chassis("example");
    struct Case {
        orvex_fru_t fru;
        int value;
        int slot_valid, bay_valid;
    };
    // Each value is tried once as a relative slot and once as a bay, and the two limits are
    // independent: FP 1 is a slot but not a bay, since FP has one bay. BP 1 is accepted as a slot
    // here even though it converts to no absolute number.
    const Case cases[] = {
        {RP, 0, 1, 1},   {RP, 1, 1, 1}, {RP, 2, 0, 0},  {FP, 1, 1, 0},
        {FP, 0, 1, 1},   {BP, 1, 1, 0}, {CC, 3, 1, 0},  {CC, 4, 0, 0},
        {CC, 1, 1, 1},   {FC, 2, 1, 0}, {FC, 3, 0, 0},  {FC, 1, 1, 1},
        {NONE, 0, 0, 0}, {6, 0, 0, 0},  {RP, -1, 0, 0}, {0xFFFFFFFFu, 0, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(orvex_fru_slot_valid(c.fru, c.value), c.slot_valid) << c.fru << "/" << c.value;
        EXPECT_EQ(orvex_fru_bay_valid(c.fru, c.value), c.bay_valid) << c.fru << "/" << c.value;
    }
    // CC bays follow the CC bay count, none at all when it is 0.
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_MAX_BAYS_PER_CC", "0");
    EXPECT_EQ(orvex_fru_bay_valid(CC, 0), 0);
}

TEST(SlotNumbering, ConsolidatedChassisWithLogicalCcSlots) {
    SimChassis chassis("consolidated");
    // CC block 0..5 (slots from 1), reservations 9 + 2 + 2 + 2 + 0.
    EXPECT_EQ(orvex_slot_start(RP), 9);
    EXPECT_EQ(orvex_slot_end(CC), 5);
    // The real end counts logical CC slots, so it goes past the block end of 5 and overlaps the
    // numbers of RP and FP. Those still resolve to their own types, as slot 12 shows.
    EXPECT_EQ(orvex_slot_end_real(CC), 12);
    EXPECT_EQ(orvex_slot_relative_end_real(CC), 12);
    EXPECT_EQ(orvex_slot_end_real(RP), orvex_slot_end(RP));
    EXPECT_EQ(orvex_slot_relative_end_real(FP), 1);
    EXPECT_EQ(orvex_fru_absolute(12), FP);
    EXPECT_EQ(orvex_fru_absolute(13), NONE);
    // The reservations add up to 15, so 14 is the last valid slot even though 13 already has no
    // type.
    EXPECT_EQ(orvex_slot_valid(14), 1);
    EXPECT_EQ(orvex_slot_valid(15), 0);
    EXPECT_EQ(orvex_fru_slot_valid(CC, 0), 0);
    EXPECT_EQ(orvex_fru_slot_valid(CC, 5), 1);
    // A CC relative number below the lowest CC slot still converts.
    EXPECT_EQ(orvex_slot_absolute(CC, 0), 0);
    EXPECT_EQ(orvex_fru_slot_valid(BP, 0), 1);  // pairs are 0 and 1 whatever the store says
}

TEST(ChassisLimits, ReadsAndSums) {
    SimChassis chassis("consolidated");
    EXPECT_EQ(orvex_chassis_max_rps_pf(), 2u);
    EXPECT_EQ(orvex_chassis_max_fps_pf(), 2u);
    EXPECT_EQ(orvex_chassis_max_ccs_pf(), 9u);
    EXPECT_EQ(orvex_chassis_max_fcs_pf(), 2u);
    EXPECT_EQ(orvex_chassis_max_bps_pf(), 0u);
    EXPECT_EQ(orvex_max_chassis_count_per_pf(), 1u);
    EXPECT_EQ(orvex_chassis_max_pfus(), 9u);
    EXPECT_EQ(orvex_max_slots_per_pf(), 15u);
    EXPECT_EQ(orvex_chassis_max_ccs_real(), 13u);

    // The CC reservation sum is not cut to 8 bits.
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_CC_PF", "250");
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_MIN_SLOT_CC_PF", "10");
    // 250 + 10 = 260; kept in 8 bits it would read as 4.
    EXPECT_EQ(orvex_chassis_max_ccs_pf(), 260u);
    // A changed value takes effect at the next call.
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_CC_LOGICAL", "0x20");
    // The store value may be hexadecimal: 0x20 is 32, and the result is one more. The minimum slot
    // of 10 set above plays no part in it.
    EXPECT_EQ(orvex_chassis_max_ccs_real(), 33u);
}

// A number beyond 8 bits names no chassis, whatever its low byte; -1
// (the local chassis) is tested as 255.
TEST(ChassisLimits, ChassisNumbersAreEightBits) {
    SimChassis chassis("example");  // chassis 1 to 2
    const std::pair<int, int> cases[] = {
        {1, 1},    {2, 1},    {0, 0},     {3, 0},  {0x102, 0},  {257, 0},
        {-255, 0}, {-254, 0}, {0x1FF, 0}, {-1, 0}, {0xFFFF, 0}, {INT_MIN, 0},
    };
    for (auto [number, valid] : cases)
        EXPECT_EQ(orvex_chassis_number_valid(number) != 0, valid != 0) << number;
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_MAX_CHASSIS", "255");
    EXPECT_NE(orvex_chassis_number_valid(-1), 0);  // tested as 255
}

TEST(ChassisLimits, ConsolidatedRange) {
    SimChassis chassis("example");
    // No range: no slot is consolidated and the CC bay count stands alone.
    EXPECT_EQ(orvex_get_chassis_max_pads_per_cc(), 2u);
    for (int slot : {0, 2, 255}) EXPECT_EQ(orvex_is_cc_consolidated(slot), 0) << slot;

    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_CON", "3");
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_MIN_SLOT_CON", "4");
    // Three slots from 4 cover 4 to 6, so 3 and 7 are the nearest slots outside.
    const std::pair<int, int> cases[] = {{3, 0}, {4, 1},  {5, 1},      {6, 1},
                                         {7, 0}, {-1, 0}, {INT_MIN, 0}};
    for (auto [slot, consolidated] : cases)
        EXPECT_EQ(orvex_is_cc_consolidated(slot), consolidated) << slot;
    EXPECT_EQ(orvex_get_chassis_max_pads_per_cc(), 8u);  // larger of 2 and 8

    // From 250, 10 long: the upper end wraps to 3, so nothing is inside.
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_CON", "10");
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_MIN_SLOT_CON", "250");
    // The last slot would be 250 + 10 - 1 = 259, which is 3 in 8 bits. With the end below the
    // start, neither 250 nor the unwrapped 259 may match.
    for (int slot : {0, 3, 250, 255, 259}) EXPECT_EQ(orvex_is_cc_consolidated(slot), 0) << slot;
}

TEST(Bays, PerSlotFollowsTheConsolidatedRange) {
    SimChassis chassis("consolidated");  // slots 2..3 hold 2 bays, a CC 4
    EXPECT_EQ(orvex_get_max_pads_per_slot(2), 2u);
    EXPECT_EQ(orvex_get_max_pads_per_slot(3), 2u);
    EXPECT_EQ(orvex_get_max_pads_per_slot(1), 4u);
    EXPECT_EQ(orvex_chassis_fru_type_max_bays(CC), 4u);
    EXPECT_EQ(orvex_get_max_pads_per_slot(9), 2u);   // RP
    EXPECT_EQ(orvex_get_max_pads_per_slot(11), 1u);  // FP

    // Counts exchanged: every CC slot gives the larger count.
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_MAX_BAYS_PER_CON_SLOT", "4");
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_MAX_BAYS_PER_CC", "2");
    // Slots 2 and 3 take the consolidated count of 4. Slots 1 and 4 take the count of the CC type,
    // which is the larger of the two settings and not the plain CC value of 2.
    for (int slot : {1, 2, 3, 4}) EXPECT_EQ(orvex_get_max_pads_per_slot(slot), 4u) << slot;
}

TEST(Bays, PerTypeAndUnknownTypes) {
    SimChassis chassis("example");
    EXPECT_EQ(orvex_chassis_fru_type_max_bays(RP), 2u);
    EXPECT_EQ(orvex_chassis_fru_type_max_bays(FP), 1u);
    EXPECT_EQ(orvex_chassis_fru_type_max_bays(CC), 2u);
    EXPECT_EQ(orvex_chassis_fru_type_max_bays(FC), 2u);
    EXPECT_EQ(orvex_chassis_fru_type_max_bays(BP), 1u);

    for (orvex_fru_t fru : {NONE, orvex_fru_t{6}, orvex_fru_t{0xFFFFFFFFu}}) {
        // A new Capture for each type keeps earlier traces out of the count. The number is printed
        // as signed, so 0xFFFFFFFF appears as -1.
        Capture capture;
        EXPECT_EQ(orvex_chassis_fru_type_max_bays(fru), 0u);
        EXPECT_EQ(capture.count_trace(TRACE_LEVEL_ERROR,
                                      "Unknown FRU type: " + std::to_string(static_cast<int>(fru))),
                  1);
    }
    Capture capture;
    // Slot 4 resolves to NONE, which is then looked up as a type, so the trace shows the number of
    // NONE and not the slot.
    EXPECT_EQ(orvex_get_max_pads_per_slot(4), 0u);  // beyond the CC slots: no FRU type
    EXPECT_EQ(capture.count_trace(TRACE_LEVEL_ERROR, "Unknown FRU type: 3"), 1);
}

TEST(Bays, BayNumbersBelowSixteen) {
    // High bits are dropped before the comparison with 16: 0x10005 counts as 5 and passes, 0x10010
    // counts as 16 and fails. No chassis is set up because the limit is fixed.
    const std::pair<int, int> cases[] = {{0, 1},  {15, 1},      {16, 0},
                                         {-1, 0}, {0x10005, 1}, {0x10010, 0}};
    for (auto [bay, valid] : cases) EXPECT_EQ(orvex_bay_valid(bay), valid) << bay;
}

}  // namespace
