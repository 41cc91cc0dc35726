// Hostile codes and texts at the name conversions: every code answers a
// text, every text a code, and the error-slot protocol holds.
#include <arpa/inet.h>
#include <errno.h>
#include <limits.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostile_inputs.h"

namespace {

using namespace orvex_test;

// Runs the name conversions over the codes of kAllFrus and over hostile texts, checking the answer
// and the error slot together. The same numbers are fed to the FRU, role and ipct functions, since
// each must cope with values outside its own range. The slot has to be 0 before a call for the
// conversion to do any work, which is why it is reset between calls that share it.
TEST(ApiRobustness, NameConversionsTakeAnyCodeAndText) {
    for (orvex_fru_t fru : kAllFrus) {
        int err = 0;
        for (auto fn : {orvex_fru_to_enumstring, orvex_fru_to_shortstring, orvex_fru_to_longstring,
                        orvex_fru_to_abbrupperstring, orvex_fru_to_abbrccstring}) {
            err = 0;
            const char *text = fn(fru, &err);
            ASSERT_NE(text, nullptr) << fru;
            EXPECT_EQ(err, fru < ORVEX_FRU_COUNT ? 0 : ENOENT) << fru;
            EXPECT_NE(fn(fru, nullptr), nullptr);
            // With an error already in the slot the answer is null, even for a good code, and the
            // old error stays. An unknown code instead gives a non-null text and ENOENT.
            err = EIO;
            EXPECT_EQ(fn(fru, &err), nullptr);
            EXPECT_EQ(err, EIO);
        }
        EXPECT_NE(orvex_fru_to_string(fru), nullptr);
        EXPECT_NE(orvex_ipct_to_str(fru), nullptr);
        EXPECT_NE(orvex_ipct_to_shortstring(fru), nullptr);
        EXPECT_EQ(orvex_ipct_valid(fru), fru < ORVEX_IPCT_NOT_FOUND ? 1 : 0);
        err = 0;
        const char *role = orvex_role_to_string(fru, &err);
        // ORVEX_ROLE_NONE itself is left out because it answers with a null pointer and no error.
        if (fru > ORVEX_ROLE_NONE) {
            EXPECT_TRUE(role != nullptr && *role == '\0' && err == ENOENT);
        }
        EXPECT_EQ(orvex_role_valid(fru), fru <= ORVEX_ROLE_STANDBY ? 1 : 0);
        // The accepted codes are not one range: 2 to 5 lie between the two accepted pairs.
        EXPECT_EQ(orvex_ipct_is_oipc(fru) == 1, fru == 0 || fru == 1 || fru == 6 || fru == 7);
    }
    std::vector<std::string> texts = hostile_texts();
    // Two near misses: a real name with one extra byte, and the bare prefix of the process names.
    // Both fail only if the whole text is compared.
    texts.push_back("ORVEX_FRU_RP\x01");
    texts.push_back("OPROC_");
    for (const std::string &t : texts) {
        SCOPED_TRACE("text of " + std::to_string(t.size()) + " bytes");
        int err = 0;
        EXPECT_EQ(orvex_enumstring_to_fru(t.c_str(), &err), ORVEX_FRU_NONE);
        // The empty text matches the empty name in the FRU table, so it yields ORVEX_FRU_NONE
        // without an error. Roles, ipct and process types below report ENOENT for it.
        EXPECT_EQ(err, t.empty() ? 0 : ENOENT);
        err = 0;
        EXPECT_EQ(orvex_shortstring_to_fru(t.c_str(), &err), ORVEX_FRU_NONE);
        err = 0;
        EXPECT_EQ(orvex_longstring_to_fru(t.c_str(), &err), ORVEX_FRU_NONE);
        EXPECT_EQ(orvex_string_to_fru(t.c_str()), ORVEX_FRU_NONE);
        err = 0;
        EXPECT_EQ(orvex_string_to_role(t.c_str(), &err), ORVEX_ROLE_NONE);
        EXPECT_EQ(err, ENOENT);
        err = 0;
        EXPECT_EQ(orvex_string_to_ipct(t.c_str(), &err), ORVEX_IPCT_NOT_FOUND);
        EXPECT_EQ(err, ENOENT);
        err = 0;
        EXPECT_EQ(orvex_owner_string_to_proct(t.c_str(), &err), OPROC_INVALID);
        EXPECT_EQ(err, ENOENT);
    }
    // A null text finds nothing rather than being read.
    int err = 0;
    EXPECT_EQ(orvex_shortstring_to_fru(nullptr, &err), ORVEX_FRU_NONE);
    EXPECT_EQ(orvex_string_to_fru(nullptr), ORVEX_FRU_NONE);
    EXPECT_EQ(orvex_owner_string_to_proct(nullptr, nullptr), OPROC_INVALID);
    EXPECT_EQ(orvex_string_to_ipct(nullptr, nullptr), ORVEX_IPCT_NOT_FOUND);
}

}  // namespace
