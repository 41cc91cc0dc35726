// Slot numbers at the ends of their types at the slot geometry: answers
// stay inside the blocks they belong to.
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

namespace {

using namespace orvex_test;

TEST(ApiRobustness, SlotGeometryOfExtremeNumbers) {
    SimChassis chassis("example");
    // A consolidated range whose end wraps past 255.
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_CON", "10");
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_MIN_SLOT_CON", "250");
    for (orvex_fru_t fru : kAllFrus) {
        SCOPED_TRACE("fru " + std::to_string(fru));
        const int16_t start = orvex_slot_start(fru);
        const int16_t end = orvex_slot_end(fru);
        if (!orvex_fru_valid(fru)) {
            EXPECT_EQ(start, -1);
            EXPECT_EQ(end, -1);
            EXPECT_EQ(orvex_slot_relative_end(fru), -1);
            EXPECT_EQ(orvex_chassis_fru_type_max_bays(fru), 0u);
        }
        if (!orvex_fru_valid(fru)) {
            EXPECT_EQ(orvex_slot_end_real(fru), -1);
            EXPECT_EQ(orvex_slot_relative_end_real(fru), -1);
        } else if (fru != ORVEX_FRU_CC) {
            // Only the CC end counts logical slots.
            EXPECT_EQ(orvex_slot_end_real(fru), end);
            EXPECT_EQ(orvex_slot_relative_end_real(fru), orvex_slot_relative_end(fru));
        }
        for (int n : kNumbers) {
            SCOPED_TRACE("number " + std::to_string(n));
            const int16_t abs = orvex_slot_absolute(fru, n);
            EXPECT_TRUE(abs == -1 || (abs >= start && abs <= end)) << abs;
            EXPECT_EQ(orvex_fru_slot_valid(fru, n) & ~1, 0);
            EXPECT_EQ(orvex_fru_bay_valid(fru, n) & ~1, 0);
        }
    }
    for (int n : kNumbers) {
        SCOPED_TRACE("number " + std::to_string(n));
        const orvex_fru_t fru = orvex_fru_absolute(n);
        EXPECT_TRUE(fru == ORVEX_FRU_NONE || orvex_fru_valid(fru));
        const int16_t rel = orvex_slot_relative(n);
        EXPECT_TRUE(rel == -1 || (fru != ORVEX_FRU_NONE && orvex_slot_absolute(fru, rel) == n));
        EXPECT_EQ(orvex_slot_valid(n) & ~1, 0);
        EXPECT_EQ(orvex_bay_valid(n) & ~1, 0);
        EXPECT_EQ(orvex_is_cc_consolidated(n), 0);
        // Outside the consolidated range a slot has the bays of its type.
        EXPECT_EQ(orvex_get_max_pads_per_slot(n), orvex_chassis_fru_type_max_bays(fru));
        EXPECT_TRUE(is_flag(orvex_chassis_number_valid(n)));
        // Only the low 8 bits count.
        EXPECT_EQ(orvex_chassis_number_valid(n), orvex_chassis_number_valid(n & 0xFF));
    }
}

}  // namespace
