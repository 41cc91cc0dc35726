// Name tables: properties of the whole process-type table.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "common/proct_table.h"
#include "orvex_svcs.h"

namespace {

// Codes equal row indexes and names are unique, so every row's name finds
// its own code (the search stops at the first match).
TEST(ProctTable, EveryRowRoundTripsAndNamesAreUnique) {
    std::set<std::string> names;
    for (orvex_proct_t code = 0; code < OPROC_COUNT; ++code) {
        const char *name = orvex::proct_name(code);
        ASSERT_NE(name, nullptr) << code;
        EXPECT_EQ(std::string(name).rfind("OPROC_", 0), 0u) << name;
        names.insert(name);
        int err = 0;
        EXPECT_EQ(orvex::owner_string_to_proct(name, &err), code) << name;
        EXPECT_EQ(err, 0) << name;
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(OPROC_COUNT));
    EXPECT_EQ(orvex::proct_name(OPROC_COUNT), nullptr);
}

}  // namespace
