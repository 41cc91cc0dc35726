// Global resolution from processes placed on the chassis of the two- and
// three-chassis fixtures: global active and standby units, own chassis
// and node, and the global yes/no questions.
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "multichassis_world.h"
#include "orvex_svcs.h"
#include "test_support.h"

using mc_test::make_loc;
using mc_test::ModelCopy;
using mc_test::PlacedProcess;
using orvex_test::Capture;

namespace {

// Runs the global resolution calls from simulated placements and compares the locations, return
// codes and traces with expected values. A value-parameterized fixture asks the same questions
// from each chassis in a table, so an answer that wrongly depends on the caller's chassis fails. A
// forked test repeats the central question from separate processes. The remaining tests use a
// private model copy whose records they edit; they must call place() before resolving, since that
// is what creates the process and the handle.
constexpr int kError = TRACE_LEVEL_ERROR;

// The four locations are what the whole model must answer, so they repeat in each row of one
// model; only chassis and node vary with where the process sits.
struct PlacedCase {
    const char *model;
    int chassis;
    orvex_loc_t active_rp, standby_rp, active_fp, standby_fp;
    int node;  // from cluster_mgr, or 0
};

// The result still holds the model's hyphen, for example "two-chassis_chassis1", so it is not yet
// usable as a GoogleTest parameter name.
std::string case_name(const PlacedCase &c) {
    return std::string(c.model) + "_chassis" + std::to_string(c.chassis);
}

const orvex_loc_t kTwoActiveRp = make_loc(ORVEX_FRU_RP, 0, 0, 1);
const orvex_loc_t kTwoStandbyRp = make_loc(ORVEX_FRU_RP, 0, 0, 2);
const orvex_loc_t kTwoActiveFp = make_loc(ORVEX_FRU_FP, 0, 0, 1);
// The one unit here whose second argument is not 0: a resolver that always answered 0 for that
// field would pass on the other seven and fail on this one.
const orvex_loc_t kTwoStandbyFp = make_loc(ORVEX_FRU_FP, 1, 0, 2);
const orvex_loc_t kThreeActiveRp = make_loc(ORVEX_FRU_RP, 0, 0, 2);
const orvex_loc_t kThreeStandbyRp = make_loc(ORVEX_FRU_RP, 0, 0, 3);
const orvex_loc_t kThreeActiveFp = make_loc(ORVEX_FRU_FP, 0, 0, 2);
const orvex_loc_t kThreeStandbyFp = make_loc(ORVEX_FRU_FP, 0, 0, 3);

const PlacedCase kPlacedCases[] = {
    {"two-chassis", 1, kTwoActiveRp, kTwoStandbyRp, kTwoActiveFp, kTwoStandbyFp, 0},
    {"two-chassis", 2, kTwoActiveRp, kTwoStandbyRp, kTwoActiveFp, kTwoStandbyFp, 0},
    {"three-chassis", 1, kThreeActiveRp, kThreeStandbyRp, kThreeActiveFp, kThreeStandbyFp, 7},
    {"three-chassis", 2, kThreeActiveRp, kThreeStandbyRp, kThreeActiveFp, kThreeStandbyFp, 0},
    {"three-chassis", 3, kThreeActiveRp, kThreeStandbyRp, kThreeActiveFp, kThreeStandbyFp, 9},
};

// The check is non-fatal and a failure is reported at the line in this helper, so callers that
// loop need SCOPED_TRACE to show which case failed.
void expect_loc(const orvex_loc_t &got, const orvex_loc_t &want) {
    EXPECT_TRUE(orvex_loc_equal(&got, &want))
        << "got " << mc_test::loc_text(got) << " want " << mc_test::loc_text(want);
}

class Placed : public ::testing::TestWithParam<PlacedCase> {
protected:
    // Fatal assertions cannot be used in a constructor, so a failed open only leaves handle_ null;
    // GlobalUnitsAreTheSameFromEveryChassis asserts on it.
    Placed() : process_(GetParam().model, GetParam().chassis) { handle_ = process_.open_handle(); }
    PlacedProcess process_;
    orvex_svcs_handle_t *handle_ = nullptr;
};

TEST_P(Placed, GlobalUnitsAreTheSameFromEveryChassis) {
    const PlacedCase &c = GetParam();
    ASSERT_NE(handle_, nullptr);
    struct Role {
        orvex_fru_t fru;
        orvex_role_t role;
        orvex_loc_t want;
    } const roles[] = {{ORVEX_FRU_RP, ORVEX_ROLE_ACTIVE, c.active_rp},
                       {ORVEX_FRU_RP, ORVEX_ROLE_STANDBY, c.standby_rp},
                       {ORVEX_FRU_FP, ORVEX_ROLE_ACTIVE, c.active_fp},
                       {ORVEX_FRU_FP, ORVEX_ROLE_STANDBY, c.standby_fp}};
    for (const Role &r : roles) {
        SCOPED_TRACE("fru " + std::to_string(r.fru) + " role " + std::to_string(r.role));
        // Each role is resolved with the open handle and with a null one, and both must give the
        // same unit. The cast gives the braced list a single element type, without which the loop
        // does not compile.
        for (orvex_svcs_handle_t *h : {handle_, static_cast<orvex_svcs_handle_t *>(nullptr)}) {
            orvex_loc_t loc{};
            ASSERT_EQ(orvex_resolve_global_role(h, r.fru, r.role, &loc), 0);
            expect_loc(loc, r.want);
        }
    }
    EXPECT_EQ(orvex_is_switch_slot_global_active(c.active_rp.chassisnum, 0), 1);
    EXPECT_EQ(orvex_is_switch_slot_global_active(c.active_rp.chassisnum, 1), 0);
    // Adding 0x10000 keeps the low 16 bits: chassis 1 becomes 65537, which would look like chassis
    // 1 again if the argument were cut to 16 bits. The next line does the same to the slot.
    EXPECT_EQ(orvex_is_switch_slot_global_active(c.active_rp.chassisnum + 0x10000, 0), 0);
    EXPECT_EQ(orvex_is_switch_slot_global_active(c.active_rp.chassisnum, 0x10000), 0);
    EXPECT_EQ(orvex_is_switch_slot_global_standby(c.standby_rp.chassisnum, 0), 1);
    EXPECT_EQ(orvex_is_switch_slot_global_standby(c.active_rp.chassisnum, 0), 0);
}

TEST_P(Placed, OwnLocationCarriesChassisAndNode) {
    const PlacedCase &c = GetParam();
    orvex_loc_t loc{};
    ASSERT_EQ(orvex_resolve_global_location(handle_, &loc), 0);
    expect_loc(loc, make_loc(ORVEX_FRU_RP, 0, 0, c.chassis));
    // For three-chassis the node is 7 on chassis 1 and 9 on chassis 3. A chassis with no node
    // expected must still succeed and give 0, not an error.
    ASSERT_EQ(orvex_resolve_node_location(handle_, &loc), 0);
    expect_loc(loc, make_loc(ORVEX_FRU_RP, 0, 0, c.chassis, c.node));
}

TEST_P(Placed, AmIGlobalActive) {
    const PlacedCase &c = GetParam();
    // Starting at -1 exposes a call that returns 0 without storing its answer, as only 0 and 1 are
    // accepted below.
    int active = -1;
    ASSERT_EQ(orvex_am_i_global_active(&active), 0);
    EXPECT_EQ(active, c.chassis == c.active_rp.chassisnum ? 1 : 0);
    int on = -1;
    // A CC in slot 1 is neither the caller's type nor its slot, so the answer can only match the
    // one above if the chassis alone decides it.
    const orvex_loc_t here = make_loc(ORVEX_FRU_CC, 1, 0, c.chassis);
    ASSERT_EQ(orvex_is_location_on_global_active_chassis(&here, &on), 0);
    EXPECT_EQ(on, active);
}

TEST_P(Placed, FruIsLocal) {
    const PlacedCase &c = GetParam();
    const bool on_active = c.chassis == c.active_rp.chassisnum;
    // In the table -1 leaves chassis or slot open, and ORVEX_ROLE_NONE leaves a role open. Slot 1
    // gives 0 for an RP process in slot 0, but slot 1000 gives 1, just like an open slot. Only the
    // row with a global role depends on the placement.
    struct Case {
        orvex_role_t global_role;
        int chassis;
        orvex_fru_t fru;
        orvex_role_t role;
        int slot;
        int expected;
    } const cases[] = {
        {ORVEX_ROLE_NONE, -1, ORVEX_FRU_RP, ORVEX_ROLE_NONE, -1, 1},
        {ORVEX_ROLE_NONE, -1, ORVEX_FRU_FP, ORVEX_ROLE_NONE, -1, 0},
        {ORVEX_ROLE_ACTIVE, -1, ORVEX_FRU_RP, ORVEX_ROLE_NONE, -1, on_active ? 1 : 0},
        {ORVEX_ROLE_NONE, -1, ORVEX_FRU_RP, ORVEX_ROLE_NONE, 1, 0},
        {ORVEX_ROLE_NONE, -1, ORVEX_FRU_RP, ORVEX_ROLE_NONE, 0, 1},
        {ORVEX_ROLE_NONE, -1, ORVEX_FRU_RP, ORVEX_ROLE_NONE, 1000, 1},
        {ORVEX_ROLE_NONE, -1, ORVEX_FRU_RP, ORVEX_ROLE_ACTIVE, -1, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE("global_role " + std::to_string(k.global_role) + " fru " +
                     std::to_string(k.fru) + " role " + std::to_string(k.role) + " slot " +
                     std::to_string(k.slot));
        // The error code is also an input, as the EINVAL call after the loop shows, so it has to
        // be cleared before each call.
        int err = 0;
        EXPECT_EQ(orvex_fru_is_local(k.global_role, k.chassis, k.fru, k.role, k.slot, &err),
                  k.expected);
        EXPECT_EQ(err, 0);
    }
    // This is the question of the first table row, which answers 1. With an error already in err
    // the answer is 0 and the earlier code is kept, so calls can be chained and the first failure
    // survives.
    int err = EINVAL;
    EXPECT_EQ(orvex_fru_is_local(ORVEX_ROLE_NONE, -1, ORVEX_FRU_RP, ORVEX_ROLE_NONE, -1, &err), 0);
    EXPECT_EQ(err, EINVAL);
    // A local location without its chassis number (ORVEX_CHASSIS_LOCAL
    // unset) is on the chassis global resolution names.
    const orvex_test::ScopedEnv no_local_chassis("ORVEX_CHASSIS_LOCAL", nullptr);
    // Cleared because the EINVAL left from above would force the answer to 0.
    err = 0;
    EXPECT_EQ(orvex_fru_is_local(ORVEX_ROLE_ACTIVE, -1, ORVEX_FRU_RP, ORVEX_ROLE_NONE, -1, &err),
              on_active ? 1 : 0);
    EXPECT_EQ(err, 0);
    // Naming the process's own chassis explicitly still matches, even though ORVEX_CHASSIS_LOCAL
    // is unset.
    EXPECT_EQ(
        orvex_fru_is_local(ORVEX_ROLE_NONE, c.chassis, ORVEX_FRU_RP, ORVEX_ROLE_NONE, -1, &err), 1);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Placed, ::testing::ValuesIn(kPlacedCases),
                         [](const ::testing::TestParamInfo<PlacedCase> &param) {
                             std::string name = case_name(param.param);
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "three-chassis_chassis2" becomes
                             // "three_chassis_chassis2".
                             for (char &ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

// Each child process is placed on its own chassis before its first call;
// all must agree on where the global active RP is and only the one on
// that chassis is the global active.
TEST(PlacedProcesses, AllChassisAgreeOnTheGlobalActive) {
    const std::string model = mc_test::model_dir("three-chassis");
    std::vector<pid_t> children;
    for (int chassis = 1; chassis <= 3; ++chassis) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            PlacedProcess process(mc_test::Placement{model, chassis});
            orvex_loc_t rp{};
            int active = -1;
            // Assertions made in a child would not reach the parent's test result, so the checks
            // are folded into one flag that picks the exit status. The order matters: the handle
            // is opened before anything is resolved.
            const bool ok = process.open_handle() != nullptr &&
                            orvex_resolve_global_active(nullptr, ORVEX_FRU_RP, &rp) == 0 &&
                            orvex_am_i_global_active(&active) == 0 &&
                            orvex_my_chassis_number() == chassis;
            // The status packs both answers: active RP on chassis 2 and being the active gives 2 *
            // 10 + 1 = 21, and any failed call gives 99. _exit ends the child without running exit
            // handlers or flushing stdio buffers copied from the parent.
            _exit(ok ? rp.chassisnum * 10 + active : 99);
        }
        children.push_back(pid);
    }
    // Waiting starts only after all three forks, so the children may overlap. They are collected
    // in fork order, chassis n being at index n - 1.
    for (int chassis = 1; chassis <= 3; ++chassis) {
        int status = 0;
        ASSERT_EQ(waitpid(children[chassis - 1], &status, 0), children[chassis - 1]);
        // A child killed by a signal has no exit status to decode, so this must hold before
        // WEXITSTATUS is used.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 20 + (chassis == 2 ? 1 : 0)) << "chassis " << chassis;
    }
}

class GlobalResolution : public ::testing::Test {
protected:
    // The old placement is destroyed first; assignment alone would build the new one while the old
    // still existed. The returned reference and handle_ are good only until the next place().
    PlacedProcess &place(int n) {
        process_.reset();
        process_ = std::make_unique<PlacedProcess>(mc_test::Placement{model_.path(), n});
        handle_ = process_->open_handle();
        return *process_;
    }
    // Declared before process_, so it is destroyed after it and the model directory outlives the
    // process that uses it.
    ModelCopy model_{"two-chassis"};
    std::unique_ptr<PlacedProcess> process_;
    orvex_svcs_handle_t *handle_ = nullptr;
};

TEST_F(GlobalResolution, SingleChassisFallsBackToTheChassisUnits) {
    place(2).set("ORVEX_CHASSIS_LOCAL", nullptr);
    pexa_sim_set("PEXAKEY_CHASSIS_ATTRS_REMOTE_CHASSIS_HA", "false");
    for (orvex_role_t role : {ORVEX_ROLE_ACTIVE, ORVEX_ROLE_STANDBY}) {
        orvex_loc_t global{}, local{};
        // The return code is compared, not required to be 0: with remote chassis HA off, the
        // global call must behave just like the chassis one, failures included.
        const int rc = orvex_resolve_global_role(handle_, ORVEX_FRU_RP, role, &global);
        EXPECT_EQ(rc, orvex_resolve_role(handle_, ORVEX_FRU_RP, role, &local));
        EXPECT_TRUE(orvex_loc_equal(&global, &local)) << mc_test::loc_text(global);
    }
    orvex_loc_t loc{};
    ASSERT_EQ(orvex_resolve_global_location(handle_, &loc), 0);
    EXPECT_EQ(loc.chassisnum, -1);
}

TEST_F(GlobalResolution, ChassisNumberFromEnvironmentOrStore) {
    // The process sits on chassis 2, so "0x1" giving 1 shows that a valid variable wins over the
    // store and that hexadecimal is read. "local" and unset use the store silently, while unusable
    // text falls back to it with one error trace.
    struct Case {
        const char *env;
        int chassis;
        int error_traces;
    } const cases[] = {
        {"2", 2, 0},      {"0x1", 1, 0}, {"local", 2, 0}, {nullptr, 2, 0},
        {"localx", 2, 1}, {"9", 2, 1},   {"65537", 2, 1}};  // not chassis 1, its low 16 bits
    for (const Case &c : cases) {
        SCOPED_TRACE(c.env ? c.env : "unset");
        // Each case gets a fresh thread, joined before the next one, and places itself there. A
        // failed ASSERT leaves only the lambda, so later cases still run.
        std::thread([&] {
            place(2).set("ORVEX_CHASSIS_NUM", c.env);
            Capture capture;
            orvex_loc_t loc{};
            ASSERT_EQ(orvex_resolve_global_location(handle_, &loc), 0);
            EXPECT_EQ(loc.chassisnum, c.chassis);
            EXPECT_EQ(capture.count_trace_containing(kError, "Unable to resolve chassis ID from"),
                      c.error_traces);
        }).join();
    }
}

TEST_F(GlobalResolution, OwnChassisFailures) {
    model_.set(2, "my_chassis_number", "5");
    // "local" sends the lookup to my_chassis_number, where 5 is not a chassis of this two-chassis
    // model.
    place(2).set("ORVEX_CHASSIS_NUM", "local");
    Capture capture;
    orvex_loc_t loc{};
    EXPECT_EQ(orvex_resolve_global_location(handle_, &loc), EINVAL);
    EXPECT_EQ(capture.count_trace(kError, "Unable to resolve chassis ID from propdir value 5"), 1);
    // The handle stays open across the edit, so the next call must read the store again: a missing
    // number gives EAGAIN where a bad one gave EINVAL.
    model_.remove(2, "my_chassis_number");
    EXPECT_EQ(orvex_resolve_global_location(handle_, &loc), EAGAIN);
    EXPECT_EQ(orvex_resolve_node_location(handle_, &loc), EAGAIN);
    EXPECT_EQ(capture.count_trace(kError, "Resolve node location failed"), 1);
    // The store still has no number here, so EINVAL instead of EAGAIN shows that the null output
    // decides the result.
    EXPECT_EQ(orvex_resolve_global_location(handle_, nullptr), EINVAL);
}

TEST_F(GlobalResolution, NodeFromEnvironmentWhenTheStoreHasNone) {
    place(1).set("BOOTFW_CLUSTER_NODE_ID", "3");
    Capture capture;
    orvex_loc_t loc{};
    ASSERT_EQ(orvex_resolve_node_location(handle_, &loc), 0);
    EXPECT_EQ(loc.nodenum, 3);
    EXPECT_EQ(capture.count_trace(TRACE_LEVEL_NOTICE, "PROPDIR node property read failed"), 1);
    // A record that is not a number counts as none and the variable's 3 stands; once the record is
    // 12, it wins over the variable.
    model_.set(1, "cluster_mgr/node_num", "not a number");
    ASSERT_EQ(orvex_resolve_node_location(handle_, &loc), 0);
    EXPECT_EQ(loc.nodenum, 3);
    model_.set(1, "cluster_mgr/node_num", "12");
    ASSERT_EQ(orvex_resolve_node_location(handle_, &loc), 0);
    EXPECT_EQ(loc.nodenum, 12);
}

TEST_F(GlobalResolution, ActiveBpTakesTheOwnChassis) {
    // The record names chassis 1 but the process is on chassis 2, and the result must carry 2.
    model_.set(2, "mastership/active-bp", "1/bp/0/0");
    place(2);
    orvex_loc_t loc{};
    ASSERT_EQ(orvex_resolve_global_active(handle_, ORVEX_FRU_BP, &loc), 0);
    expect_loc(loc, make_loc(ORVEX_FRU_BP, 0, 0, 2));
}

TEST_F(GlobalResolution, UnresolvableTypesAndRoles) {
    place(1);
    Capture capture;
    orvex_loc_t loc{};
    // BP is rejected only as a standby; ActiveBpTakesTheOwnChassis resolves an active one. CC and
    // FC fail in both loops.
    for (orvex_fru_t fru : {ORVEX_FRU_BP, ORVEX_FRU_CC, ORVEX_FRU_FC}) {
        EXPECT_EQ(orvex_resolve_global_standby(handle_, fru, &loc), EINVAL) << fru;
    }
    EXPECT_EQ(
        capture.count_trace(kError, "Cannot resolve global standby location for ORVEX_FRU_CC"), 1);
    for (orvex_fru_t fru : {ORVEX_FRU_CC, ORVEX_FRU_FC, ORVEX_FRU_NONE}) {
        EXPECT_EQ(orvex_resolve_global_active(handle_, fru, &loc), EINVAL) << fru;
    }
    EXPECT_EQ(orvex_resolve_global_role(handle_, ORVEX_FRU_RP, ORVEX_ROLE_NONE, &loc), EINVAL);
    EXPECT_EQ(orvex_resolve_global_active(handle_, ORVEX_FRU_RP, nullptr), EINVAL);
    // ORVEX_LOC_LOCAL is refused as an output in the same way as a null pointer.
    EXPECT_EQ(orvex_resolve_global_standby(handle_, ORVEX_FRU_RP, ORVEX_LOC_LOCAL), EINVAL);
}

TEST_F(GlobalResolution, BadMastershipRecords) {
    // A removed or empty record gives EAGAIN, while one that is read but names no valid unit gives
    // EINVAL, such as chassis 3 in a two-chassis model. The 32-character record starts like a
    // valid "1/rp/0/0" but must fail with EAGAIN and not be cut down to that.
    struct Case {
        const char *object;  // nullptr: property removed
        int rc;
    } const cases[] = {{nullptr, EAGAIN},     {"", EAGAIN},
                       {"rp/zero/0", EINVAL}, {"1/rp/5/0", EINVAL},
                       {"3/rp/0/0", EINVAL},  {"1/rp/0/0/and/a/very/long/tail/xx", EAGAIN}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.object ? c.object : "removed");
        if (c.object) {
            model_.set(1, "mastership/global-standby-rp", c.object);
        } else {
            model_.remove(1, "mastership/global-standby-rp");
        }
        std::thread([&] {
            place(1);
            orvex_loc_t loc{};
            EXPECT_EQ(orvex_resolve_global_standby(handle_, ORVEX_FRU_RP, &loc), c.rc);
            int on = -1;
            // This call has no way to report an error, so an unresolvable standby reads as "no".
            EXPECT_EQ(orvex_is_switch_slot_global_standby(1, 0), 0);
            const orvex_loc_t here = make_loc(ORVEX_FRU_RP, 0, 0, 1);
            // Only the standby record is damaged, so questions about the active must still be
            // answered.
            EXPECT_EQ(orvex_is_location_on_global_active_chassis(&here, &on), 0);
            EXPECT_EQ(on, 1);
        }).join();
    }
}

// The local chassis number is the variable's whole number: 65536 more than
// the global active's chassis is not that chassis.
TEST_F(GlobalResolution, AmIGlobalActiveReadsTheWholeChassisNumber) {
    place(1);
    orvex_loc_t rp{};
    ASSERT_EQ(orvex_resolve_global_active(nullptr, ORVEX_FRU_RP, &rp), 0);
    const std::string same = std::to_string(rp.chassisnum);
    const std::string beyond = std::to_string(rp.chassisnum + 65536);
    for (const auto &[text, expected] : {std::pair{same, 1}, std::pair{beyond, 0}}) {
        // The variable changes while the placement stays, so the second pass fails if the number
        // from the first were remembered. With the active on chassis 1, the second text is
        // "65537".
        process_->set("ORVEX_CHASSIS_NUM", text.c_str());
        int active = -1;
        ASSERT_EQ(orvex_am_i_global_active(&active), 0) << text;
        EXPECT_EQ(active, expected) << text;
    }
}

TEST_F(GlobalResolution, AmIGlobalActiveNeedsTheChassisVariable) {
    place(1).set("ORVEX_CHASSIS_NUM", nullptr);
    Capture capture;
    int active = -1;
    // Unlike orvex_resolve_global_location, which falls back to the store when the variable is
    // unset, this call fails. The output is still overwritten with 0, so a caller that ignores the
    // code reads "not active".
    EXPECT_EQ(orvex_am_i_global_active(&active), ENOENT);
    EXPECT_EQ(active, 0);
    EXPECT_EQ(capture.count_trace(kError, "env ORVEX_CHASSIS_NUM not set"), 1);
    EXPECT_EQ(orvex_am_i_global_active(nullptr), EINVAL);
    EXPECT_EQ(orvex_is_location_on_global_active_chassis(nullptr, &active), EINVAL);
}

TEST_F(GlobalResolution, AmIGlobalActiveComparesChassisNumbersAsNumbers) {
    // A chassis range reaching 255 makes chassis -1 valid; 65535 cut to 16
    // bits has its bits but is another number.
    model_.set(1, "mastership/global-active-rp", "rp/0/0");
    place(1).set("ORVEX_CHASSIS_NUM", "65535");
    pexa_sim_set("PEXAKEY_CHASSIS_ATTRS_MAX_CHASSIS", "255");
    int active = -1;
    ASSERT_EQ(orvex_am_i_global_active(&active), 0);
    EXPECT_EQ(active, 0);
}

TEST_F(GlobalResolution, FailedGlobalResolutionIsReported) {
    model_.remove(1, "mastership/global-active-rp");
    place(1);
    Capture capture;
    int active = -1;
    EXPECT_EQ(orvex_am_i_global_active(&active), EAGAIN);
    EXPECT_EQ(active, 0);
    const orvex_loc_t here = make_loc(ORVEX_FRU_RP, 0, 0, 1);
    EXPECT_EQ(orvex_is_location_on_global_active_chassis(&here, &active), EAGAIN);
    EXPECT_EQ(orvex_is_switch_slot_global_active(1, 0), 0);
    // 11 is the value of EAGAIN on Linux, the code returned by the first call above.
    EXPECT_EQ(capture.count_trace(kError, "Cannot resolve active global RP (11)"), 1);
    EXPECT_EQ(capture.count_trace(kError, "Cannot resolve active global RP"), 2);
    // The answer 0 alone could mean "not local"; err turning from 0 to EAGAIN is what tells a
    // failed resolution apart.
    int err = 0;
    EXPECT_EQ(orvex_fru_is_local(ORVEX_ROLE_ACTIVE, -1, ORVEX_FRU_RP, ORVEX_ROLE_NONE, -1, &err),
              0);
    EXPECT_EQ(err, EAGAIN);
}

}  // namespace
