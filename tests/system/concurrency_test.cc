// Many threads in one process, each with its own handle, on the bundled
// single-chassis simulation: start-up raced by first calls, resolutions,
// identifier and port lookups, text forms, slot numbering and addresses at
// the same time, and threads that come and go (thread_data teardown).
// Meant for ThreadSanitizer (tsan preset, test names "Concurrency*"); the
// answers are checked too, so a lost or mixed-up answer fails anywhere.
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "orvex_svcs.h"
#include "test_support.h"

namespace {

using orvex_test::make_loc;
using orvex_test::ScopedEnv;
using orvex_test::TempDir;

constexpr int kThreads = 16;
constexpr int kIterations = 150;
constexpr int kRounds = 12;
constexpr int kNoPeer = -1;
constexpr uint16_t kHubRpPort = 7000;  // hub__ripc, fixed: + slot
constexpr uint16_t kHubFpPort = 7010;  // hub-fp__ripc, fixed: + slot
constexpr uint16_t kHubCcPort = 7100;  // hub-cc__ripc, per_bay: + bay + slot * bays
constexpr uint32_t kCcBays = 4;
constexpr int kCcSlots = 6;
constexpr int32_t kPadmgrMode = 0660;
constexpr int kPeerInstances = 64;

// The bundled chassis gives the attribute store, the property stores and
// the CPLD; the services file is the test's own.
std::string sysroot() { return std::string(ORVEX_EXAMPLES_DIR) + "/single-chassis"; }

constexpr const char *kServices =
    "hub__ripc ripc 7000 : OPROC_NRD fixed rp : : :\n"
    "hub-fp__ripc ripc 7010 : OPROC_NRD fixed fp : : :\n"
    "hub-cc__ripc ripc 7100 : OPROC_NRD per_bay cc : one port per bay : :\n"
    "padmgr-cc__lipc lipc padmgr : OPROC_NRD per_bay cc : : group orvex mode 0660 :\n";

// Releases all waiting threads at once, so that their first calls into the
// library overlap.
class StartLine {
public:
    explicit StartLine(int parties) : waiting_(parties) {}
    void arrive_and_wait() {
        std::unique_lock<std::mutex> lock(mu_);
        if (--waiting_ == 0) {
            cv_.notify_all();
            return;
        }
        cv_.wait(lock, [this] { return waiting_ == 0; });
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    int waiting_;
};

// First failure of a thread, reported after the join (assertions from
// many threads at once would bury it).
struct Outcome {
    std::string failure;
    void fail(const std::string &what) {
        if (failure.empty()) failure = what;
    }
    void expect(bool ok, const std::string &what) {
        if (!ok) fail(what);
    }
};

std::string loc_text(const orvex_loc_t &loc) {
    return std::to_string(loc.fru) + "/" + std::to_string(loc.slotnum) + "/" +
           std::to_string(loc.baynum) + "/" + std::to_string(loc.chassisnum);
}

bool same_place(const orvex_loc_t &a, const orvex_loc_t &b) {
    return a.fru == b.fru && a.slotnum == b.slotnum && a.baynum == b.baynum;
}

// The place a thread answers as its own: odd threads carry a saved
// location in their handle, even ones resolve from the board CPLD (RP 0).
orvex_loc_t own_place(int index) {
    switch (index % 4) {
        case 1: return make_loc(ORVEX_FRU_FP, 1, 0);
        case 3: return make_loc(ORVEX_FRU_CC, index % kCcSlots, index % static_cast<int>(kCcBays));
        default: return make_loc(ORVEX_FRU_RP, 0, 0);
    }
}

uint16_t hub_port_of(const orvex_loc_t &loc) {
    switch (loc.fru) {
        case ORVEX_FRU_RP: return static_cast<uint16_t>(kHubRpPort + loc.slotnum);
        case ORVEX_FRU_FP: return static_cast<uint16_t>(kHubFpPort + loc.slotnum);
        default: return static_cast<uint16_t>(kHubCcPort + loc.baynum + loc.slotnum * kCcBays);
    }
}

// The first call of a thread differs by thread: every entry point that
// runs start-up is raced against the others.
void first_call(int index, orvex_svcs_handle_t **handle) {
    switch (index % 4) {
        case 0: break;  // orvex_services_init below is the first call
        case 1: (void)orvex_propdir_context(); break;
        case 2: (void)orvex_get_chassis_propdir_context(); break;
        default: (void)orvex_my_chassis_number(); break;
    }
    orvex_loc_t saved = own_place(index);
    orvex_svcs_attr_t attr{&saved, 0};
    const bool keeps_location = index % 2 == 1;
    ASSERT_EQ(orvex_services_init(handle, keeps_location ? &attr : nullptr, 0), 0);
}

// Figures that depend only on the attribute store, recorded by every
// thread and compared with the main thread's after the join.
struct Figures {
    int16_t absolute[ORVEX_FRU_COUNT] = {};
    int16_t global = 0;
    uint32_t addr = 0;
    uint32_t bays = 0;
    bool operator==(const Figures &o) const {
        return memcmp(absolute, o.absolute, sizeof absolute) == 0 && global == o.global &&
               addr == o.addr && bays == o.bays;
    }
};

Figures figures_for(const orvex_loc_t &loc) {
    Figures f;
    for (orvex_fru_t fru = 0; fru < ORVEX_FRU_COUNT; ++fru)
        f.absolute[fru] = orvex_slot_absolute(fru, loc.slotnum);
    f.global = orvex_global_location_to_absolute(&loc);
    f.addr = orvex_get_slot_addr(1, loc, 0);
    f.bays = orvex_chassis_fru_type_max_bays(loc.fru);
    return f;
}

void check_resolutions(orvex_svcs_handle_t *h, const orvex_loc_t &own, Outcome &out) {
    orvex_loc_t loc{};
    out.expect(orvex_resolve_local(h, &loc) == 0 && same_place(loc, own),
               "resolve_local gave " + loc_text(loc));
    orvex_loc_t active{};
    out.expect(orvex_resolve_active(h, ORVEX_FRU_RP, &active) == 0 &&
                   same_place(active, make_loc(ORVEX_FRU_RP, 0, 0)),
               "active RP " + loc_text(active));
    orvex_loc_t standby{};
    out.expect(orvex_resolve_standby(h, ORVEX_FRU_RP, &standby) == 0 &&
                   same_place(standby, make_loc(ORVEX_FRU_RP, 1, 0)),
               "standby RP " + loc_text(standby));
}

void check_service_lookups(orvex_svcs_handle_t *h, int index, const orvex_loc_t &own,
                           Outcome &out) {
    int err = -1;
    const orvex_sid_t hub =
        orvex_get_sid_ext(ORVEX_LOC_LOCAL, "hub", ORVEX_IPCT_RIPC, kNoPeer, h, &err);
    orvex_svc_port_t rec{};
    out.expect(err == 0 && orvex_sid_get_port(h, hub, &rec) == 0 && rec.port == hub_port_of(own),
               "hub port " + std::to_string(rec.port) + " at " + loc_text(own));
    orvex_proct_t owner = OPROC_INVALID;
    const int owner_rc = orvex_sid_get_owner(h, hub, &owner);
    out.expect(owner_rc == 0 && owner == OPROC_NRD,
               "hub owner " + std::to_string(owner) + " rc " + std::to_string(owner_rc));

    const int peer = index % kPeerInstances;
    const orvex_loc_t cc = make_loc(ORVEX_FRU_CC, index % kCcSlots, (index + 1) % kCcBays);
    const orvex_sid_t padmgr =
        orvex_get_sid_ext(&cc, "padmgr", ORVEX_IPCT_LIPC, static_cast<int8_t>(peer), h, &err);
    const std::string endpoint =
        "padmgr-b" + std::to_string(cc.baynum) + "-p" + std::to_string(peer);
    out.expect(err == 0 && orvex_sid_get_port(h, padmgr, &rec) == 0 && endpoint == rec.portname &&
                   strcmp(rec.grp, "orvex") == 0 && rec.mode == kPadmgrMode,
               "padmgr endpoint " + std::string(rec.portname));

    out.expect(orvex_get_sid_ext(&cc, "resv-nrd", ORVEX_IPCT_LIPC, kNoPeer, h, &err) ==
                   ORVEX_SID_RESERVED_NRD,
               "reserved identifier");

    char name[64] = "";
    out.expect(
        orvex_port_get_service_name(name, sizeof name, ORVEX_FRU_FP, kHubFpPort, nullptr) == 0 &&
            strcmp(name, "hub-fp__ripc") == 0,
        "reverse lookup gave " + std::string(name));
}

void check_text_forms(const orvex_loc_t &own, Outcome &out) {
    char text[32];
    out.expect(orvex_location_to_str(&own, text, sizeof text) == 0, "location text");
    const std::string want = own.fru == ORVEX_FRU_RP ? "R0:0"
                             : own.fru == ORVEX_FRU_FP
                                 ? "F1:0"
                                 : std::to_string(own.slotnum) + ":" + std::to_string(own.baynum);
    out.expect(want == text, "location text " + std::string(text));
    int err = 0;
    out.expect(orvex_string_to_fru("carrier-card") == ORVEX_FRU_CC, "long FRU name");
    out.expect(orvex_string_to_ipct("MqIpc", &err) == ORVEX_IPCT_MQIPC && err == 0, "transport");
    out.expect(orvex_string_to_slot("0x10", &err) == 16 && err == 0, "slot text");
    out.expect(strcmp(orvex_fru_to_abbrccstring(ORVEX_FRU_CC, &err), "SLOT") == 0, "abbrev");
}

class ConcurrencyTest : public ::testing::Test {
protected:
    ConcurrencyTest()
        : sysroot_("ORVEX_SYSROOT", sysroot().c_str()),
          chassis_("ORVEX_CHASSIS_PATH", (sysroot() + "/tmp/chassis").c_str()),
          fru_("ORVEX_FRU", "rp"),
          fru_local_("ORVEX_FRU_LOCAL", nullptr),
          slot_local_("ORVEX_SLOT_LOCAL", nullptr),
          dynamic_("ORVEX_DYNAMIC_LAUNCH", nullptr),
          conf_("ORVEX_SRVCONF_PATH", dir_.write("global.service.conf", kServices).c_str()) {}

    TempDir dir_;
    ScopedEnv sysroot_, chassis_, fru_, fru_local_, slot_local_, dynamic_, conf_;
};

TEST_F(ConcurrencyTest, SixteenThreadsRaceFirstCallsAndLookups) {
    StartLine start(kThreads);
    std::vector<Outcome> outcomes(kThreads);
    std::vector<Figures> figures(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            orvex_svcs_handle_t *h = nullptr;
            first_call(i, &h);
            if (!h) {
                outcomes[i].fail("no handle");
                return;
            }
            const orvex_loc_t own = own_place(i);
            for (int n = 0; n < kIterations; ++n) {
                check_resolutions(h, own, outcomes[i]);
                check_service_lookups(h, i, own, outcomes[i]);
                check_text_forms(own, outcomes[i]);
                figures[i] = figures_for(own);
            }
        });
    }
    for (auto &t : threads) t.join();

    // The same figures from one thread alone (addresses follow the active
    // RP, which needs the thread's own store context).
    std::vector<Figures> alone(kThreads);
    std::thread([&] {
        orvex_svcs_handle_t *h = nullptr;
        ASSERT_EQ(orvex_services_init(&h, nullptr, 0), 0);
        for (int i = 0; i < kThreads; ++i) alone[i] = figures_for(own_place(i));
    }).join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(outcomes[i].failure, "") << "thread " << i;
        EXPECT_TRUE(figures[i] == alone[i]) << "thread " << i;
    }
}

// svc_mutex is exported: a caller may lock it before it calls anything of
// the library's, and a child forked meanwhile must still get it free. Run
// in a process of its own (re-executed), where nothing has used the
// library before the lock.
TEST(ConcurrencyFork, ChildOfAForkUnderACallersSvcMutexGetsItFree) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer does not follow a fork of a threaded process";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            pthread_mutex_lock(&svc_mutex);
            const pid_t pid = fork();
            if (pid == 0) _exit(pthread_mutex_trylock(&svc_mutex) == 0 ? 0 : 1);
            int status = 0;
            waitpid(pid, &status, 0);
            pthread_mutex_unlock(&svc_mutex);
            exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

// A child forked while another thread resolves the active RP (holding
// svc_mutex around its store read) resolves in turn: it once started with
// the mutex locked for good, its holder left behind, and hung.
TEST_F(ConcurrencyTest, ChildForkedDuringAResolutionResolves) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer does not follow a fork of a threaded process";
#endif
    if (orvex_test::under_emulator())
        GTEST_SKIP() << "the emulator's fork of a threaded process can deadlock the child "
                        "(100 forks here): run natively";
    std::atomic<bool> stop{false}, resolving{false};
    std::thread busy([&stop, &resolving] {
        orvex_svcs_handle_t *h = nullptr;
        if (orvex_services_init(&h, nullptr, 0) == 0) {
            orvex_loc_t loc;
            orvex_resolve_active(h, ORVEX_FRU_RP, &loc);
            resolving = true;
            while (!stop.load()) orvex_resolve_active(h, ORVEX_FRU_RP, &loc);
        }
        resolving = true;
    });
    // Forks from the steady state on: a fork in the middle of the other
    // thread's first calls (its one-time initialisations) is another
    // matter, which no library makes safe.
    while (!resolving.load()) std::this_thread::yield();
    int hung = 0, failed = 0;
    for (int i = 0; i < 100; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            alarm(3);  // still resolving after 3 s: hung
            orvex_svcs_handle_t *h = nullptr;
            orvex_loc_t loc;
            _exit(orvex_services_init(&h, nullptr, 0) == 0 &&
                          orvex_resolve_active(h, ORVEX_FRU_RP, &loc) == 0
                      ? 0
                      : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
            ++hung;
        else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failed;
        if (hung > 0) break;
    }
    stop = true;
    busy.join();
    EXPECT_EQ(hung, 0);
    EXPECT_EQ(failed, 0);
}

// Every thread that opened store contexts ends with them closed and its
// thread_data released; handles stay, as the design wants.
TEST_F(ConcurrencyTest, ThreadsComingAndGoingReleaseTheirState) {
    // The per-chassis store path must fit 31 characters.
    char short_dir[] = "/tmp/ocXXXXXX";
    ASSERT_NE(mkdtemp(short_dir), nullptr);
    const std::string chassis_store = std::string(short_dir) + "/0/rp/propdir";
    ASSERT_EQ(system(("mkdir -p " + chassis_store).c_str()), 0);
    ScopedEnv chassis_path("ORVEX_CHASSIS_PATH", short_dir);

    const size_t handles_before = tavlok_sim_live("orvex_svcs_handle_t");
    std::atomic<int> failures{0};
    for (int round = 0; round < kRounds; ++round) {
        StartLine start(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                orvex_svcs_handle_t *h = nullptr;
                if (orvex_services_init(&h, nullptr, 0) != 0) ++failures;
                const orvex_loc_t chassis0{ORVEX_FRU_RP, 0, 0, 0, 0};
                orvex_propdir_ctx_t ctx = 0;
                if (orvex_get_chassis_fru_propdir_context(&chassis0, &ctx) != 0 || ctx == 0)
                    ++failures;
                orvex_loc_t loc{};
                if (orvex_resolve_active(h, ORVEX_FRU_FP, &loc) != 0) ++failures;
                int err = 0;
                const orvex_loc_t fp = make_loc(ORVEX_FRU_FP, i % 2, 0);
                if (orvex_get_sid(&fp, "hub", ORVEX_IPCT_RIPC, h, &err) == ORVEX_SID_INVALID)
                    ++failures;
            });
        }
        for (auto &t : threads) t.join();
    }
    EXPECT_EQ(failures.load(), 0);

    propdir_sim_stats_t stats{};
    propdir_sim_get_stats(&stats);
    // Global, chassis and per-chassis context of every thread.
    EXPECT_EQ(stats.initialized, static_cast<uint64_t>(3 * kThreads * kRounds));
    EXPECT_EQ(stats.terminated, stats.initialized);
    EXPECT_EQ(tavlok_sim_live("thread_data"), 0u);
    EXPECT_EQ(tavlok_sim_live("orvex_propdir_ctx_t"), 0u);
    EXPECT_EQ(tavlok_sim_live("orvex_svcs_handle_t") - handles_before,
              static_cast<size_t>(kThreads * kRounds));
    ASSERT_EQ(system(("rm -rf " + std::string(short_dir)).c_str()), 0);
}

// The reader by port answers in a buffer of the calling thread: threads
// reading different ports at once each keep their own answer.
TEST_F(ConcurrencyTest, DynamicPortReadersKeepTheirOwnAnswers) {
    TempDir dir;
    std::string lines;
    for (int i = 0; i < kThreads; ++i) {
        char line[64];
        snprintf(line, sizeof line, "svc%02d-fp__ripc %5d\n", i, 41000 + i);
        lines += line;
    }
    const std::string path = dir.write("dynamic.ports", lines);
    StartLine start(kThreads);
    std::vector<Outcome> outcomes(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            char want[32];
            snprintf(want, sizeof want, "svc%02d-fp__ripc", i);
            start.arrive_and_wait();
            for (int n = 0; n < kIterations; ++n) {
                const char *name = orvex_parse_gen_port_dynamic_entry2(path.c_str(), 41000 + i);
                outcomes[i].expect(name && strcmp(name, want) == 0,
                                   "name " + std::string(name ? name : "(null)"));
                outcomes[i].expect(
                    orvex_parse_gen_port_dynamic_entry(path.c_str(), want) == 41000 + i,
                    "port of " + std::string(want));
            }
        });
    }
    for (auto &t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(outcomes[i].failure, "") << "thread " << i;
}

// Under dynamic launch the first lookups of the process read and keep the
// test-run settings (port base and range, dynamic port file); threads
// race for them, and record and read their own ports in the file at once.
TEST_F(ConcurrencyTest, DynamicLaunchThreadsShareTheTestRunSettings) {
    constexpr uint16_t kBase = 40000;
    constexpr uint16_t kTracePort = 41234;
    const std::string conf = dir_.write("dynamic.service.conf",
                                        "hub-fp__ripc ripc 3 : OPROC_NRD fixed fp : : :\n"
                                        "trace-fp__ripc ripc 65535 : OPROC_NRD fixed fp : : :\n");
    const std::string ports = dir_.write("dynamic.ports", "trace-fp__ripc 41234\n");
    ScopedEnv conf_path("ORVEX_SRVCONF_PATH", conf.c_str());
    ScopedEnv dynamic("ORVEX_DYNAMIC_LAUNCH", "1");
    ScopedEnv file("ORVEX_SRVCONF_PORT_DYNAMIC", ports.c_str());
    ScopedEnv base("ORVEX_SRVCONF_PORT_BASE", std::to_string(kBase).c_str());
    ScopedEnv range("ORVEX_SRVCONF_PORT_RANGE", "1000");

    StartLine start(kThreads);
    std::vector<Outcome> outcomes(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            orvex_svcs_handle_t *h = nullptr;
            if (orvex_services_init(&h, nullptr, 0) != 0) return outcomes[i].fail("no handle");
            const orvex_loc_t fp = make_loc(ORVEX_FRU_FP, i % 2, 0);
            char own[32];
            snprintf(own, sizeof own, "thread%02d-fp__ripc", i);
            for (int n = 0; n < kIterations / 10; ++n) {
                int err = 0;
                orvex_svc_port_t rec{};
                const orvex_sid_t hub = orvex_get_sid(&fp, "hub", ORVEX_IPCT_RIPC, h, &err);
                outcomes[i].expect(orvex_sid_get_port(h, hub, &rec) == 0 && rec.port == kBase + 2 &&
                                       strcmp(rec.portname, "hub-fp__ripc") == 0,
                                   "hub test-run port " + std::to_string(rec.port));
                const orvex_sid_t trace = orvex_get_sid(&fp, "trace", ORVEX_IPCT_RIPC, h, &err);
                outcomes[i].expect(
                    orvex_sid_get_port(h, trace, &rec) == 0 && rec.port == kTracePort,
                    "trace run-time port " + std::to_string(rec.port));
                orvex_svc_port_t mine{};
                snprintf(mine.portname, sizeof mine.portname, "%s", own);
                mine.port = static_cast<uint16_t>(42000 + i * 100 + n);
                outcomes[i].expect(
                    orvex_sid_set_port(&mine) == 0 &&
                        orvex_parse_gen_port_dynamic_entry(ports.c_str(), own) == mine.port,
                    "own recorded port");
            }
        });
    }
    for (auto &t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(outcomes[i].failure, "") << "thread " << i;
}

}  // namespace
