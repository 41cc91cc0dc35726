// Canonical connection path names of up to two locations.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "multichassis_world.h"
#include "orvex_svcs.h"
#include "test_support.h"

using mc_test::make_loc;

namespace {

// Builds connection path names from up to two locations and checks that both ends of a connection
// arrive at the same text. The build helper hands pointers to the records over to the function,
// looks for writes past the given length and returns the error together with the name, or a marker
// when nothing was written. Tests that need to see the pointer array itself, or an error set
// beforehand, call the function directly. Misuse that ends the process is checked in death tests.
struct Built {
    int err;
    std::string name;
};

// The function sorts the array of pointers it receives. That array is local here, so the caller's
// vector keeps its order and can be used for several builds, as the loop over buffer lengths does.
Built build(std::vector<orvex_loc_t> &locs, const char *domain = "ipc", size_t outlen = 64) {
    std::vector<orvex_loc_t *> ptrs;
    for (orvex_loc_t &l : locs) ptrs.push_back(&l);
    std::vector<char> out(outlen + 4, '#');
    int err = 0;
    construct_canonical_connection_path_name(static_cast<int>(ptrs.size()), domain,
                                             ptrs.empty() ? nullptr : ptrs.data(), out.data(),
                                             outlen, &err);
    // Nothing past outlen.
    for (size_t i = outlen; i < out.size(); ++i) EXPECT_EQ(out[i], '#') << i;
    // The first byte tells whether anything was written, which works because no domain used here
    // begins with '#'. With a length of 0 that byte already belongs to the guard.
    if (outlen == 0 || out[0] == '#') return {err, "<untouched>"};
    return {err, std::string(out.data())};
}

// A chassis number appears in a piece only when the two ends differ in it: chassis 2 and 1 give
// "1_rp_0_0_2_rp_0_0", while 1 and 1 give plain names ordered by FRU. The separator after the
// first piece is written even when there is no second one, hence the trailing underscore.
TEST(ConnectionPath, NamesAreTheSameWhicheverEndBuildsThem) {
    struct Case {
        std::vector<orvex_loc_t> locs;
        const char *name;
    } cases[] = {
        {{make_loc(ORVEX_FRU_RP, 0, 0, -1)}, "ipc.rp_0_0_"},
        {{make_loc(ORVEX_FRU_FP, 0, 0, -1), make_loc(ORVEX_FRU_RP, 1, 0, -1)}, "ipc.rp_1_0_fp_0_0"},
        {{make_loc(ORVEX_FRU_RP, 1, 0, -1), make_loc(ORVEX_FRU_FP, 0, 0, -1)}, "ipc.rp_1_0_fp_0_0"},
        {{make_loc(ORVEX_FRU_RP, 0, 0, 2), make_loc(ORVEX_FRU_RP, 0, 0, 1)},
         "ipc.1_rp_0_0_2_rp_0_0"},
        {{make_loc(ORVEX_FRU_FP, 0, 0, 1), make_loc(ORVEX_FRU_RP, 0, 0, 1)}, "ipc.rp_0_0_fp_0_0"},
        {{make_loc(ORVEX_FRU_RP, -1, 0, -1)}, "ipc.rp_-1_0_"},
        {{make_loc(ORVEX_FRU_NONE, 1, 2, -1)}, "ipc._1_2_"},
        {{}, "ipc._"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Built b = build(c.locs);
        EXPECT_EQ(b.err, 0);
        EXPECT_EQ(b.name, c.name);
    }
}

TEST(ConnectionPath, TheArrayIsSortedInPlace) {
    orvex_loc_t fp = make_loc(ORVEX_FRU_FP, 0, 0, -1);
    orvex_loc_t rp = make_loc(ORVEX_FRU_RP, 1, 0, -1);
    orvex_loc_t *locs[] = {&fp, &rp};
    char out[32];
    int err = 0;
    construct_canonical_connection_path_name(2, "ipc", locs, out, sizeof out, &err);
    // Only the pointers change places; the records stay where they are, so callers must not rely
    // on the order of their array after the call.
    EXPECT_EQ(locs[0], &rp);
    EXPECT_EQ(locs[1], &fp);
}

TEST(ConnectionPath, CutNamesAreReported) {
    std::vector<orvex_loc_t> locs = {make_loc(ORVEX_FRU_RP, 1, 0, -1),
                                     make_loc(ORVEX_FRU_FP, 0, 0, -1)};
    const std::string full = "ipc.rp_1_0_fp_0_0";
    // The full name has 17 characters and needs 18 bytes. A length of 17 keeps 16 characters and
    // reports ENOSPC, and a length of 1 leaves just the terminator.
    for (size_t len = 0; len <= full.size() + 1; ++len) {
        SCOPED_TRACE("outlen " + std::to_string(len));
        const Built b = build(locs, "ipc", len);
        EXPECT_EQ(b.err, len > full.size() ? 0 : ENOSPC);
        if (len > 0) {
            EXPECT_EQ(b.name, full.substr(0, len - 1));
        }
    }
    // A piece holds 13 characters: one that does not fit is cut and
    // reported.
    std::vector<orvex_loc_t> wide = {make_loc(ORVEX_FRU_FC, 32767, 32767, 1),
                                     make_loc(ORVEX_FRU_FC, 0, 0, 2)};
    // The first piece would be "1_fc_32767_32767", 16 characters, and is cut to "1_fc_32767_32".
    // ENOSPC is therefore possible even though the 64-byte output has room for the whole name.
    const Built b = build(wide);
    EXPECT_EQ(b.err, ENOSPC);
    EXPECT_EQ(b.name, "ipc.1_fc_32767_32_2_fc_0_0");
}

TEST(ConnectionPath, FruNameErrorsStopBeforeWriting) {
    std::vector<orvex_loc_t> bad = {make_loc(6, 0, 0, -1)};
    orvex_test::Capture capture;
    Built b = build(bad);
    EXPECT_EQ(b.err, ENOENT);
    EXPECT_EQ(b.name, "<untouched>");
    EXPECT_EQ(
        capture.count_trace_containing(TRACE_LEVEL_ERROR, "Unable to convert 6 to FRU string"), 1);
    // An error already in the slot makes the first conversion refuse.
    orvex_loc_t rp = make_loc(ORVEX_FRU_RP, 0, 0, -1);
    orvex_loc_t *locs[] = {&rp};
    char out[16] = "keep";
    // The error slot is an input too: it must hold 0 before the call, or nothing is built and the
    // old error remains.
    int err = EBUSY;
    construct_canonical_connection_path_name(1, "ipc", locs, out, sizeof out, &err);
    EXPECT_EQ(err, EBUSY);
    EXPECT_STREQ(out, "keep");
}

TEST(ConnectionPath, RefusedArgumentsWriteNothing) {
    orvex_loc_t rp = make_loc(ORVEX_FRU_RP, 0, 0, -1);
    // The null second entry matters only to the case with a count of 2; the cases with a count of
    // 1 never reach it.
    orvex_loc_t *locs[] = {&rp, nullptr};
    char out[16] = "keep";
    struct Case {
        int count;
        const char *domain;
        orvex_loc_t **locs;
        char *out;
    } const cases[] = {{-1, "ipc", locs, out},
                       {1, nullptr, locs, out},
                       {1, "ipc", nullptr, out},
                       {1, "ipc", locs, nullptr},
                       {2, "ipc", locs, out}};
    for (const Case &c : cases) {
        int err = 0;
        construct_canonical_connection_path_name(c.count, c.domain, c.locs, c.out, sizeof out,
                                                 &err);
        EXPECT_EQ(err, EINVAL) << c.count;
        EXPECT_STREQ(out, "keep");
    }
}

TEST(ConnectionPath, CallerErrorsEndTheProcess) {
    std::vector<orvex_loc_t> three(3, make_loc(ORVEX_FRU_RP, 0, 0, -1));
    // A count above two ends the process, unlike a negative count, which only gives EINVAL. The
    // parentheses are escaped because the expected message is a regular expression.
    EXPECT_DEATH(build(three), "Too many locations passed in \\(3\\); maximum 2 permitted.");
    // Chassis -1 means no chassis number, so this pair has one end with a number and one without,
    // which cannot be named consistently.
    std::vector<orvex_loc_t> mixed = {make_loc(ORVEX_FRU_RP, 0, 0, -1),
                                      make_loc(ORVEX_FRU_RP, 0, 0, 1)};
    EXPECT_DEATH(build(mixed),
                 "Domain 'ipc' has mixed inter-chassis and intra-chassis numbers "
                 "\\(local: -1, remote: 1\\).");
}

}  // namespace
