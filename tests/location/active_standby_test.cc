// Active and standby resolution against the mastership objects of a
// simulated chassis's property store, the environment of the launcher, the
// CC activity test and the process-wide local bay.
#include <errno.h>
#include <pthread.h>
#include <string.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "chassis_sim.h"

namespace {

using orvex_test::Capture;
using orvex_test::make_loc;
using orvex_test::ScopedEnv;
using orvex_test::SimChassis;

constexpr int kDebug = TRACE_LEVEL_DEBUG;
constexpr int kError = TRACE_LEVEL_ERROR;

// Builds the text of the NORESOLVE_ACTIVE message. It carries the FRU type that was requested,
// even when the stored object names another type.
std::string active_failure(const char *fru) {
    return std::string("Error resolving active FRU: ") + fru;
}
std::string standby_failure(const char *fru) {
    return std::string("Error resolving standby FRU: ") + fru;
}

// A chassis whose thread has its global store context, as after
// orvex_services_init in a platform process.
struct StoreChassis {
    explicit StoreChassis(const char *name) : chassis(name), handle(chassis.handle()) {}
    // Must stay declared before handle: members are initialised in declaration order, and handle
    // is obtained from this object.
    SimChassis chassis;
    // A plain pointer that this struct does not free.
    orvex_svcs_handle_t *handle;
};

TEST(ResolveActive, FromTheStore) {
    StoreChassis s("example");  // active rp/1/0, fp/0/0, bp/0/0
    ASSERT_NE(s.handle, nullptr);
    struct Case {
        orvex_fru_t fru;
        orvex_loc_t expected;
    };
    // The RP sits in slot 1 and the others in slot 0, so an answer taken from the wrong property
    // would show for the RP and FC rows.
    const Case cases[] = {
        {ORVEX_FRU_RP, make_loc(ORVEX_FRU_RP, 1, 0)},
        {ORVEX_FRU_FP, make_loc(ORVEX_FRU_FP, 0, 0)},
        {ORVEX_FRU_BP, make_loc(ORVEX_FRU_BP, 0, 0)},
        // An FC request follows the RP's property and answers the RP.
        {ORVEX_FRU_FC, make_loc(ORVEX_FRU_RP, 1, 0)},
    };
    for (const Case &c : cases) {
        Capture capture;
        orvex_loc_t loc;
        // The null handle is deliberate: the store context that StoreChassis set up for this
        // thread is enough for the resolution.
        EXPECT_EQ(orvex_resolve_active(nullptr, c.fru, &loc), 0) << c.fru;
        EXPECT_EQ(loc, c.expected) << c.fru;
        // The trace names the requested type, so the FC row expects ORVEX_FRU_FC here although the
        // location it gets is an RP.
        const std::string name = orvex_fru_to_string(c.fru);
        EXPECT_EQ(capture.count_trace(kDebug, "Resolving active " + name + " from propdir"), 1);
        EXPECT_EQ(capture.errmsgs().size(), 0u);
    }
}

TEST(ResolveActive, EnvironmentNeedsBothVariables) {
    StoreChassis s("example");
    // Slot 0 differs from the store's slot 1. With the bay variable still unset, the answer rp/1/0
    // shows that a lone slot is ignored and not combined with a stored bay.
    s.chassis.set_env("ORVEX_SLOT_ACTIVE", "0");
    orvex_loc_t loc;
    ASSERT_EQ(orvex_resolve_active(s.handle, ORVEX_FRU_RP, &loc), 0);
    EXPECT_EQ(loc, make_loc(ORVEX_FRU_RP, 1, 0));  // from the store

    s.chassis.set_env("ORVEX_BAY_ACTIVE", "1");
    // With the record gone the store could only fail, so success proves that the environment alone
    // supplied slot and bay.
    s.chassis.remove_mastership("active-rp");
    Capture capture;
    ASSERT_EQ(orvex_resolve_active(s.handle, ORVEX_FRU_RP, &loc), 0);
    EXPECT_EQ(loc, make_loc(ORVEX_FRU_RP, 0, 1));
    for (const char *text :
         {"Resolving active ORVEX_FRU_RP slot from environment", "Active ORVEX_FRU_RP slot is 0",
          "Resolving active ORVEX_FRU_RP bay from environment", "Active ORVEX_FRU_RP bay is 1"})
        EXPECT_EQ(capture.count_trace(kDebug, text), 1) << text;
}

TEST(ResolveActive, InvalidSlotOrBayFromTheStore) {
    StoreChassis s("example");
    struct Case {
        orvex_fru_t fru;
        const char *property, *object;
        const char *trace;
    };
    const Case cases[] = {
        {ORVEX_FRU_RP, "active-rp", "rp/1/2", "bay 2 is invalid for ORVEX_FRU_RP"},
        {ORVEX_FRU_FP, "active-fp", "fp/0/1", "bay 1 is invalid for ORVEX_FRU_FP"},
        {ORVEX_FRU_BP, "active-bp", "bp/0/1", "bay 1 is invalid for ORVEX_FRU_BP"},
    };
    for (const Case &c : cases) {
        s.chassis.write_mastership(c.property, c.object);
        Capture capture;
        orvex_loc_t loc;
        EXPECT_EQ(orvex_resolve_active(s.handle, c.fru, &loc), EINVAL) << c.object;
        EXPECT_EQ(capture.count_trace(kError, c.trace), 1) << c.object;
        EXPECT_EQ(
            capture.count_errmsg("NORESOLVE_ACTIVE", active_failure(orvex_fru_to_string(c.fru))),
            1);
    }
    // From the environment the slot test applies as well.
    s.chassis.set_env("ORVEX_SLOT_ACTIVE", "2");
    s.chassis.set_env("ORVEX_BAY_ACTIVE", "0");
    Capture capture;
    orvex_loc_t loc;
    EXPECT_EQ(orvex_resolve_active(s.handle, ORVEX_FRU_RP, &loc), EINVAL);
    EXPECT_EQ(capture.count_trace(kError, "slot 2 is invalid for ORVEX_FRU_RP"), 1);
    // A number beyond 16 bits is no slot: cut, 65537 would pass as slot 1.
    s.chassis.set_env("ORVEX_SLOT_ACTIVE", "65537");
    EXPECT_EQ(orvex_resolve_active(s.handle, ORVEX_FRU_RP, &loc), EINVAL);
    EXPECT_EQ(capture.count_trace(
                  kError, "Invalid value for environment variable ORVEX_SLOT_ACTIVE: 65537"),
              1);
}

// Object names that do not parse, or that name a unit or chassis the
// platform does not have although the slot rules would pass it, are
// conversion errors: the location keeps its initial values instead of
// garbage.
TEST(ResolveActive, MastershipObjectsThePlatformDoesNotHave) {
    StoreChassis s("consolidated");  // no BP, 2 RP slots, chassis 1 only
    // Several ways to fail conversion: text that is no location, a slot that is no number, a FRU
    // type this chassis lacks, and chassis numbers 5 and 0 where only 1 exists.
    const char *objects[] = {"garbage", "rp/x/0", "", "bp/0/0", "5/rp/0/0", "0/rp/1/0"};
    for (const char *object : objects) {
        s.chassis.write_mastership("active-rp", object);
        Capture capture;
        orvex_loc_t loc;
        const int rc = orvex_resolve_active(s.handle, ORVEX_FRU_RP, &loc);
        EXPECT_TRUE(rc == EINVAL || (*object == '\0' && rc == EAGAIN)) << object << ": " << rc;
        // The requested type with slot and bay -1 is what the caller sees after a failed
        // conversion, so these fields must not be used unless the result is 0.
        EXPECT_EQ(loc, make_loc(ORVEX_FRU_RP, -1, -1)) << object;
        if (*object) {
            EXPECT_EQ(capture.count_trace(kError, std::string("Cannot convert object ") + object +
                                                      " to a location (22)"),
                      1)
                << object;
        }
        EXPECT_EQ(capture.count_errmsg("NORESOLVE_ACTIVE", active_failure("ORVEX_FRU_RP")), 1);
    }
    // Slots outside the slot rules are the slot check's to report.
    const std::pair<const char *, const char *> outside[] = {
        {"rp/2/0", "slot 2 is invalid for ORVEX_FRU_RP"},
        {"cc/9/0", "slot 9 is invalid for ORVEX_FRU_CC"},
        {"fc/2/0", "slot 2 is invalid for ORVEX_FRU_FC"},
    };
    for (const auto &[object, trace] : outside) {
        s.chassis.write_mastership("active-rp", object);
        Capture capture;
        orvex_loc_t loc;
        EXPECT_EQ(orvex_resolve_active(s.handle, ORVEX_FRU_RP, &loc), EINVAL) << object;
        EXPECT_EQ(capture.count_trace(kError, trace), 1) << object;
        EXPECT_EQ(capture.count_trace_containing(kError, "Cannot convert object"), 0) << object;
    }
    // A chassis number the platform has is kept.
    s.chassis.write_mastership("active-rp", "1/rp/1/0");
    orvex_loc_t loc;
    ASSERT_EQ(orvex_resolve_active(s.handle, ORVEX_FRU_RP, &loc), 0);
    // The fourth argument is the chassis number, taken from the leading "1/" of the object.
    EXPECT_EQ(loc, make_loc(ORVEX_FRU_RP, 1, 0, 1));
}

TEST(ResolveActive, StoreReadFailureIsTryAgain) {
    StoreChassis s("example");
    s.chassis.remove_mastership("active-fp");
    Capture capture;
    orvex_loc_t loc;
    // The trace carries the store's own error, 2 for ENOENT, but the caller gets EAGAIN, so a
    // missing record looks like a state that may pass.
    EXPECT_EQ(orvex_resolve_active(s.handle, ORVEX_FRU_FP, &loc), EAGAIN);
    EXPECT_EQ(capture.count_trace(kError, "Failed to get active fru property (2)"), 1);
    EXPECT_EQ(capture.count_errmsg("NORESOLVE_ACTIVE", active_failure("ORVEX_FRU_FP")), 1);
}

// A FIFO planted as the active RP's record: the resolution fails at once
// (nothing writes to the FIFO) instead of hanging inside the library's
// lock, and another thread's resolution goes on meanwhile.
TEST(ResolveActive, FifoRecordFailsWithoutBlockingOtherThreads) {
    // The test plants a file system object at the record's path, which has a meaning only when the
    // store is a directory.
    if (orvex_test::redis_backend_run()) GTEST_SKIP() << "a FIFO is a directory-store fault";
    StoreChassis s("example");
    ASSERT_NE(s.handle, nullptr);
    // mkfifo fails with EEXIST if the path is taken, so the normal record has to go first.
    s.chassis.remove_mastership("active-rp");
    const std::string fifo = s.chassis.store() + "/mastership/active-rp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Each resolution runs on a thread of its own with its own handle, since the store context
    // belongs to a thread. If no handle can be opened the result is -1, which matches neither
    // expected value.
    auto resolve = [](orvex_fru_t fru) {
        return std::async(std::launch::async, [fru] {
            orvex_svcs_handle_t *h = orvex_test::open_thread_handle();
            orvex_loc_t loc{};
            return h ? orvex_resolve_active(h, fru, &loc) : -1;
        });
    };
    auto rp = resolve(ORVEX_FRU_RP);
    auto fp = resolve(ORVEX_FRU_FP);
    // Opening a FIFO for reading normally blocks until a writer appears. The time limit turns such
    // a wait into a reported failure.
    ASSERT_EQ(rp.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "the resolution hangs on the FIFO";
    ASSERT_EQ(fp.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // An unreadable record gives the same result as a missing one, and the FP, whose record is
    // intact, still resolves.
    EXPECT_EQ(rp.get(), EAGAIN);
    EXPECT_EQ(fp.get(), 0);
}

TEST(ResolveActive, CcFollowsTheRpOnlyWithRedundantCcs) {
    {
        // The inner scope ends this chassis before the next one is set up, so the two simulations
        // never overlap.
        StoreChassis s("consolidated");  // redundant CCs, active rp/0/0
        orvex_loc_t loc;
        ASSERT_EQ(orvex_resolve_active(s.handle, ORVEX_FRU_CC, &loc), 0);
        // Only the slot is taken over from the RP: active rp/0/0 gives CC slot 0 and standby slot
        // 1, with the bay left at -1 because a CC answer has none.
        EXPECT_EQ(loc, make_loc(ORVEX_FRU_CC, 0, -1));
        ASSERT_EQ(orvex_resolve_standby(s.handle, ORVEX_FRU_CC, &loc), 0);
        EXPECT_EQ(loc, make_loc(ORVEX_FRU_CC, 1, -1));
    }
    StoreChassis s("example");  // no redundant CCs
    Capture capture;
    // An unlikely starting value, so that any write by the refused calls would be noticed. This
    // refusal comes before the location is initialised and, unlike the others, raises no message.
    orvex_loc_t loc = make_loc(ORVEX_FRU_FP, 7, 7);
    EXPECT_EQ(orvex_resolve_active(s.handle, ORVEX_FRU_CC, &loc), EINVAL);
    EXPECT_EQ(orvex_resolve_standby(s.handle, ORVEX_FRU_CC, &loc), EINVAL);
    EXPECT_EQ(loc, make_loc(ORVEX_FRU_FP, 7, 7));
    EXPECT_EQ(capture.count_trace(kDebug, "platfrom doesn't support redundancy CC"), 2);
    EXPECT_EQ(capture.errmsgs().size(), 0u);
}

TEST(ResolveActive, NullLocationRaisesWithTheFruName) {
    SimChassis chassis("example");
    Capture capture;
    // The missing location is refused even with a null handle, and the message still names the
    // requested type.
    EXPECT_EQ(orvex_resolve_active(nullptr, ORVEX_FRU_FP, nullptr), EINVAL);
    EXPECT_EQ(orvex_resolve_standby(nullptr, ORVEX_FRU_BP, nullptr), EINVAL);
    EXPECT_EQ(capture.count_errmsg("NORESOLVE_ACTIVE", active_failure("ORVEX_FRU_FP")), 1);
    EXPECT_EQ(capture.count_errmsg("NORESOLVE_STANDBY", standby_failure("ORVEX_FRU_BP")), 1);
}

// The store is read under svc_mutex; the environment path takes no lock.
TEST(ResolveActive, HoldsSvcMutexAroundTheStoreRead) {
    StoreChassis s("example");
    // The test holds the library's lock itself, so any path that needs it must wait.
    pthread_mutex_lock(&svc_mutex);
    auto store = std::async(std::launch::async, [] {
        orvex_svcs_handle_t *h = nullptr;
        orvex_services_init(&h, nullptr, 0);
        orvex_loc_t loc;
        return orvex_resolve_active(h, ORVEX_FRU_RP, &loc);
    });
    // Still unfinished after 200 ms means the thread is waiting for the lock. This is an EXPECT
    // because a failed ASSERT would return from the test with svc_mutex locked.
    EXPECT_EQ(store.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    {
        // The variables are visible to the whole process, so their scope closes before the unlock
        // lets the waiting thread continue.
        ScopedEnv slot("ORVEX_SLOT_ACTIVE", "1");
        ScopedEnv bay("ORVEX_BAY_ACTIVE", "0");
        orvex_loc_t loc;
        // Runs on the thread that already holds svc_mutex; if the environment path took the lock,
        // this call would not get past it.
        EXPECT_EQ(orvex_resolve_active(s.handle, ORVEX_FRU_RP, &loc), 0);
    }
    pthread_mutex_unlock(&svc_mutex);
    EXPECT_EQ(store.get(), 0);
}

TEST(ResolveStandby, PartnerOfTheActiveFpOnAnFp) {
    StoreChassis s("example");  // active fp/0/0, standby-fp says fp/1/0
    s.chassis.set_env("ORVEX_FRU_LOCAL", "ORVEX_FRU_FP");
    s.chassis.set_env("ORVEX_SLOT_LOCAL", "1");
    // Set to the wrong unit on purpose: reading it would give slot 0, while the partner of active
    // fp/0/0 is slot 1.
    s.chassis.write_mastership("standby-fp", "fp/0/0");  // not read on an FP
    Capture capture;
    orvex_loc_t loc;
    ASSERT_EQ(orvex_resolve_standby(s.handle, ORVEX_FRU_FP, &loc), 0);
    EXPECT_EQ(loc, make_loc(ORVEX_FRU_FP, 1, 0));
    EXPECT_EQ(capture.count_trace(kDebug, "Resolving standby ORVEX_FRU_FP from propdir"), 1);
    EXPECT_EQ(capture.count_trace(kDebug, "fp/0/0 is active"), 1);

    // Moving the active unit to slot 1 turns the answer to slot 0, so the partner is worked out
    // from the current record on each call.
    s.chassis.write_mastership("active-fp", "fp/1/0");
    ASSERT_EQ(orvex_resolve_standby(s.handle, ORVEX_FRU_FP, &loc), 0);
    EXPECT_EQ(loc.slotnum, 0);

    // The partner cannot be computed without the active unit, so the loss of active-fp makes the
    // standby request fail, although standby-fp still exists.
    s.chassis.remove_mastership("active-fp");
    capture.clear();
    EXPECT_EQ(orvex_resolve_standby(s.handle, ORVEX_FRU_FP, &loc), EAGAIN);
    EXPECT_EQ(capture.count_trace(
                  kError, std::string("Failed get active FP fru property: ") + strerror(ENOENT)),
              1);
    EXPECT_EQ(capture.count_errmsg("NORESOLVE_STANDBY", standby_failure("ORVEX_FRU_FP")), 1);
}

TEST(ResolveStandby, PartnerWaysOnRedundantCcAndDistributedSerdes) {
    StoreChassis s("consolidated");                      // active rp/0/0, fp/1/0; standby-rp rp/1/0
    // Names the active unit itself, so the result tells the two ways apart: slot 1 comes from the
    // partner rule, slot 0 from this property.
    s.chassis.write_mastership("standby-rp", "rp/0/0");  // would be wrong if read
    s.chassis.set_env("ORVEX_SLOT_LOCAL", "3");
    {
        // On a CC of a chassis with redundant CCs, the RP's standby is the partner of active
        // rp/0/0, which is slot 1.
        ScopedEnv fru("ORVEX_FRU_LOCAL", "ORVEX_FRU_CC");
        orvex_loc_t loc;
        ASSERT_EQ(orvex_resolve_standby(s.handle, ORVEX_FRU_RP, &loc), 0);
        EXPECT_EQ(loc, make_loc(ORVEX_FRU_RP, 1, 0));
    }
    {
        ScopedEnv fru("ORVEX_FRU_LOCAL", "ORVEX_FRU_FP");
        // Covers the slot 3 set above, which was meant for the CC, while the local unit is an FP.
        ScopedEnv slot("ORVEX_SLOT_LOCAL", "0");
        s.chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_SERDES_MGR_DIST", "true");
        orvex_loc_t loc;
        ASSERT_EQ(orvex_resolve_standby(s.handle, ORVEX_FRU_RP, &loc), 0);
        EXPECT_EQ(loc, make_loc(ORVEX_FRU_RP, 1, 0));
        // With the attribute off, the same FP no longer uses the partner rule and returns rp/0/0
        // from the property.
        s.chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_SERDES_MGR_DIST", "false");
        ASSERT_EQ(orvex_resolve_standby(s.handle, ORVEX_FRU_RP, &loc), 0);
        EXPECT_EQ(loc, make_loc(ORVEX_FRU_RP, 0, 0));  // the standby property
    }
}

// An active unit outside slots 0 and 1 has no partner to name.
TEST(ResolveStandby, ActiveSlotWithoutPartnerIsRefused) {
    StoreChassis s("consolidated");
    s.chassis.set_env("ORVEX_FRU_LOCAL", "ORVEX_FRU_CC");
    s.chassis.set_env("ORVEX_SLOT_LOCAL", "3");
    // Slot 3 is acceptable for a CC, so the request passes the slot check and is stopped only by
    // the partner rule, which swaps 0 and 1.
    s.chassis.write_mastership("active-rp", "cc/3/0");
    Capture capture;
    orvex_loc_t loc;
    EXPECT_EQ(orvex_resolve_standby(s.handle, ORVEX_FRU_RP, &loc), EINVAL);
    // The trace names the type found in the stored object, CC, while the raised message names the
    // requested RP.
    EXPECT_EQ(capture.count_trace(kError, "Active ORVEX_FRU_CC slot 3 has no standby partner"), 1);
    EXPECT_EQ(capture.count_errmsg("NORESOLVE_STANDBY", standby_failure("ORVEX_FRU_RP")), 1);
}

// The partner of slot 0 is slot 1 only where the chassis has one; a BP has
// no partner at all: it is its chassis's one BP, active and standby.
TEST(ResolveStandby, NoPartnerSlotTheChassisLacks) {
    StoreChassis s("example");  // active fp/0/0, bp/0/0; one BP
    s.chassis.set_env("ORVEX_FRU_LOCAL", "ORVEX_FRU_FP");
    s.chassis.set_env("ORVEX_SLOT_LOCAL", "0");
    struct Case {
        const char *serdes_dist, *fp_slots;
        orvex_fru_t fru;
        int result, slot;
    };
    const Case cases[] = {
        {"true", "2", ORVEX_FRU_BP, 0, 0},
        {"false", "2", ORVEX_FRU_BP, 0, 0},
        {"false", "2", ORVEX_FRU_FP, 0, 1},
        {"false", "1", ORVEX_FRU_FP, EINVAL, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.serdes_dist) + " " + c.fp_slots + " fru " +
                     std::to_string(c.fru));
        s.chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_SERDES_MGR_DIST", c.serdes_dist);
        s.chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_FP", c.fp_slots);
        orvex_loc_t loc = make_loc(ORVEX_FRU_NONE, -1);
        EXPECT_EQ(orvex_resolve_standby(s.handle, c.fru, &loc), c.result);
        if (c.result == 0) {
            EXPECT_EQ(loc, make_loc(c.fru, c.slot, 0));
        }
    }
}

TEST(ResolveStandby, StandbyPropertyElsewhere) {
    // No local variables are set, so the local unit comes from the CPLD. It is an RP, and there
    // the standby property is read instead of computing a partner.
    StoreChassis s("example");  // CPLD: rp 1; standby-rp rp/0/0
    orvex_loc_t loc;
    Capture capture;
    ASSERT_EQ(orvex_resolve_standby(s.handle, ORVEX_FRU_RP, &loc), 0);
    EXPECT_EQ(loc, make_loc(ORVEX_FRU_RP, 0, 0));
    EXPECT_EQ(capture.count_trace(kDebug, "rp/0/0 is standby"), 1);
    // A BP has no standby property: its standby is read from "active-bp".
    ASSERT_EQ(orvex_resolve_standby(s.handle, ORVEX_FRU_BP, &loc), 0);
    EXPECT_EQ(loc, make_loc(ORVEX_FRU_BP, 0, 0));

    // The FP's standby record matters here because the local unit is an RP; on an FP the same
    // request would use active-fp.
    s.chassis.remove_mastership("standby-fp");
    capture.clear();
    EXPECT_EQ(orvex_resolve_standby(s.handle, ORVEX_FRU_FP, &loc), EAGAIN);
    EXPECT_EQ(capture.count_trace(
                  kError, std::string("Failed get standby fru property: ") + strerror(ENOENT)),
              1);

    // Failed validation raises but traces nothing of its own.
    s.chassis.write_mastership("standby-rp", "rp/0/3");
    // The Capture spans several requests, so it is emptied before each new one to keep earlier
    // traces out of the counts.
    capture.clear();
    EXPECT_EQ(orvex_resolve_standby(s.handle, ORVEX_FRU_RP, &loc), EINVAL);
    EXPECT_EQ(capture.count_trace_containing(kError, "is invalid for"), 0);
    EXPECT_EQ(capture.count_errmsg("NORESOLVE_STANDBY", standby_failure("ORVEX_FRU_RP")), 1);

    // Type, slot and bay are fine, but the chassis number is not one this platform has. That fails
    // in the conversion, which does leave a trace, unlike the bay above.
    s.chassis.write_mastership("standby-rp", "9/rp/0/0");
    capture.clear();
    EXPECT_EQ(orvex_resolve_standby(s.handle, ORVEX_FRU_RP, &loc), EINVAL);
    EXPECT_EQ(capture.count_trace(kError, std::string("Cannot convert object 9/rp/0/0 to a "
                                                      "location: ") +
                                              strerror(EINVAL)),
              1);
}

TEST(ResolveStandby, EnvironmentNeverReadsTheStoreNorTheLocalFru) {
    StoreChassis s("example");
    s.chassis.remove_cpld("board_type");  // local resolution would fail
    // With both other sources broken, the location rp/0/1 can only come from the two variables.
    s.chassis.remove_mastership("standby-rp");
    s.chassis.set_env("ORVEX_SLOT_STANDBY", "0");
    s.chassis.set_env("ORVEX_BAY_STANDBY", "1");
    Capture capture;
    orvex_loc_t loc;
    ASSERT_EQ(orvex_resolve_standby(s.handle, ORVEX_FRU_RP, &loc), 0);
    EXPECT_EQ(loc, make_loc(ORVEX_FRU_RP, 0, 1));
    EXPECT_EQ(capture.count_trace(kDebug, "Standby ORVEX_FRU_RP bay is 1"), 1);
    // A correct result alone would not exclude an attempt that failed quietly, so the traces are
    // checked for any sign of a store or CPLD read.
    EXPECT_EQ(capture.count_trace_containing(kDebug, "propdir"), 0);
    EXPECT_EQ(capture.count_trace_containing(kDebug, "cpld"), 0);
}

TEST(ResolveStandby, LocalResolutionFailureIsReturned) {
    StoreChassis s("example");
    s.chassis.remove_cpld("board_type");
    Capture capture;
    orvex_loc_t loc;
    // The error of the local resolution comes back as it is. It is not turned into EAGAIN, as a
    // missing mastership record is.
    EXPECT_EQ(orvex_resolve_standby(s.handle, ORVEX_FRU_RP, &loc), ENOENT);
    EXPECT_EQ(capture.count_errmsg("NORESOLVE_STANDBY", standby_failure("ORVEX_FRU_RP")), 1);
}

TEST(ResolveRole, DispatchesByRole) {
    StoreChassis s("example");
    orvex_loc_t loc;
    ASSERT_EQ(orvex_resolve_role(s.handle, ORVEX_FRU_RP, ORVEX_ROLE_ACTIVE, &loc), 0);
    // On this chassis the active RP is in slot 1 and the standby in slot 0, so the slot alone
    // tells which resolver was called.
    EXPECT_EQ(loc.slotnum, 1);
    ASSERT_EQ(orvex_resolve_role(s.handle, ORVEX_FRU_RP, ORVEX_ROLE_STANDBY, &loc), 0);
    EXPECT_EQ(loc.slotnum, 0);
    Capture capture;
    // A role that is neither active nor standby is refused before any resolver runs, hence no
    // NORESOLVE message is raised.
    EXPECT_EQ(orvex_resolve_role(s.handle, ORVEX_FRU_RP, ORVEX_ROLE_NONE, &loc), EINVAL);
    EXPECT_EQ(orvex_resolve_role(s.handle, ORVEX_FRU_RP, 7, &loc), EINVAL);
    EXPECT_EQ(capture.errmsgs().size(), 0u);
}

TEST(MastershipNames, RpPropertiesFollowMultiChassis) {
    SimChassis chassis("example");
    chassis.set_env("ORVEX_FRU_LOCAL", "ORVEX_FRU_RP");
    chassis.set_env("ORVEX_SLOT_LOCAL", "0");
    EXPECT_STREQ(orvex_resolve_active_rp_property(), "active-rp");
    EXPECT_STREQ(orvex_resolve_standby_rp_property(), "standby-rp");
    // The names change as soon as the attribute does, so a caller should ask for the property name
    // when it needs it and not keep it across a configuration change.
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_REMOTE_CHASSIS_HA", "true");
    EXPECT_STREQ(orvex_resolve_active_rp_property(), "global-active-rp");
    EXPECT_STREQ(orvex_resolve_standby_rp_property(), "global-standby-rp");
}

TEST(CcActive, WithoutRedundancyOrOutsideTheConsolidatedRange) {
    SimChassis example("example");
    EXPECT_EQ(orvex_is_cc_active(0), 1);  // no redundant CCs: every CC is active
    example.set_attr("PEXAKEY_CHASSIS_ATTRS_REDUNDANT_CCS", "true");
    // Two slots starting at 2 make the range 2 to 3. The numbers tested, 1 and 4, are its direct
    // neighbours, so an error of one at either end would be caught.
    example.set_attr("PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_CON", "2");
    example.set_attr("PEXAKEY_CHASSIS_ATTRS_MIN_SLOT_CON", "2");
    EXPECT_EQ(orvex_is_cc_active(1), 1);  // outside the range
    EXPECT_EQ(orvex_is_cc_active(4), 1);
}

TEST(CcActive, ConsolidatedPairFollowsTheActiveRp) {
    StoreChassis s("consolidated");  // range 2..3, active rp/0/0
    // The CC's place in the range is compared with the RP's slot: 2 - 2 = 0 matches active rp/0/0,
    // and 3 - 2 = 1 does not. With rp/1/0 active the two answers swap.
    EXPECT_EQ(orvex_is_cc_active(2), 1);
    EXPECT_EQ(orvex_is_cc_active(3), 0);
    s.chassis.write_mastership("active-rp", "rp/1/0");
    EXPECT_EQ(orvex_is_cc_active(2), 0);
    EXPECT_EQ(orvex_is_cc_active(3), 1);
    s.chassis.remove_mastership("active-rp");
    // A failed lookup counts as inactive, whereas a CC outside the redundancy scheme counts as
    // active.
    EXPECT_EQ(orvex_is_cc_active(2), 0);  // active RP unknown
}

TEST(CcActive, CentralizedForwardingComparesTheSupervisorSlot) {
    StoreChassis s("example");  // CPLD slot 1, active rp/1/0
    s.chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_CENTRALIZED_FORWARDING", "true");
    Capture capture;
    // The CC number plays no part in this mode. 42 is answered with 1 because the CPLD slot and
    // the active RP's slot are both 1.
    EXPECT_EQ(orvex_is_cc_active(42), 1);
    EXPECT_EQ(capture.count_trace(kDebug, "supslot 1 rploc.slot 1"), 1);
    s.chassis.write_cpld("slot_number", "0");
    // The argument equals the active slot, yet the answer is 0, because the supervisor now sits in
    // slot 0. The changed CPLD value is picked up on the next call.
    EXPECT_EQ(orvex_is_cc_active(1), 0);
}

// Needs a process in which the bay has not been read yet. The first read fixes the value, and
// ConcurrentFirstCallsSeeOneFill expects 2 where this test expects 3, so the two cannot share a
// process.
TEST(ResolveBay, ReadOnceForTheProcess) {
    ScopedEnv bay("ORVEX_BAY_LOCAL", "3");
    ScopedEnv global("SR_BAY_IS_GLOBAL", "1");
    int32_t out = -7;
    // The result is the global flag and not an error code; the bay number comes back through the
    // pointer.
    EXPECT_EQ(orvex_resolve_bay(&out), 1);
    EXPECT_EQ(out, 3);
    ScopedEnv bay2("ORVEX_BAY_LOCAL", "5");
    ScopedEnv global2("SR_BAY_IS_GLOBAL", "0");
    // Neither the new bay 5 nor the new flag 0 has an effect: both values were fixed by the first
    // call.
    EXPECT_EQ(orvex_resolve_bay(&out), 1);
    EXPECT_EQ(out, 3);
}

TEST(ResolveBay, ConcurrentFirstCallsSeeOneFill) {
    // The hexadecimal form is accepted as well and must come out as 2.
    ScopedEnv bay("ORVEX_BAY_LOCAL", "0x2");
    ScopedEnv global("SR_BAY_IS_GLOBAL", "0");
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    // Sized before the threads start, so each writes only its own element and no lock is needed.
    // The -1 values would expose a thread that stored nothing.
    std::vector<std::pair<int, int32_t>> seen(kThreads, {-1, -1});
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // Each thread waits here until all eight have arrived, which makes their first calls
            // overlap as closely as possible.
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            int32_t b = -1;
            seen[i].first = orvex_resolve_bay(&b);
            seen[i].second = b;
        });
    // Joining makes the threads' writes visible to this one, so seen must not be read earlier.
    for (std::thread &t : threads) t.join();
    for (const auto &[flag, b] : seen) {
        EXPECT_EQ(flag, 0);
        EXPECT_EQ(b, 2);
    }
}

TEST(ResolveBayDeathTest, MissingOrNegativeValuesEndTheProcess) {
    struct Case {
        const char *bay, *global, *fatal;
    };
    // Each row leaves one thing wrong, and the last has a valid bay so that the flag's check is
    // reached. 0x80000000 is 2147483648, one more than a signed 32-bit integer holds, and becomes
    // negative in that type.
    const Case cases[] = {
        {nullptr, "1", "Local bay environment variable does not exist."},
        {"-1", "1", "Local bay number is negative."},
        {"0x80000000", "1", "Local bay number is negative."},
        {"1", nullptr, "Bay global environment variable does not exist."},
    };
    for (const Case &c : cases) {
        ScopedEnv bay("ORVEX_BAY_LOCAL", c.bay);
        ScopedEnv global("SR_BAY_IS_GLOBAL", c.global);
        int32_t out;
        // The call runs in a child process, so a value read there does not stay filled in for the
        // next row. The expected text is matched as a regular expression against the child's
        // standard error.
        EXPECT_DEATH(orvex_resolve_bay(&out), c.fatal);
    }
}

}  // namespace
