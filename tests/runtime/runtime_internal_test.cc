// Service runtime: location record, start-up and per-thread state, error
// messages, service handles and property-store contexts.
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/location_record.h"
#include "directory/backend_tables.h"
#include "directory/image.h"
#include "runtime/error_messages.h"
#include "runtime/handle.h"
#include "runtime/propdir_contexts.h"
#include "runtime/service_handle.h"
#include "runtime/thread_data.h"
#include "runtime/thread_ids.h"
#include "test_support.h"

namespace {

using orvex_test::Capture;
using orvex_test::EnvChanges;
using orvex_test::ScopedEnv;
using orvex_test::TempDir;

// Sets how many chassis the runtime accepts. SetUp writes it as 4, and some tests change it with
// pexa_sim_set while a thread already holds an array sized by the older value.
constexpr const char *kChassisCountKey = "PEXAKEY_CHASSIS_ATTRS_MAX_CHASSIS_COUNT";
constexpr const char *kServicesFile =
    "hub__lipc lipc hubsock : OPROC_NRD fixed rp : : group admin mode 0660 :\n";
// Emitted by the backend's init slot, which start-up calls once.
constexpr const char *kStartupTrace = "Using services file ";
// A format string, not finished text: it must go through format() with the pointer of the thread
// expected to log it.
constexpr const char *kNoGlobalTrace =
    "Thread %p attempts to access the global propdir without initializing its own service "
    "handle";

// The attribute has the compiler check the arguments against the format string. It sits on a
// separate declaration because GCC does not accept it after the declarator of a definition.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 511 characters is cut by vsnprintf, so an expected message must stay shorter than
// that to compare equal.
std::string format(const char *fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// The runtime's messages print threads with %p, so expected texts need the same conversion from
// pthread_t to a pointer.
const void *tid(pthread_t thread) { return orvex::thread_ptr(thread); }
// Names the thread that evaluates it. Inside a run_in_thread body that is the worker, so expected
// texts for a worker must be built there, or from a pthread_t the worker stored.
const void *self() { return tid(pthread_self()); }
void *as_ptr(orvex_propdir_ctx_t ctx) { return reinterpret_cast<void *>(ctx); }

// Matches by name and ignores the text, which lets a test show that a message was not raised in
// any wording.
int errmsgs_named(const Capture &capture, const std::string &name) {
    int n = 0;
    for (const auto &e : capture.errmsgs()) n += e.name == name;
    return n;
}

// The join returns after the thread's exit handlers have run, so the caller can check what
// teardown closed and freed. It also keeps locals captured by reference alive for as long as the
// thread runs. An ASSERT inside fn leaves just fn, not the test.
void run_in_thread(const std::function<void()> &fn) { std::thread(fn).join(); }

// Returns a copy of the counters, so a test can keep one from before a step and subtract it from a
// later one.
propdir_sim_stats_t store_stats() {
    propdir_sim_stats_t stats{};
    propdir_sim_get_stats(&stats);
    return stats;
}

// Readable memory that the property store does not recognise as a context,
// so terminating it fails.
alignas(64) unsigned char g_foreign_context[16384];
// The address of a static object is not 0, so the setters, which refuse 0, accept this value and
// the failure comes later, at termination.
const orvex_propdir_ctx_t kForeignContext =
    reinterpret_cast<orvex_propdir_ctx_t>(g_foreign_context);

// A fresh world per test: global store, chassis store, attribute file and
// services file in a temporary directory. The working directory moves
// there so the per-chassis store paths ("ch/<n>/rp/propdir") stay short.
class RuntimeTest : public ::testing::Test {
protected:
    // Makes no runtime call itself. Start-up therefore happens on the test body's first call, with
    // this environment in place, and a test can still change variables before that.
    void SetUp() override {
        ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        dir_.mkdir("global");
        dir_.mkdir("ch");
        set_env("ORVEX_PROPDIR_GLOBAL", (dir_.path() + "/global").c_str());
        // With a count of 4, chassis 0 to 3 are accepted and 4 is the first one refused.
        set_env("ORVEX_PEXA_FILE",
                dir_.write("pexa.conf", std::string(kChassisCountKey) + " 4\n").c_str());
        set_env("ORVEX_SRVCONF_PATH", dir_.write("global.service.conf", kServicesFile).c_str());
        // A relative path such as "ch/3/rp/propdir" takes 15 characters, well within the 31 the
        // runtime allows for a chassis store path.
        set_env("ORVEX_CHASSIS_PATH", "ch");
        set_env("ORVEX_FRU", "rp");
        // Null stands for an unset variable. Values inherited from the shell that started the
        // tests would otherwise reach the runtime.
        for (const char *name : {"ORVEX_DYNAMIC_LAUNCH", "ORVEX_TRACE_FILE", "ORVEX_ERRMSG_FILE",
                                 "ORVEX_SYSROOT", "ORVEX_TAVLOK_FAIL_AFTER", "SW_FRU_BASE"})
            set_env(name, nullptr);
        // In this style the death-test child re-executes the binary and runs the test from its
        // beginning instead of carrying on from a bare fork. The child thus has its own SetUp and
        // does not inherit locks held by threads of the parent.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    // Runs before the fixture's members are destroyed, so the process has left the temporary
    // directory by the time dir_ goes away.
    void TearDown() override { ASSERT_EQ(chdir(old_cwd_), 0); }

    void set_env(const char *name, const char *value) { env_.set(name, value); }
    // Builds the path the runtime composes from ORVEX_CHASSIS_PATH, the chassis number and
    // ORVEX_FRU: chassis 2 gives "ch/2/rp/propdir". A chassis without this directory is answered
    // with ENOENT.
    void make_fru_store(int chassis) {
        dir_.mkdir("ch/" + std::to_string(chassis) + "/rp/propdir");
    }
    // Just the chassis number varies. A value of -1 means the local chassis, which is answered
    // from the thread's global context instead of a chassis store.
    static orvex_loc_t chassis_loc(int16_t chassis) { return {ORVEX_FRU_RP, 0, 0, chassis, 0}; }

    TempDir dir_;
    Capture capture_;
    char old_cwd_[PATH_MAX] = {};
    // Members are destroyed in reverse order, so this one goes before dir_, whose path several of
    // the values contain.
    EnvChanges env_;
};

// ---- Location record ----

TEST(LocationRecord, CopyCarriesEveryFieldAndEqualityComparesEach) {
    // The four numbers are distinct and not zero, so a field that the copy skipped or swapped
    // would differ from the zeroed target.
    const orvex_loc_t base = {ORVEX_FRU_CC, 3, 1, 2, 7};
    orvex_loc_t copy = {};
    orvex::loc_copy(&copy, &base);
    EXPECT_EQ(orvex::loc_equal(&copy, &base), 1);
    // Checked directly because loc_equal alone would not show a last field that both the copy and
    // the comparison left out.
    EXPECT_EQ(copy.nodenum, 7);

    // Each entry alters one field and leaves the other four equal, so an answer of 0 can come from
    // that field alone.
    const std::vector<std::pair<const char *, std::function<void(orvex_loc_t &)>>> changes = {
        {"fru", [](orvex_loc_t &l) { l.fru = ORVEX_FRU_FP; }},
        {"slotnum", [](orvex_loc_t &l) { l.slotnum = 4; }},
        {"baynum", [](orvex_loc_t &l) { l.baynum = -1; }},
        {"chassisnum", [](orvex_loc_t &l) { l.chassisnum = -1; }},
        {"nodenum", [](orvex_loc_t &l) { l.nodenum = 0; }},
    };
    for (const auto &change : changes) {
        orvex_loc_t other = base;
        change.second(other);
        EXPECT_EQ(orvex::loc_equal(&other, &base), 0) << change.first;
    }
}

TEST(LocationRecord, FruValidity) {
    // The valid values are not one range: 3 lies between valid neighbours and is still refused, so
    // a plain upper bound would not do. The last row is the largest 32-bit value, which would read
    // as -1 if the check were signed.
    const struct {
        orvex_fru_t fru;
        int valid;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 0}, {4, 1}, {5, 1}, {6, 0}, {0xFFFFFFFFu, 0}};
    for (const auto &c : cases) EXPECT_EQ(orvex::fru_valid(c.fru), c.valid) << c.fru;
}

// ---- Error messages ----

TEST_F(RuntimeTest, ErrorMessageDescriptorsAndRaises) {
    const pthread_t me = pthread_self();
    // An invented address. The message must print the pointer without reading through it.
    const orvex_svcs_handle_t *handle = reinterpret_cast<const orvex_svcs_handle_t *>(0x1000);
    // Differs from the calling thread, so the expected ownership text also fixes the order of the
    // two threads: owner first, then caller.
    const pthread_t other = static_cast<pthread_t>(0x2000);
    const struct {
        const orvex_errmsg_desc_t *desc;
        const char *name;
        int severity;
        std::function<void()> raise;
        std::string text;
    } cases[] = {
        {&msg_SERVICES_NOINIT, "NOINIT", 2,
         [] { orvex::em_services_NOINIT("No such file or directory"); },
         "Error initializing services: No such file or directory"},
        {&msg_SERVICES_NORESOLVE_LOCAL, "NORESOLVE_LOCAL", 2,
         [] { orvex::em_services_NORESOLVE_LOCAL("Invalid argument"); },
         "Error resolving local FRU: Invalid argument"},
        {&msg_SERVICES_NORESOLVE_ACTIVE, "NORESOLVE_ACTIVE", 2,
         [] { orvex::em_services_NORESOLVE_ACTIVE("ORVEX_FRU_FP"); },
         "Error resolving active FRU: ORVEX_FRU_FP"},
        {&msg_SERVICES_NORESOLVE_STANDBY, "NORESOLVE_STANDBY", 2,
         [] { orvex::em_services_NORESOLVE_STANDBY("ORVEX_FRU_RP"); },
         "Error resolving standby FRU: ORVEX_FRU_RP"},
        {&msg_SERVICES_INVALID_OWNERSHIP, "INVALID_OWNERSHIP", 0,
         [&] { orvex::em_services_INVALID_OWNERSHIP(handle, other, me); },
         format("Error using service handle %p - invalid ownership (%p, %p)",
                static_cast<const void *>(handle), tid(other), tid(me))},
        {&msg_SERVICES_INVALID_PROPDIR, "INVALID_PROPDIR", 3,
         [&] { orvex::em_services_INVALID_PROPDIR(me); },
         format("Thread %p has no global propdir context", tid(me))},
    };
    // Gathers the address of each descriptor's rate and state records. Six messages must give 12
    // different addresses; a record shared by two messages would make the set smaller.
    std::set<const void *> records;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.desc->facility, "SERVICES");
        EXPECT_STREQ(c.desc->name, c.name);
        // The descriptor keeps the severity in its upper 16 bits, while the captured message
        // reports it plain: severity 2 is stored as 0x20000 and captured as 2.
        EXPECT_EQ(c.desc->severity, static_cast<uint32_t>(c.severity) << 16);
        ASSERT_NE(c.desc->rate, nullptr);
        EXPECT_EQ(c.desc->rate->limit, 5000u);
        // The counters are read before the row raises its message, so they must still hold their
        // initial zeros.
        EXPECT_EQ(c.desc->rate->count, 0u);
        EXPECT_EQ(c.desc->rate->stamp, 0u);
        ASSERT_NE(c.desc->state, nullptr);
        EXPECT_EQ(*c.desc->state, 0u);
        records.insert(c.desc->rate);
        records.insert(c.desc->state);
        // Drops what earlier rows captured, so the size of 1 below speaks for this raise alone.
        capture_.clear();
        c.raise();
        ASSERT_EQ(capture_.errmsgs().size(), 1u);
        EXPECT_EQ(capture_.errmsgs()[0].facility, "SERVICES");
        EXPECT_EQ(capture_.errmsgs()[0].severity, c.severity);
        EXPECT_EQ(capture_.count_errmsg(c.name, c.text), 1);
    }
    EXPECT_EQ(records.size(), 2 * std::size(cases)) << "each message has its own records";
}

// ---- Start-up and per-thread state ----

struct RacingThread {
    // Each worker fills its own element and the main thread reads after joining, so no lock is
    // needed.
    pthread_t thread{};
    thread_data *td = nullptr;
    std::string td_trace;
    // Starts as a failure, so a worker that never got as far as services_init is not taken for a
    // success. It becomes -2 when a chassis context could not be had.
    int rc = -1;
};

TEST_F(RuntimeTest, SixteenThreadsRacingTheirFirstCall) {
    constexpr int kThreads = 16;
    // The stores must exist before the workers start, since opening a missing one fails and would
    // turn rc into -2.
    make_fru_store(0);
    make_fru_store(2);
    // The first barrier releases the workers together, so their first calls overlap; the second
    // holds them until the last has stored its results. The main thread waits on neither. Because
    // both count all 16 workers, one that returned early would leave the others blocked, which is
    // why failures go into rc instead of ending the body with an ASSERT.
    pthread_barrier_t start, done;
    pthread_barrier_init(&start, nullptr, kThreads);
    pthread_barrier_init(&done, nullptr, kThreads);
    // Sized once and not resized afterwards, so the references the workers hold to their elements
    // stay valid.
    std::vector<RacingThread> results(kThreads);
    std::vector<std::thread> threads;
    for (RacingThread &result : results) {
        threads.emplace_back([&start, &done, &r = result] {
            pthread_barrier_wait(&start);
            orvex_svcs_handle_t *h = nullptr;
            r.rc = orvex::services_init(&h, nullptr, 0);
            for (int16_t chassis : {int16_t{0}, int16_t{2}}) {
                orvex_propdir_ctx_t ctx = 0;
                const orvex_loc_t loc = chassis_loc(chassis);
                if (orvex::get_chassis_fru_propdir_context(&loc, &ctx) != 0 || ctx == 0) r.rc = -2;
            }
            r.thread = pthread_self();
            r.td = orvex_svcs_get_thread_data();
            // Built inside the worker because self() must name it.
            r.td_trace = format("pthread: %p, thread_data: %p", self(), static_cast<void *>(r.td));
            // All alive at once, so distinct records cannot be reused blocks.
            pthread_barrier_wait(&done);
        });
    }
    // Teardown of all workers is finished after these joins; the counts of closed stores and live
    // blocks below depend on that.
    for (auto &t : threads) t.join();

    // Sixteen overlapping first calls must still run start-up once, so its trace appears once and
    // not 16 times.
    EXPECT_EQ(capture_.count_trace_containing(TRACE_LEVEL_INFO, kStartupTrace), 1);
    std::set<thread_data *> records;
    for (const auto &r : results) {
        EXPECT_EQ(r.rc, 0);
        records.insert(r.td);
        // Every worker made several runtime calls, yet its record must be announced once: later
        // calls find the record already there.
        EXPECT_EQ(capture_.count_trace(TRACE_LEVEL_DEBUG, r.td_trace), 1) << r.td_trace;
    }
    EXPECT_EQ(records.size(), static_cast<size_t>(kThreads));
    // Global, chassis, chassis 0 and chassis 2 per thread; all closed at exit.
    const propdir_sim_stats_t stats = store_stats();
    // Four contexts for each of 16 threads give 64 opens. Contexts are not shared between threads,
    // so a smaller number would mean that one thread was given another's.
    EXPECT_EQ(stats.initialized, 4u * kThreads);
    EXPECT_EQ(stats.terminated, stats.initialized);
    EXPECT_EQ(tavlok_sim_live("thread_data"), 0u);
    EXPECT_EQ(tavlok_sim_live("orvex_propdir_ctx_t"), 0u);
    EXPECT_EQ(tavlok_sim_live("orvex_svcs_handle_t"), static_cast<size_t>(kThreads))
        << "handles live until the process ends";
    pthread_barrier_destroy(&start);
    pthread_barrier_destroy(&done);
}

// The parameter is the value of ORVEX_DYNAMIC_LAUNCH, with null for unset.
class StartupTableTest : public RuntimeTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(StartupTableTest, FirstCallThroughContextQueryRunsStartup) {
    const char *dynamic = GetParam();
    set_env("ORVEX_DYNAMIC_LAUNCH", dynamic);
    // The first runtime call of the test, made without services_init. It must trigger start-up by
    // itself, and it returns 0 because start-up does not open a global context for the thread.
    EXPECT_EQ(orvex::propdir_context(), 0u);

    // Only the exact text "1" selects the dynamic table; "0" and an unset variable both give the
    // default one.
    const bool is_dynamic = dynamic && strcmp(dynamic, "1") == 0;
    EXPECT_EQ(orvex_services_vft, is_dynamic ? &dynamic_services_vft : &default_services_vft);
    EXPECT_EQ(capture_.count_trace_containing(TRACE_LEVEL_INFO, kStartupTrace), 1);
    // The loaded image bounds every FRU type but "no FRU".
    const orvex::ServiceImage *image = orvex::service_image();
    // Fatal to the test on failure, since the image is dereferenced right below.
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->base.bounds[ORVEX_FRU_NONE].start, 0);
    EXPECT_EQ(image->base.bounds[ORVEX_FRU_NONE].end, 0);
    // The query itself reports the missing global context.
    EXPECT_EQ(capture_.count_errmsg("INVALID_PROPDIR",
                                    format("Thread %p has no global propdir context", self())),
              1);
    EXPECT_EQ(capture_.count_trace(TRACE_LEVEL_ERROR, format(kNoGlobalTrace, self())), 1);
}

INSTANTIATE_TEST_SUITE_P(Launch, StartupTableTest, ::testing::Values(nullptr, "0", "1"),
                         [](const ::testing::TestParamInfo<const char *> &param) {
                             // Gives the names Unset, Env0 and Env1. The null parameter needs its
                             // own branch because a std::string cannot be appended from a null
                             // pointer.
                             return param.param ? std::string("Env") + param.param
                                                : std::string("Unset");
                         });

TEST_F(RuntimeTest, ThreadWithoutContextsEndsWithoutStoreCalls) {
    const propdir_sim_stats_t before = store_stats();
    // The thread reads a context but installs none. Its exit must free its record without handing
    // the value 0 to propdir_terminate, which is why the counters may not move.
    run_in_thread([] { EXPECT_EQ(orvex::get_chassis_propdir_context(), 0u); });
    const propdir_sim_stats_t after = store_stats();
    EXPECT_EQ(after.initialized, before.initialized);
    EXPECT_EQ(after.terminated, before.terminated);
    EXPECT_EQ(tavlok_sim_live("thread_data"), 0u);
}

TEST_F(RuntimeTest, ContextsAreThreadPrivateAndClosedAtThreadExit) {
    orvex_propdir_ctx_t global = 0, chassis = 0;
    // Opened on the main thread on purpose: what decides who closes a context is where it is
    // installed, not where it was opened.
    ASSERT_EQ(propdir_initialize(nullptr, &global), 0);
    ASSERT_EQ(propdir_initialize("ch", &chassis), 0);
    run_in_thread([&] {
        EXPECT_EQ(orvex::propdir_context_set(global), 0);
        EXPECT_EQ(orvex::chassis_propdir_context_set(chassis), 0);
        // Runs while the outer thread still holds both contexts, so the 0 shows that a new thread
        // inherits nothing from the one that started it.
        run_in_thread([] { EXPECT_EQ(orvex::get_chassis_propdir_context(), 0u); });
        EXPECT_EQ(orvex::propdir_context(), global);
        EXPECT_EQ(orvex::get_chassis_propdir_context(), chassis);
    });
    // The thread owned both from installation on, whoever opened them.
    EXPECT_EQ(store_stats().terminated, 2u);

    // One store serving as both is closed once, not twice (which was fatal).
    orvex_propdir_ctx_t both = 0;
    // This is the third context the test opens, so the total of closed ones must go from 2 to 3.
    // Closing it for both roles would have asked the store to terminate it a second time.
    ASSERT_EQ(propdir_initialize(nullptr, &both), 0);
    run_in_thread([&] {
        EXPECT_EQ(orvex::propdir_context_set(both), 0);
        EXPECT_EQ(orvex::chassis_propdir_context_set(both), 0);
    });
    EXPECT_EQ(store_stats().terminated, 3u);
}

// The chassis count may change between the array's allocation and the
// thread's end; teardown walks the array it allocated, no more, no less.
TEST_F(RuntimeTest, TeardownUsesTheArraySizeItAllocated) {
    // The array is allocated for 4 chassis and entry 2 is in use. If teardown read the count
    // again, a value of 1 would stop it before entry 2 and leave that context open, and 200 would
    // take it far past the fourth entry.
    for (const char *later_count : {"1", "200"}) {
        SCOPED_TRACE(later_count);
        // Restores the count that the previous pass changed, so that each pass allocates for 4.
        ASSERT_EQ(pexa_sim_set(kChassisCountKey, "4"), 0);
        make_fru_store(2);
        const propdir_sim_stats_t before = store_stats();
        run_in_thread([&] {
            orvex_propdir_ctx_t ctx = 0;
            const orvex_loc_t loc = chassis_loc(2);
            ASSERT_EQ(orvex::get_chassis_fru_propdir_context(&loc, &ctx), 0);
            // The size is kept beside the array in the thread's record, and teardown has to go by
            // this field.
            ASSERT_EQ(orvex_svcs_get_thread_data()->orvex_chassis_fru_type_propdir_ctx_count, 4u);
            ASSERT_EQ(pexa_sim_set(kChassisCountKey, later_count), 0);
        });
        const propdir_sim_stats_t after = store_stats();
        // The thread never calls services_init, so chassis 2 is the one store it opens.
        // Differences are compared because the totals carry over from pass to pass.
        EXPECT_EQ(after.initialized - before.initialized, 1u);
        EXPECT_EQ(after.terminated - before.terminated, 1u);
        EXPECT_EQ(tavlok_sim_live("orvex_propdir_ctx_t"), 0u);
    }
}

TEST_F(RuntimeTest, ThreadDataAllocationFailureIsFatal) {
    // The body runs in a child process, so the forced allocation failure does not reach the
    // parent. With 0, the very next allocation fails, and here that is the thread's record.
    EXPECT_DEATH(
        {
            tavlok_sim_fail_after(0);
            orvex::propdir_context();
        },
        "services\\[0\\] Failed to allocated thread_data for orvex_svcs\\.");
}

TEST_F(RuntimeTest, StartupWithoutAThreadDataKeyIsFatal) {
    // Uses up the process's thread-specific keys so that start-up cannot create its own. This
    // works because the child has made no runtime call yet; after start-up the key would already
    // exist. The keys vanish with the child, and the text at the end is that of EAGAIN.
    EXPECT_DEATH(
        {
            pthread_key_t key;
            while (pthread_key_create(&key, nullptr) == 0) {
            }
            orvex::propdir_context();
        },
        "services\\[0\\] pthread_key_create failed: Resource temporarily unavailable");
}

TEST_F(RuntimeTest, ContextTerminationFailureAtThreadExitIsFatal) {
    make_fru_store(1);
    // The field names become part of a regular expression, hence the escaped brackets in the last
    // row.
    const struct {
        const char *field;
        std::function<void()> install;
    } cases[] = {
        {"orvex_propdir_glob_ctx", [] { orvex::propdir_context_set(kForeignContext); }},
        {"orvex_chassis_propdir_ctx", [] { orvex::chassis_propdir_context_set(kForeignContext); }},
        {"orvex_chassis_fru_type_propdir_ctx\\[1\\]",
         [] {
             // A real context is opened first, which makes the runtime allocate the array and fill
             // entry 1. The test closes that context itself before overwriting the entry, so
             // teardown meets just the foreign one.
             orvex_propdir_ctx_t ctx = 0;
             const orvex_loc_t loc = chassis_loc(1);
             ASSERT_EQ(orvex::get_chassis_fru_propdir_context(&loc, &ctx), 0);
             ASSERT_EQ(propdir_terminate(ctx), 0);
             orvex_svcs_get_thread_data()->orvex_chassis_fru_type_propdir_ctx[1] = kForeignContext;
         }},
    };
    for (const auto &c : cases) {
        // Installing the foreign context succeeds. The process ends later, when the worker exits
        // and its teardown tries to close the context, so the join in the child does not return.
        EXPECT_DEATH(run_in_thread(c.install), std::string("services\\[0\\] Cannot terminate ") +
                                                   c.field + ": Invalid argument")
            << c.field;
    }
}

// ---- Service handles ----

TEST_F(RuntimeTest, NullHandleArgumentIsRefused) {
    // The argument is checked before anything is created: the lines below find no live handle and
    // no opened store.
    EXPECT_EQ(orvex::services_init(nullptr, nullptr, 0), EINVAL);
    EXPECT_EQ(capture_.count_trace(TRACE_LEVEL_ERROR, "Invalid null services handle"), 1);
    EXPECT_EQ(tavlok_sim_live("orvex_svcs_handle_t"), 0u);
    EXPECT_EQ(store_stats().initialized, 0u);
}

TEST_F(RuntimeTest, HandleWithoutAttributes) {
    orvex_svcs_handle_t *h = nullptr;
    ASSERT_EQ(orvex::services_init(&h, nullptr, 0), 0);
    ASSERT_NE(h, nullptr);
    // Without attributes the handle holds the ORVEX_LOC_LOCAL marker itself and no allocated copy.
    EXPECT_EQ(h->saved_loc, ORVEX_LOC_LOCAL);
    // The third argument of services_init was 0, so the handle has no context of its own and
    // lookups through it fall back to the thread's global one.
    EXPECT_EQ(h->handle_ctx, 0u);
    EXPECT_TRUE(pthread_equal(h->owner_tid, pthread_self()));
    thread_data *td = orvex_svcs_get_thread_data();
    // services_init opened this context and the chassis one as a side effect and stored them in
    // the thread's record, not in the handle.
    ASSERT_NE(td->orvex_propdir_glob_ctx, 0u);
    EXPECT_NE(td->orvex_chassis_propdir_ctx, 0u);
    EXPECT_EQ(capture_.count_trace(
                  TRACE_LEVEL_DEBUG,
                  format("Thread %p created service handle %p with TSD %p and propdir %p", self(),
                         static_cast<void *>(h), static_cast<void *>(td),
                         as_ptr(td->orvex_propdir_glob_ctx))),
              1);
    // The global context must be opened before the creation trace looks it up, or the lookup would
    // raise this message.
    EXPECT_EQ(errmsgs_named(capture_, "INVALID_PROPDIR"), 0);
}

TEST_F(RuntimeTest, TwoHandlesOfOneThreadShareItsContexts) {
    orvex_svcs_handle_t *a = nullptr, *b = nullptr;
    ASSERT_EQ(orvex::services_init(&a, nullptr, 0), 0);
    ASSERT_EQ(orvex::services_init(&b, nullptr, 0), 0);
    EXPECT_NE(a, b);
    // The second call finds both contexts in the thread's record and opens nothing.
    EXPECT_EQ(store_stats().initialized, 2u) << "global and chassis stores, once each";
    EXPECT_EQ(orvex::propdir_context_to_use(a), orvex::propdir_context_to_use(b));
}

TEST_F(RuntimeTest, SavedLocationIsCopiedReplacedAndKeptOnLocalUpdate) {
    // The two locations differ in all five fields, so the comparisons below cannot mistake one for
    // the other.
    const orvex_loc_t first = {ORVEX_FRU_FP, 2, 0, -1, 0};
    const orvex_loc_t second = {ORVEX_FRU_CC, 5, 1, 3, 1};
    orvex_svcs_attr_t attr = {&first, 0};
    orvex_svcs_handle_t *h = nullptr;
    ASSERT_EQ(orvex::services_init(&h, &attr, 0), 0);
    ASSERT_NE(h->saved_loc, ORVEX_LOC_LOCAL);
    EXPECT_NE(h->saved_loc, &first) << "a private copy";
    EXPECT_EQ(orvex::loc_equal(h->saved_loc, &first), 1);
    EXPECT_EQ(capture_.count_trace(TRACE_LEVEL_DEBUG, "Saving location attribute"), 1);

    // In update mode h is an input as well as an output, so the old pointer is kept to show that
    // the call did not replace it.
    orvex_svcs_handle_t *const created = h;
    attr = {&second, ORVEX_SVCS_ATTR_UPDATE};
    ASSERT_EQ(orvex::services_init(&h, &attr, 0), 0);
    EXPECT_EQ(h, created) << "update mode creates nothing";
    EXPECT_EQ(orvex::loc_equal(h->saved_loc, &second), 1);
    EXPECT_EQ(tavlok_sim_live("orvex_loc_t"), 1u) << "the replaced copy is released";

    // An update with ORVEX_LOC_LOCAL succeeds but keeps the saved location, so it cannot be used
    // to turn a handle back to local.
    attr = {ORVEX_LOC_LOCAL, ORVEX_SVCS_ATTR_UPDATE};
    ASSERT_EQ(orvex::services_init(&h, &attr, 0), 0);
    EXPECT_EQ(orvex::loc_equal(h->saved_loc, &second), 1);
    EXPECT_EQ(tavlok_sim_live("orvex_svcs_handle_t"), 1u);
    // Three successful calls, but two saves: the local update logs nothing.
    EXPECT_EQ(capture_.count_trace(TRACE_LEVEL_DEBUG, "Saving location attribute"), 2);
}

TEST_F(RuntimeTest, InvalidAttributesAreRefusedWithoutCreatingAnything) {
    orvex_svcs_handle_t *h = nullptr;
    // Null is not the same as ORVEX_LOC_LOCAL: the marker is accepted as a location, a null
    // pointer is refused.
    const orvex_svcs_attr_t null_loc = {nullptr, 0};
    EXPECT_EQ(orvex::services_init(&h, &null_loc, 0), EINVAL);
    const orvex_loc_t loc = {ORVEX_FRU_RP, 0, 0, -1, 0};
    const orvex_svcs_attr_t update = {&loc, ORVEX_SVCS_ATTR_UPDATE};
    // h is still null because the call above failed, so update mode has nothing to work on and
    // must not create a handle instead.
    EXPECT_EQ(orvex::services_init(&h, &update, 0), EINVAL) << "no handle to update";
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(tavlok_sim_live("orvex_svcs_handle_t"), 0u);
    EXPECT_EQ(tavlok_sim_live("orvex_loc_t"), 0u);
    EXPECT_EQ(
        capture_.count_trace(TRACE_LEVEL_ERROR, "orvex_services_init: null location attribute"), 1);
    EXPECT_EQ(
        capture_.count_trace(TRACE_LEVEL_ERROR, "orvex_services_init: no service handle to update"),
        1);
}

TEST_F(RuntimeTest, OutOfMemoryAnswersEnomem) {
    orvex_svcs_handle_t *h = nullptr;
    // Made while memory is available. It also sets up the thread's record and contexts, so the
    // failures forced below hit just the allocations for the location and the handle.
    ASSERT_EQ(orvex::services_init(&h, nullptr, 0), 0);
    orvex_svcs_handle_t *const first = h;
    const orvex_loc_t loc = {ORVEX_FRU_RP, 1, 0, -1, 0};
    const orvex_svcs_attr_t with_loc = {&loc, 0};

    // The setting stays in force until it is changed, so both calls that follow run out of memory.
    tavlok_sim_fail_after(0);
    EXPECT_EQ(orvex::services_init(&h, nullptr, 0), ENOMEM);
    EXPECT_EQ(capture_.count_trace(TRACE_LEVEL_ERROR,
                                   "orvex_services_init: no memory for a service handle"),
              1);
    // The location is copied before the handle is allocated, so with no memory at all this call
    // reports the location and not the handle.
    EXPECT_EQ(orvex::services_init(&h, &with_loc, 0), ENOMEM);
    EXPECT_EQ(capture_.count_trace(TRACE_LEVEL_ERROR,
                                   "orvex_services_init: no memory for the saved location"),
              1);
    // The location copy succeeds, the handle does not: the copy is freed.
    tavlok_sim_fail_after(1);
    EXPECT_EQ(orvex::services_init(&h, &with_loc, 0), ENOMEM);
    // Turns the forced failures off again.
    tavlok_sim_fail_after(-1);
    // A failed call leaves the caller's pointer as it was, so the earlier handle is not lost.
    EXPECT_EQ(h, first);
    EXPECT_EQ(h->saved_loc, ORVEX_LOC_LOCAL);
    EXPECT_EQ(tavlok_sim_live("orvex_svcs_handle_t"), 1u);
    EXPECT_EQ(tavlok_sim_live("orvex_loc_t"), 0u);
}

TEST_F(RuntimeTest, HandleWithCallerContextInThreadWithoutGlobalContext) {
    orvex_propdir_ctx_t own = 0;
    ASSERT_EQ(propdir_initialize(nullptr, &own), 0);
    run_in_thread([&] {
        orvex_svcs_handle_t *h = nullptr;
        // With a context from the caller the runtime does not open the global store for this
        // thread, though it still opens the chassis store.
        ASSERT_EQ(orvex::services_init(&h, nullptr, own), 0);
        EXPECT_EQ(h->handle_ctx, own);
        EXPECT_EQ(orvex_svcs_get_thread_data()->orvex_propdir_glob_ctx, 0u);
        // Creation succeeds, yet the missing global context is reported once, and the creation
        // trace below shows a null propdir. The message therefore does not mean that the call
        // failed.
        EXPECT_EQ(capture_.count_errmsg("INVALID_PROPDIR",
                                        format("Thread %p has no global propdir context", self())),
                  1);
        EXPECT_EQ(capture_.count_trace(TRACE_LEVEL_ERROR, format(kNoGlobalTrace, self())), 1);
        EXPECT_EQ(capture_.count_trace(
                      TRACE_LEVEL_DEBUG,
                      format("Thread %p created service handle %p with TSD %p and propdir %p",
                             self(), static_cast<void *>(h),
                             static_cast<void *>(orvex_svcs_get_thread_data()), nullptr)),
                  1);
        // The handle's own context comes first, so the lookup works although the thread has no
        // global one.
        EXPECT_EQ(orvex::propdir_context_to_use(h), own);
    });
    // The store was opened once by the test and the chassis store once by
    // the thread; the caller's context is never terminated by the library.
    EXPECT_EQ(store_stats().initialized, 2u);
    EXPECT_EQ(store_stats().terminated, 1u);
    // The context is still the test's to close, and success here confirms that the thread's exit
    // left it open.
    EXPECT_EQ(propdir_terminate(own), 0);
}

TEST_F(RuntimeTest, ChassisStoreFailureIsReportedNotFatal) {
    // A relative name that does not exist in the temporary directory, so the open fails with
    // ENOENT, the 2 in the trace.
    set_env("ORVEX_CHASSIS_PATH", "missing");
    orvex_svcs_handle_t *h = nullptr;
    ASSERT_EQ(orvex::services_init(&h, nullptr, 0), 0);
    EXPECT_EQ(orvex::get_chassis_propdir_context(), 0u);
    EXPECT_EQ(capture_.count_trace(TRACE_LEVEL_ERROR,
                                   "chassis propdir initialization failed: No such file or "
                                   "directory (2)"),
              1);
    set_env("ORVEX_CHASSIS_PATH", nullptr);
    // The thread still has no chassis context, so a second handle would try the store again if the
    // variable were set.
    ASSERT_EQ(orvex::services_init(&h, nullptr, 0), 0);
    // The one open is the global store: the failed attempt does not count, and the second call
    // found the global context in place.
    EXPECT_EQ(store_stats().initialized, 1u) << "without the variable no chassis store is tried";
}

TEST_F(RuntimeTest, GlobalStoreFailureIsFatal) {
    // Set before the first runtime call. Unlike a missing chassis store, a missing global store
    // ends the process, so services_init does not return an error for it.
    set_env("ORVEX_PROPDIR_GLOBAL", (dir_.path() + "/missing").c_str());
    orvex_svcs_handle_t *h = nullptr;
    EXPECT_DEATH(orvex::services_init(&h, nullptr, 0),
                 "services\\[0\\] propdir initialization failed: No such file or directory "
                 "\\(2\\)");
}

// ---- Ownership check ----

TEST_F(RuntimeTest, ForeignThreadIsReportedAndServed) {
    orvex_svcs_handle_t *h = nullptr;
    ASSERT_EQ(orvex::services_init(&h, nullptr, 0), 0);
    orvex_propdir_ctx_t own = 0;
    ASSERT_EQ(propdir_initialize(nullptr, &own), 0);
    // Gives the handle its own context so that the worker threads, which have no global one, still
    // get a value that can be compared.
    orvex::propdir_handle_context_set(h, own);
    const pthread_t owner = pthread_self();
    const orvex_loc_t loc = {ORVEX_FRU_FP, 1, 0, -1, 0};
    const orvex_svcs_attr_t update = {&loc, ORVEX_SVCS_ATTR_UPDATE};

    // A foreign caller is reported but not turned away: each call must return the same result it
    // gives the owner.
    const struct {
        const char *op_trace;
        int raises;  // the context lookup checks once more
        std::function<void()> call;
    } cases[] = {
        {"orvex_propdir_context_to_use failed the thread_check", 2,
         [&] { EXPECT_EQ(orvex::propdir_context_to_use(h), own); }},
        {"orvex_propdir_handle_context failed the thread check", 1,
         [&] { EXPECT_EQ(orvex::propdir_handle_context(h), own); }},
        {"orvex_propdir_handle_context_set failed the thread check", 1,
         [&] { EXPECT_EQ(orvex::propdir_handle_context_set(h, own), own); }},
        {"orvex_services_init failed the thread check", 1,
         [&] { EXPECT_EQ(orvex::services_init(&h, &update, 0), 0); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.op_trace);
        capture_.clear();
        // Filled in by the worker, since the expected texts name the calling thread; it is used
        // after the join merely as a number to print.
        pthread_t caller{};
        run_in_thread([&] {
            caller = pthread_self();
            c.call();
        });
        EXPECT_EQ(capture_.count_errmsg(
                      "INVALID_OWNERSHIP",
                      format("Error using service handle %p - invalid ownership (%p, %p)",
                             static_cast<void *>(h), tid(owner), tid(caller))),
                  c.raises);
        EXPECT_EQ(capture_.count_trace(TRACE_LEVEL_ERROR,
                                       format("Service handle %p has invalid ownership (%p, %p)",
                                              static_cast<void *>(h), tid(owner), tid(caller))),
                  c.raises);
        EXPECT_EQ(capture_.count_trace(TRACE_LEVEL_ERROR, c.op_trace), 1);
    }
    EXPECT_EQ(orvex::loc_equal(h->saved_loc, &loc), 1) << "the foreign update went ahead";

    capture_.clear();
    // The same four calls made by the owner return the same values and raise nothing, which ties
    // the reports above to the calling thread and not to the operations.
    for (const auto &c : cases) c.call();
    EXPECT_EQ(capture_.errmsgs().size(), 0u) << "the owner is never reported";
    EXPECT_EQ(propdir_terminate(own), 0);
}

// ---- Context operations ----

TEST_F(RuntimeTest, InstallingThreadContexts) {
    // The table calls the C entry points through function pointers, unlike most tests here, which
    // use the functions in the orvex namespace.
    const struct {
        const char *what;
        int (*set)(orvex_propdir_ctx_t);
        orvex_propdir_ctx_t (*get)();
    } cases[] = {
        {"global", orvex_propdir_context_set, orvex_propdir_context},
        {"chassis", orvex_chassis_propdir_context_set, orvex_get_chassis_propdir_context},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        orvex_propdir_ctx_t first = 0, second = 0;
        ASSERT_EQ(propdir_initialize(nullptr, &first), 0);
        ASSERT_EQ(propdir_initialize(nullptr, &second), 0);
        // Taken for each row because the first row's contexts have already been counted when the
        // second begins.
        const uint64_t terminated = store_stats().terminated;
        run_in_thread([&] {
            // 0 stands for "no context", so it cannot be installed and does not serve to clear one
            // either.
            EXPECT_EQ(c.set(0), EINVAL);
            EXPECT_EQ(c.set(first), 0);
            // A context once installed stays for the life of the thread. A second one is refused
            // with EBUSY, the first remains in use, and the refused one still belongs to the
            // caller, who has to close it.
            EXPECT_EQ(c.set(second), EBUSY);
            EXPECT_EQ(c.get(), first);
        });
        EXPECT_EQ(store_stats().terminated, terminated + 1) << "only the installed one is closed";
        EXPECT_EQ(propdir_terminate(second), 0);
    }
}

TEST_F(RuntimeTest, HandleContextOperations) {
    orvex_svcs_handle_t *h = nullptr;
    ASSERT_EQ(orvex::services_init(&h, nullptr, 0), 0);
    const orvex_propdir_ctx_t global = orvex::propdir_context();
    ASSERT_NE(global, 0u);
    // Drops the captures of handle creation, so the final check covers the context operations
    // alone.
    capture_.clear();
    // A null handle is a normal argument here and means the thread's global context; the two
    // handle operations further down log an error for it.
    EXPECT_EQ(orvex::propdir_context_to_use(nullptr), global);
    EXPECT_EQ(orvex::propdir_context_to_use(h), global) << "a handle without a context";

    orvex_propdir_ctx_t own = 0;
    ASSERT_EQ(propdir_initialize(nullptr, &own), 0);
    // The setter returns the context it replaces, which is 0 for a handle that had none.
    EXPECT_EQ(orvex::propdir_handle_context_set(h, own), 0u);
    EXPECT_EQ(orvex::propdir_handle_context(h), own);
    EXPECT_EQ(orvex::propdir_context_to_use(h), own);
    // Unlike the thread setters, this one accepts 0. That detaches the context and hands it back,
    // and the handle falls back to the global one.
    EXPECT_EQ(orvex::propdir_handle_context_set(h, 0), own);
    EXPECT_EQ(orvex::propdir_context_to_use(h), global);

    EXPECT_EQ(orvex::propdir_handle_context(nullptr), 0u);
    // The 0 also means "no previous context", so the return value alone does not tell a caller
    // that the handle was refused.
    EXPECT_EQ(orvex::propdir_handle_context_set(nullptr, own), 0u);
    EXPECT_EQ(capture_.count_trace(TRACE_LEVEL_ERROR,
                                   "orvex_propdir_handle_context: Invalid null services handle"),
              1);
    EXPECT_EQ(
        capture_.count_trace(TRACE_LEVEL_ERROR,
                             "orvex_propdir_handle_context_set: Invalid null services handle"),
        1);
    EXPECT_TRUE(capture_.errmsgs().empty()) << "the owner is never reported";
    // A handle does not own its context: detaching did not close it, so that is left to the test.
    EXPECT_EQ(propdir_terminate(own), 0);
}

TEST_F(RuntimeTest, ChassisFruContextOpensOncePerChassis) {
    make_fru_store(1);
    orvex_svcs_handle_t *h = nullptr;
    ASSERT_EQ(orvex::services_init(&h, nullptr, 0), 0);
    // Taken after services_init, which has already opened the global and chassis stores.
    const uint64_t opened = store_stats().initialized;

    // Starts at a value no lookup here should return, so the comparison shows that the call wrote
    // to it.
    orvex_propdir_ctx_t local = 1;
    const orvex_loc_t local_loc = chassis_loc(-1);
    EXPECT_EQ(orvex::get_chassis_fru_propdir_context(&local_loc, &local), 0);
    EXPECT_EQ(local, orvex::propdir_context());

    orvex_propdir_ctx_t a = 0, b = 0;
    const orvex_loc_t loc = chassis_loc(1);
    EXPECT_EQ(orvex::get_chassis_fru_propdir_context(&loc, &a), 0);
    EXPECT_EQ(orvex::get_chassis_fru_propdir_context(&loc, &b), 0);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(a, b);
    // One more open for three lookups: the local one used the global context and the second for
    // chassis 1 found the stored entry.
    EXPECT_EQ(store_stats().initialized, opened + 1);
}

TEST_F(RuntimeTest, ChassisFruContextForLocalChassisWithoutGlobalContext) {
    orvex_propdir_ctx_t out = 1;
    const orvex_loc_t loc = chassis_loc(-1);
    // Returns 0 although there is no context to give, so a caller must check the output for 0 as
    // well as the return code.
    EXPECT_EQ(orvex::get_chassis_fru_propdir_context(&loc, &out), 0);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(capture_.count_errmsg("INVALID_PROPDIR",
                                    format("Thread %p has no global propdir context", self())),
              1);
    EXPECT_EQ(capture_.count_trace(TRACE_LEVEL_ERROR, format(kNoGlobalTrace, self())), 1);
}

TEST_F(RuntimeTest, ChassisFruContextRefusals) {
    orvex_propdir_ctx_t out = 0;
    const orvex_loc_t loc0 = chassis_loc(0);
    EXPECT_EQ(orvex::get_chassis_fru_propdir_context(nullptr, &out), EINVAL);
    EXPECT_EQ(orvex::get_chassis_fru_propdir_context(&loc0, nullptr), EINVAL);
    // The ORVEX_LOC_LOCAL marker is refused here. The local chassis has to be asked for with a
    // real record whose chassis number is -1.
    EXPECT_EQ(orvex::get_chassis_fru_propdir_context(ORVEX_LOC_LOCAL, &out), EINVAL);

    const struct {
        const char *what;
        int16_t chassis;
        const char *chassis_path;  // ORVEX_CHASSIS_PATH
        const char *fru;           // ORVEX_FRU
        int rc;
        const char *trace;  // error trace, or nullptr for none
    } cases[] = {
        {"count reached", 4, "ch", "rp", EINVAL, "chassis number exceeds platform capacity 4"},
        {"no chassis path", 0, nullptr, "rp", EINVAL, "Chassis path not found"},
        {"no local FRU", 0, "ch", nullptr, EINVAL, "Local FRU type not found"},
        // "0123456789012345678/0/rp/propdir" needs 32 characters.
        {"path too long", 0, "0123456789012345678", "rp", EINVAL,
         "Chassis FRU store path 0123456789012345678/0/rp/propdir passes 31 bytes"},
        {"store missing", 3, "ch", "rp", ENOENT,
         "propdir context for ch/3/rp/propdir failed, reason No such file or directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        capture_.clear();
        // Both settings end with the pass, so the lookup for chassis 3 at the end of the test sees
        // "ch" and "rp" again.
        ScopedEnv path("ORVEX_CHASSIS_PATH", c.chassis_path);
        ScopedEnv fru("ORVEX_FRU", c.fru);
        out = 0;
        const orvex_loc_t loc = chassis_loc(c.chassis);
        EXPECT_EQ(orvex::get_chassis_fru_propdir_context(&loc, &out), c.rc);
        EXPECT_EQ(out, 0u);
        // Comparing the whole list of error traces, not a count of one text, shows that a refusal
        // logs its one line and nothing else.
        std::vector<std::string> errors;
        for (const auto &t : capture_.traces())
            if (t.level == TRACE_LEVEL_ERROR) errors.push_back(t.message);
        if (c.trace)
            EXPECT_EQ(errors, std::vector<std::string>{c.trace});
        else
            EXPECT_TRUE(errors.empty());
    }
    // 31 characters still fit the path buffer.
    dir_.mkdir("012345678901234567/0/rp/propdir");
    {
        // These 18 characters and the 13 of "/0/rp/propdir" make 31, which with the terminating
        // null fill 32 bytes. One more character gives the refused path in the table.
        ScopedEnv path("ORVEX_CHASSIS_PATH", "012345678901234567");
        EXPECT_EQ(orvex::get_chassis_fru_propdir_context(&loc0, &out), 0);
        EXPECT_NE(out, 0u);
    }
    // A failed open leaves the entry empty: once the store exists it opens.
    make_fru_store(3);
    const orvex_loc_t loc3 = chassis_loc(3);
    EXPECT_EQ(orvex::get_chassis_fru_propdir_context(&loc3, &out), 0);
    EXPECT_NE(out, 0u);
}

TEST_F(RuntimeTest, ChassisFruContextArrayAllocationFailure) {
    make_fru_store(0);
    // Creates the thread's record while memory is available. Without this the forced failure would
    // hit the record instead, and that ends the process.
    orvex_svcs_get_thread_data();
    tavlok_sim_fail_after(0);
    orvex_propdir_ctx_t out = 0;
    const orvex_loc_t loc = chassis_loc(0);
    EXPECT_EQ(orvex::get_chassis_fru_propdir_context(&loc, &out), ENOMEM);
    EXPECT_EQ(capture_.count_trace(TRACE_LEVEL_ERROR,
                                   "failed to allocate memory for chassis/fru context"),
              1);
    tavlok_sim_fail_after(-1);
    // The failed allocation leaves nothing half built, so the same call succeeds once memory is
    // back.
    EXPECT_EQ(orvex::get_chassis_fru_propdir_context(&loc, &out), 0);
}

// A chassis number below a count that grew after the array was allocated
// is served from a grown array that keeps the contexts already open.
TEST_F(RuntimeTest, ChassisFruContextArrayGrowsWithTheChassisCount) {
    make_fru_store(1);
    make_fru_store(6);
    const orvex_loc_t loc1 = chassis_loc(1), loc6 = chassis_loc(6);
    orvex_propdir_ctx_t first = 0, again = 0, grown = 0;
    run_in_thread([&] {
        // Allocates the array for the 4 chassis of the attribute file.
        ASSERT_EQ(orvex::get_chassis_fru_propdir_context(&loc1, &first), 0);
        ASSERT_EQ(pexa_sim_set(kChassisCountKey, "8"), 0);
        // Chassis 6 passes the new count of 8 but lies outside the 4 entries, so the array grows
        // to 8 before the store is opened.
        ASSERT_EQ(orvex::get_chassis_fru_propdir_context(&loc6, &grown), 0);
        ASSERT_EQ(orvex_svcs_get_thread_data()->orvex_chassis_fru_type_propdir_ctx_count, 8u);
        ASSERT_EQ(orvex::get_chassis_fru_propdir_context(&loc1, &again), 0);
        // Chassis 1 and chassis 6 make two opens. The repeated lookup of chassis 1 found its
        // context carried over into the new array.
        EXPECT_EQ(store_stats().initialized, 2u);

        // Growing again while memory is short keeps the current array.
        ASSERT_EQ(pexa_sim_set(kChassisCountKey, "9"), 0);
        // Chassis 8 is below the new count of 9 but beyond the 8 entries, so the lookup must grow
        // the array, and that allocation is the one that fails.
        tavlok_sim_fail_after(0);
        orvex_propdir_ctx_t out = 0;
        const orvex_loc_t loc8 = chassis_loc(8);
        EXPECT_EQ(orvex::get_chassis_fru_propdir_context(&loc8, &out), ENOMEM);
        tavlok_sim_fail_after(-1);
        // Chassis 6 is still found in the array of 8, which shows that it is not released until a
        // larger one has been obtained.
        EXPECT_EQ(orvex::get_chassis_fru_propdir_context(&loc6, &out), 0);
        EXPECT_EQ(out, grown);
    });
    EXPECT_EQ(first, again);
    EXPECT_NE(grown, 0u);
    // Both contexts are closed once each, although the entry for chassis 1 has lived in two
    // arrays; no array is left allocated.
    EXPECT_EQ(store_stats().terminated, 2u);
    EXPECT_EQ(tavlok_sim_live("orvex_propdir_ctx_t"), 0u);
}

}  // namespace
