// Chassis identity from the property stores of the multi-chassis
// fixtures: own chassis, chassis of the global active RP, roles, RP slots
// and the standby-zepd configuration.
#include <string.h>

#include <thread>

#include <gtest/gtest.h>

#include "multichassis_world.h"
#include "orvex_svcs.h"
#include "test_support.h"

using mc_test::make_loc;
using mc_test::ModelCopy;
using mc_test::PlacedProcess;
using orvex_test::Capture;
using orvex_test::ScopedEnv;

namespace {

constexpr int kInfo = TRACE_LEVEL_INFO;
constexpr int kError = TRACE_LEVEL_ERROR;

// Fixture for tests that edit a store before reading it. `process_` is declared after `model_`, so
// it is destroyed first: the environment is put back while the copied model it points into still
// exists. Keep that order.
class ChassisIdentity : public ::testing::Test {
protected:
    // A process on chassis `n` of a writable copy of the two-chassis model.
    PlacedProcess &place(int n) {
        // Assigning the new object straight away would construct it before the old one is
        // destroyed, and the old one's destructor would then undo the environment just set up.
        process_.reset();  // restores the environment before the next one
        process_ = std::make_unique<PlacedProcess>(mc_test::Placement{model_.path(), n});
        // An EXPECT, since ASSERT macros need a function returning void. When opening fails, the
        // test is marked failed but the caller still goes on.
        EXPECT_NE(process_->open_handle(), nullptr);
        return *process_;
    }
    ModelCopy model_{"two-chassis"};
    std::unique_ptr<PlacedProcess> process_;
};

TEST(ChassisIdentityPlaced, EveryChassisKnowsItselfAndTheGlobalActive) {
    struct Case {
        const char *model;
        int chassis;
        int active_chassis;
    } const cases[] = {{"two-chassis", 1, 1},
                       {"two-chassis", 2, 1},
                       {"three-chassis", 1, 2},
                       {"three-chassis", 2, 2},
                       {"three-chassis", 3, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.model) + " chassis " + std::to_string(c.chassis));
        // The placement is made on the main thread and outlives the joined worker, so the
        // environment stays in force for the worker's calls.
        PlacedProcess process(c.model, c.chassis);
        // Contexts belong to threads: each placement gets a fresh one.
        std::thread([&] {
            // Inside the lambda a failed ASSERT returns from the lambda alone; the loop goes on
            // with the next model.
            ASSERT_NE(process.open_handle(), nullptr);
            EXPECT_EQ(orvex_my_chassis_number(), c.chassis);
            EXPECT_EQ(orvex_active_chassis_number(), c.active_chassis);
        }).join();
    }
}

// The process stays placed on chassis 1 while the stored text changes, which shows that the number
// comes from the property. The prefix selects the base: "0x2" is hex, "010" is octal and gives 8.
// A line end is accepted. 8 and 7 are returned although the model has two chassis.
TEST_F(ChassisIdentity, OwnChassisNumberTexts) {
    struct Case {
        const char *text;
        int expected;
    } const cases[] = {{"0x2", 2}, {"2\n", 2}, {"010", 8}, {"7", 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Written before place() runs on the fresh thread. The join also keeps `process_` from
        // being touched by two threads at once, as the next pass resets it from another one.
        model_.set(1, "my_chassis_number", c.text);
        std::thread([&] {
            place(1);
            EXPECT_EQ(orvex_my_chassis_number(), c.expected);
        }).join();
    }
}

TEST_F(ChassisIdentity, InvalidOwnNumberIsReturnedAfterAnError) {
    model_.set(1, "my_chassis_number", "7");
    place(1);
    Capture capture;
    EXPECT_EQ(orvex_my_chassis_number(), 7);
    EXPECT_EQ(capture.count_trace(kError, "Unable to resolve chassis ID from propdir value 7"), 1);
    // Beyond 16 bits it is no chassis at all, not chassis 1 (its low bits).
    std::thread([&] {
        model_.set(1, "my_chassis_number", "65537");
        place(1);
        Capture beyond;
        EXPECT_NE(orvex_my_chassis_number(), 1);
        EXPECT_EQ(
            beyond.count_trace(kError, "Unable to resolve chassis ID from propdir value 65537"), 1);
    }).join();
}

// An empty property counts as a failed read, not as chassis 0, and is traced at info level, not as
// an error.
TEST_F(ChassisIdentity, UnreadableOwnNumberIsMinusOne) {
    model_.set(1, "my_chassis_number", "");
    place(1);
    Capture capture;
    EXPECT_EQ(orvex_my_chassis_number(), -1);
    EXPECT_EQ(capture.count_trace_containing(kInfo, "Failed to get chassis number property"), 1);
}

TEST_F(ChassisIdentity, OwnNumberTooLongForItsBufferIsNotCut) {
    // Cut to 31 characters this would read as chassis 0.
    model_.set(1, "my_chassis_number", std::string(39, '0') + "2");
    place(1);
    Capture capture;
    EXPECT_EQ(orvex_my_chassis_number(), -1);
    EXPECT_EQ(capture.count_trace(kInfo, "Failed to get chassis number property (28)"), 1);
}

// place() can't be used here: the variable has to be unset after the placement is made and before
// the handle is opened. Opening still succeeds; it is the later lookups that fail.
TEST_F(ChassisIdentity, WithoutChassisContextNothingIsRead) {
    PlacedProcess process(mc_test::Placement{model_.path(), 1});
    process.set("ORVEX_CHASSIS_PATH", nullptr);
    ASSERT_NE(process.open_handle(), nullptr);
    Capture capture;
    EXPECT_EQ(orvex_my_chassis_number(), -1);
    EXPECT_EQ(
        capture.count_trace(kError, "No chassis propdir context while resolving global location"),
        1);
    const orvex_loc_t on1 = make_loc(ORVEX_FRU_RP, 0, 0, 1);
    // 5 is neither possible answer, so finding it again shows that a failing call leaves the
    // output alone.
    int flag = 5;
    EXPECT_EQ(orvex_is_location_on_member_chassis(&on1, &flag), EINVAL);
    EXPECT_EQ(flag, 5);
    EXPECT_EQ(orvex_global_chassis_get_rp_slot(1), -1);
}

// No handle is opened here, so the thread has no global context. The call raises one error message
// besides the trace and returns -1.
TEST_F(ChassisIdentity, ActiveChassisWithoutGlobalContextRaisesAndFails) {
    PlacedProcess process(mc_test::Placement{model_.path(), 2});
    Capture capture;
    EXPECT_EQ(orvex_active_chassis_number(), -1);
    EXPECT_EQ(capture.errmsgs().size(), 1u);
    EXPECT_EQ(capture.count_trace_containing(kError, "attempts to access the global propdir"), 1);
}

// RP slot 7 makes the location invalid, yet the leading 2 still gives the chassis; the fault is
// just traced.
TEST_F(ChassisIdentity, ActiveChassisOfAnInvalidObjectIsStillAnswered) {
    model_.set(2, "mastership/global-active-rp", "2/rp/7/0");
    place(2);
    Capture capture;
    EXPECT_EQ(orvex_active_chassis_number(), 2);
    EXPECT_EQ(capture.count_trace(kError,
                                  "Resolved global active location 2/ORVEX_FRU_RP/7/0 is "
                                  "invalid"),
              1);
    // The store is changed under the open handle. The new results show that the object is looked
    // up again on each call, not remembered from the first.
    model_.set(2, "mastership/global-active-rp", "nonsense");
    EXPECT_EQ(orvex_active_chassis_number(), -1);
    model_.remove(2, "mastership/global-active-rp");
    EXPECT_EQ(orvex_active_chassis_number(), -1);
}

TEST_F(ChassisIdentity, MemberAndControllerRoles) {
    // "members" merely starts with "member". Chassis 3 must come out with neither role, so a
    // prefix comparison would fail here.
    model_.set(1, "3/chassis_role", "members");
    place(1);
    // Raises the limit so that chassis 3 is in range and 4 is the first one beyond it.
    pexa_sim_set("PEXAKEY_CHASSIS_ATTRS_MAX_CHASSIS", "3");
    struct Case {
        int chassis;
        // -9 marks an output that was not written. Chassis -1 succeeds with both flags 0, whereas
        // 0 and 4 are rejected and leave the flags alone.
        int result, member, controller;
    } const cases[] = {{-1, 0, 0, 0}, {1, 0, 0, 1},        {2, 0, 1, 0},
                       {3, 0, 0, 0},  {4, EINVAL, -9, -9}, {0, EINVAL, -9, -9}};
    for (const Case &c : cases) {
        SCOPED_TRACE("chassis " + std::to_string(c.chassis));
        const orvex_loc_t loc = make_loc(ORVEX_FRU_RP, 0, 0, c.chassis);
        int member = -9, controller = -9;
        EXPECT_EQ(orvex_is_location_on_member_chassis(&loc, &member), c.result);
        EXPECT_EQ(orvex_is_location_on_controller_chassis(&loc, &controller), c.result);
        EXPECT_EQ(member, c.member);
        EXPECT_EQ(controller, c.controller);
    }
    const orvex_loc_t loc = make_loc(ORVEX_FRU_RP, 0, 0, 1);
    int flag = 0;
    EXPECT_EQ(orvex_is_location_on_member_chassis(nullptr, &flag), EINVAL);
    EXPECT_EQ(orvex_is_location_on_member_chassis(&loc, nullptr), EINVAL);
    EXPECT_EQ(orvex_is_location_on_controller_chassis(nullptr, &flag), EINVAL);
    EXPECT_EQ(orvex_is_location_on_controller_chassis(ORVEX_LOC_LOCAL, &flag), EINVAL);
}

// The store's ENOENT reaches the caller unchanged, which keeps a missing role apart from the
// EINVAL of a bad chassis number.
TEST_F(ChassisIdentity, MissingRoleIsTheStoresError) {
    model_.remove(1, "2/chassis_role");
    place(1);
    Capture capture;
    const orvex_loc_t loc = make_loc(ORVEX_FRU_RP, 0, 0, 2);
    int flag = -9;
    EXPECT_EQ(orvex_is_location_on_member_chassis(&loc, &flag), ENOENT);
    EXPECT_EQ(flag, -9);
    EXPECT_EQ(capture.count_trace_containing(kError, "Failed to get role property for chassis 2"),
              1);
}

TEST_F(ChassisIdentity, AnyChassisProperty) {
    place(1);
    const orvex_loc_t loc = make_loc(ORVEX_FRU_RP, 0, 0, 2);
    char buf[32];
    EXPECT_EQ(orvex_location_get_chassis_property(&loc, "chassis_role", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "member");
    // Too small a buffer is an error, never a cut value.
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(orvex_location_get_chassis_property(&loc, "chassis_role", small, sizeof small),
              ENOSPC);
    // "member" needs 7 bytes with its terminator and the buffer has 4. On failure the buffer is
    // emptied, so old contents can't pass for a value.
    EXPECT_EQ(small[0], '\0');
    // Chassis -1 is an error here, unlike in the role checks, which answer 0 for it.
    const orvex_loc_t local = make_loc(ORVEX_FRU_RP, 0, 0, -1);
    EXPECT_EQ(orvex_location_get_chassis_property(&local, "chassis_role", buf, sizeof buf), EINVAL);
    EXPECT_EQ(orvex_location_get_chassis_property(nullptr, "chassis_role", buf, sizeof buf),
              EINVAL);
    EXPECT_EQ(orvex_location_get_chassis_property(&loc, nullptr, buf, sizeof buf), EINVAL);
    EXPECT_EQ(orvex_location_get_chassis_property(&loc, "chassis_role", buf, 0), EINVAL);
}

// Slots count from 0, so with two RPs 0 and 1 are valid. Text without digits gives -1 rather than
// slot 0, while text after a number is ignored, as in "1x". The last case doesn't fit in 32 bits
// and must not wrap into a valid slot.
TEST_F(ChassisIdentity, RpSlotOfAChassis) {
    struct Case {
        const char *text;
        int expected;
    } const cases[] = {{"1", 1},    {"0", 0},   {"1\n", 1},
                       {"2", -1},   {"-1", -1}, {"-2147483648", -1},
                       {"abc", -1}, {"1x", 1},  {"99999999999", -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        model_.set(1, "2/rp_slot", c.text);
        std::thread([&] {
            place(1);
            EXPECT_EQ(orvex_global_chassis_get_rp_slot(2), c.expected);
        }).join();
    }
}

TEST_F(ChassisIdentity, RpSlotTraces) {
    place(1);
    Capture capture;
    EXPECT_EQ(orvex_global_chassis_get_rp_slot(2), 1);
    EXPECT_EQ(capture.count_trace(TRACE_LEVEL_NOTICE, "orvex chassis 2 get rp slot 1"), 1);
    // Changed without a new place(): the second call must see 2, which is one past the last slot
    // because the limit in the trace counts from 1.
    model_.set(1, "2/rp_slot", "2");
    EXPECT_EQ(orvex_global_chassis_get_rp_slot(2), -1);
    EXPECT_EQ(capture.count_trace(kError, "orvex chassis 2 get rp slot 2 over max rp 2 (1-base)"),
              1);
    EXPECT_EQ(orvex_global_chassis_get_rp_slot(3), -1);
    EXPECT_EQ(orvex_global_chassis_get_rp_slot(-1), -1);
}

// Two RP slots mean a standby whatever the variable says, and it is not a software one. With one
// slot both answers depend on the variable being exactly "1"; "10" doesn't count. No handle is
// opened for this.
TEST_F(ChassisIdentity, StandbyZepConfiguration) {
    struct Case {
        const char *rp_slots;
        const char *requested;
        int standby, sw_standby;
    } const cases[] = {{"1", "1", 1, 1},
                       {"1", nullptr, 0, 0},
                       {"1", "10", 0, 0},
                       {"2", "1", 1, 0},
                       {"2", nullptr, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.rp_slots) + "/" + (c.requested ? c.requested : "unset"));
        pexa_sim_set("PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_RP", c.rp_slots);
        ScopedEnv env("ORVEX_DUAL_ZEP_REQUESTED", c.requested);
        EXPECT_EQ(orvex_chassis_configured_for_standby_zep(), c.standby);
        EXPECT_EQ(orvex_chassis_configured_for_sw_standby_zep(), c.sw_standby);
    }
}

}  // namespace
