// Hostile environments, CPLD files and stores at the location resolution:
// refused with an error, never answered with a slot the FRU cannot have.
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

// The sentinel names no record to fill: refused like a null record, never
// written through.
TEST(ApiRobustness, ResolutionsRefuseMissingRecords) {
    SimChassis chassis("example");
    Capture capture;
    orvex_svcs_handle_t *h = chassis.handle();
    ASSERT_NE(h, nullptr);
    // Both bad records are tried with and without a handle, because the refusal must not depend on
    // which of the two the caller passes.
    for (orvex_loc_t *loc : {static_cast<orvex_loc_t *>(nullptr), ORVEX_LOC_LOCAL}) {
        for (orvex_svcs_handle_t *handle : {static_cast<orvex_svcs_handle_t *>(nullptr), h}) {
            EXPECT_EQ(orvex_resolve_local(handle, loc), EINVAL);
            for (orvex_fru_t fru : {ORVEX_FRU_RP, ORVEX_FRU_FP, ORVEX_FRU_BP}) {
                EXPECT_EQ(orvex_resolve_active(handle, fru, loc), EINVAL);
                EXPECT_EQ(orvex_resolve_standby(handle, fru, loc), EINVAL);
                for (orvex_role_t role : {0u, 1u, 2u, 0xFFFFFFFFu})
                    EXPECT_EQ(orvex_resolve_role(handle, fru, role, loc), EINVAL);
            }
        }
    }
    // Two bad records times two handles make four orvex_resolve_local calls with one trace each.
    // The active, standby and role calls must not add to that count.
    EXPECT_EQ(capture.count_trace(TRACE_LEVEL_ERROR,
                                  "Cannot resolve local FRU: invalid NULL location pointer."),
              4);
    EXPECT_GT(capture.count_errmsg("NORESOLVE_ACTIVE", "Error resolving active FRU: ORVEX_FRU_RP"),
              0);
    // Here the record is good, so the role itself is the reason for the refusal. 0xFFFFFFFF would
    // slip under an upper bound if it were compared as a signed 32-bit value, where it is -1.
    orvex_loc_t loc{};
    for (orvex_role_t role : {2u, 3u, 0xFFFFFFFFu})
        EXPECT_EQ(orvex_resolve_role(nullptr, ORVEX_FRU_RP, role, &loc), EINVAL);
}

TEST(ApiRobustness, LocalResolutionWithHostileEnvironmentAndCpld) {
    SimChassis chassis("example");
    orvex_loc_t loc{};
    for (const std::string &t : hostile_texts()) {
        SCOPED_TRACE("text of " + std::to_string(t.size()) + " bytes");
        {
            orvex_test::ScopedEnv fru("ORVEX_FRU_LOCAL", t.c_str());
            orvex_test::ScopedEnv slot("ORVEX_SLOT_LOCAL", "1");
            EXPECT_EQ(orvex_resolve_local(nullptr, &loc), EINVAL);
        }
        {
            orvex_test::ScopedEnv fru("ORVEX_FRU_LOCAL", "ORVEX_FRU_FP");
            orvex_test::ScopedEnv slot("ORVEX_SLOT_LOCAL", t.c_str());
            orvex_test::ScopedEnv bay("ORVEX_BAY_LOCAL", t.c_str());
            orvex_test::ScopedEnv node("ORVEX_CHASSIS_LOCAL", t.c_str());
            // A number beyond 16 bits is refused; any other text is read.
            const int rc = orvex_resolve_local(nullptr, &loc);
            EXPECT_TRUE(rc == 0 || rc == EINVAL) << rc;
            EXPECT_EQ(loc.fru, ORVEX_FRU_FP);
        }
        // The CPLD files of a board that lies.
        chassis.write_cpld("board_type", t);
        EXPECT_NE(orvex_resolve_local(nullptr, &loc), 0);
        chassis.write_cpld("board_type", "rp");
        chassis.write_cpld("slot_number", t);
        const int rc = orvex_resolve_local(nullptr, &loc);
        EXPECT_TRUE(rc == 0 || rc == EINVAL || rc == ENODATA) << rc;
        // The supervisor slot is the same CPLD number, cut to 8 bits.
        if (rc == 0) {
            EXPECT_EQ(orvex_get_local_sup_slot(), static_cast<uint8_t>(loc.slotnum));
        }
        EXPECT_EQ(orvex_is_cc_active(1) & ~1, 0);
        for (const char *role : {"ACTIVE", "STANDBY"}) {
            orvex_test::ScopedEnv slot(("ORVEX_SLOT_" + std::string(role)).c_str(), t.c_str());
            orvex_test::ScopedEnv bay(("ORVEX_BAY_" + std::string(role)).c_str(), t.c_str());
            // An answer is always a slot the FRU type can have.
            for (orvex_fru_t fru : {ORVEX_FRU_RP, ORVEX_FRU_FC}) {
                if (orvex_resolve_active(nullptr, fru, &loc) == 0) {
                    EXPECT_TRUE(orvex_fru_slot_valid(loc.fru, loc.slotnum));
                }
                if (orvex_resolve_standby(nullptr, fru, &loc) == 0) {
                    EXPECT_TRUE(orvex_fru_slot_valid(loc.fru, loc.slotnum));
                }
            }
        }
    }
}

TEST(ApiRobustness, BoardTextsInTinyBuffers) {
    SimChassis chassis("example");
    // A buffer of length 1 has room for the terminator alone, so it is the smallest one that can
    // still be given back as a string.
    for (size_t len : {size_t{1}, size_t{2}, size_t{16}}) {
        for (const std::string &t : hostile_texts()) {
            SCOPED_TRACE("buffer " + std::to_string(len) + ", text of " + std::to_string(t.size()) +
                         " bytes");
            {
                orvex_test::ScopedEnv sub("BOARD_SUBTYPE", t.c_str());
                orvex_test::ScopedEnv var("BOARD_VTYPE", t.c_str());
                Block a(len), b(len);
                // Strictly less, because the terminator needs a byte: with a length of 16, a text
                // of 15 bytes fits and one of 16 does not.
                const bool fits = t.size() < len;
                // The two functions report the same overflow with different codes, EINVAL for the
                // subtype and ENOMEM for the vtype, and callers may depend on either.
                EXPECT_EQ(orvex_board_subtype_str(a.get(), len), fits ? 0 : EINVAL);
                EXPECT_EQ(orvex_board_vtype_str(b.get(), len), fits ? 0 : ENOMEM);
                EXPECT_TRUE(a.terminated() && b.terminated());
            }
            // The environment overrides ended with the block above, so the same texts are now read
            // from the files. Unlike an environment value, a file text may come back cut to the
            // buffer.
            chassis.write_cpld("board_subtype", t);
            chassis.write_cpld("board_vtype", t);
            Block a(len), b(len);
            // A board text is the file's own bytes (or none), never more.
            if (orvex_board_subtype_str(a.get(), len) == 0) {
                // Comparing only as many bytes as came back lets a cut answer pass as a prefix:
                // "v2" read into a two-byte buffer may return "v".
                EXPECT_EQ(t.compare(0, strlen(a.get()), a.get()), 0);
            }
            if (orvex_board_vtype_str(b.get(), len) == 0) {
                EXPECT_EQ(t.compare(0, strlen(b.get()), b.get()), 0);
            }
            EXPECT_TRUE(a.terminated() && b.terminated());
        }
    }
}

TEST(ApiRobustness, ActiveUnitsFromAHostileStore) {
    SimChassis chassis("example");
    ASSERT_NE(chassis.handle(), nullptr);
    orvex_loc_t loc{};
    std::vector<std::string> objects = hostile_texts();
    // These three have the shape of a location path, so they get further than random text: numbers
    // at the signed 16-bit maximum, a negative number, and a number placed before the FRU name.
    objects.push_back("rp/32767/32767");
    objects.push_back("rp/-1/0");
    objects.push_back("9/rp/0/0");
    for (const std::string &object : objects) {
        SCOPED_TRACE("object of " + std::to_string(object.size()) + " bytes");
        // All five properties are overwritten in each round, so a good value from the example
        // chassis cannot supply an answer. FC is queried below too, though no property here names
        // it, and must fail as well.
        for (const char *property :
             {"active-rp", "standby-rp", "active-fp", "standby-fp", "active-bp"})
            chassis.write_mastership(property, object);
        for (orvex_fru_t fru : {ORVEX_FRU_RP, ORVEX_FRU_FP, ORVEX_FRU_FC, ORVEX_FRU_BP}) {
            EXPECT_NE(orvex_resolve_active(nullptr, fru, &loc), 0);
            EXPECT_NE(orvex_resolve_standby(nullptr, fru, &loc), 0);
        }
        // The slot argument is hostile here as well as the store; whatever the pair, the result
        // must stay 0 or 1.
        for (int slot : kNumbers) EXPECT_EQ(orvex_is_cc_active(slot) & ~1, 0);
    }
}

// Paths from the environment that fit no buffer: every reader refuses
// them with its error, none cuts them into another path.
TEST(ApiRobustness, EnvironmentPathsBeyondEveryBuffer) {
    SimChassis chassis("example");
    // The variables are set before the first CPLD read, because the CPLD root is settled once per
    // process and a later change would go unnoticed.
    for (const char *var : {"ORVEX_CPLD_ROOT", "ORVEX_CHASSIS_PATH", "ORVEX_FRU"})
        chassis.set_env(var, kLong.c_str());
    // Creating the handle must still succeed: the overlong paths are reported by the calls that
    // need them.
    orvex_svcs_handle_t *h = chassis.handle();
    ASSERT_NE(h, nullptr);
    orvex_loc_t loc{};
    EXPECT_EQ(orvex_resolve_local(h, &loc), ENAMETOOLONG);
    // This function returns the slot itself and has no room for an error code, so a failure shows
    // as 0.
    EXPECT_EQ(orvex_get_local_sup_slot(), 0);
    char buf[16];
    EXPECT_EQ(orvex_board_subtype_str(buf, sizeof buf), ENAMETOOLONG);
    EXPECT_EQ(orvex_get_chassis_propdir_context(), 0u);
    const orvex_loc_t chassis1 = orvex_test::make_loc(ORVEX_FRU_RP, 0, 0, 1);
    orvex_propdir_ctx_t ctx = 0;
    // Here the overlong path ends in EINVAL, not the ENAMETOOLONG of the CPLD readers.
    EXPECT_EQ(orvex_get_chassis_fru_propdir_context(&chassis1, &ctx), EINVAL);
    EXPECT_EQ(orvex_subslot_virt_addr(0), 0xC0000000u);  // no model file: the default layout
}

// The bay cache is filled whether or not the caller wants the bay.
TEST(ApiRobustness, ResolveBayWithoutAPlaceForTheBay) {
    SimChassis chassis("example");
    chassis.set_env("ORVEX_BAY_LOCAL", "3");
    chassis.set_env("SR_BAY_IS_GLOBAL", "1");
    // The return value is not an errno: with SR_BAY_IS_GLOBAL set, both calls return 1. This first
    // call is the one that fills the cache, and it has nowhere to store the bay.
    EXPECT_EQ(orvex_resolve_bay(nullptr), 1);
    // Starting from -1 makes sure that the 3 comes from the second call. If the first call had
    // marked the cache as filled without storing the bay, this is where it would show.
    int32_t bay = -1;
    EXPECT_EQ(orvex_resolve_bay(&bay), 1);
    EXPECT_EQ(bay, 3);
}

}  // namespace
