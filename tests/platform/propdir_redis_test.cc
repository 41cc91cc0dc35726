// The property store on Redis beyond what both backends share: server
// addresses, keys of another type, the cache and its notifications, a
// server that goes away, pauses, refuses notifications or answers without
// end, forked children and a second process.
#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "chassis_sim.h"
#include "hang_guard.h"
#include "orvex_platform.h"
#include "redis_server.h"
#include "test_support.h"

// opendir() as the platform sees it: the real one, except that a directory
// named "unreadable" fails as one without read permission does for anyone
// but root (the suites run as root too).
extern "C" __attribute__((visibility("default"))) DIR *opendir(const char *name) {
    using Opendir = DIR *(*)(const char *);
    static const Opendir real = reinterpret_cast<Opendir>(dlsym(RTLD_NEXT, "opendir"));
    const char *base = strrchr(name, '/');
    if (strcmp(base ? base + 1 : name, "unreadable") == 0) {
        errno = EACCES;
        return nullptr;
    }
    return real(name);
}

using orvex_test::Capture;
using orvex_test::HangGuard;
using orvex_test::RedisServer;
using orvex_test::ScopedEnv;
using orvex_test::SimChassis;
using orvex_test::TempDir;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kTimeoutMs = 200;
// What a failing call may take beyond the timeout on a loaded machine (the
// suites run in parallel under sanitizers): the bound tells "ends" from
// "hangs", it measures no speed.
constexpr auto kSlack = std::chrono::milliseconds(2000);
constexpr auto kArrival = std::chrono::seconds(5);

class RedisStore : public ::testing::Test {
protected:
    explicit RedisStore(std::vector<std::string> extra = {}) : server_(std::move(extra)) {}

    void SetUp() override {
        ORVEX_REQUIRE_REDIS(server_);
        url_ = std::make_unique<ScopedEnv>("ORVEX_PROPDIR_URL", server_.url().c_str());
        ASSERT_EQ(propdir_sim_load(store_.c_str(), store_.c_str()), 0);
        ASSERT_EQ(propdir_initialize(store_.c_str(), &ctx_), 0);
    }
    void TearDown() override {
        if (ctx_) {
            EXPECT_EQ(propdir_terminate(ctx_), 0);
        }
    }

    int set(const char *object, const char *property, const std::string &value) {
        const size_t len = value.size();
        return propdir_property_set(ctx_, object, property, value.data(), &len);
    }
    std::string get(const char *object, const char *property, int *rc = nullptr) {
        char buf[64];
        const int got = propdir_property_get_string(ctx_, object, property, buf, sizeof buf);
        if (rc) *rc = got;
        return buf;
    }
    std::string key(const std::string &object) const { return "orvex:" + store_ + ":" + object; }
    // Polls until the property reads `want`; false after kArrival.
    bool eventually_reads(const char *object, const char *property, const std::string &want) {
        const auto deadline = Clock::now() + kArrival;
        while (Clock::now() < deadline) {
            if (get(object, property) == want) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Reads stop asking the server once the notification thread is
    // subscribed; false when that does not happen within kArrival.
    bool reads_become_cached(const char *object, const char *property) {
        const auto deadline = Clock::now() + kArrival;
        while (Clock::now() < deadline) {
            const long long before = server_calls("hgetall");
            for (int i = 0; i < 50; ++i) get(object, property);
            if (server_calls("hgetall") <= before + 1) return true;
        }
        return false;
    }
    // The same store on database 1 of the server, where m/p holds `value`;
    // 0 when it does not open.
    orvex_propdir_ctx_t store_on_database_1(const std::string &value) {
        const std::string db1 = server_.url() + "/1";
        ScopedEnv env("ORVEX_PROPDIR_URL", db1.c_str());
        orvex_propdir_ctx_t ctx = 0;
        if (propdir_sim_load(store_.c_str(), store_.c_str()) != 0) return 0;
        server_.cli("-n 1 HSET " + key("m") + " p " + value);
        return propdir_initialize(store_.c_str(), &ctx) == 0 ? ctx : 0;
    }
    long long server_calls(const std::string &command) const {
        const std::string stats = server_.cli("INFO commandstats");
        const std::string tag = "cmdstat_" + command + ":calls=";
        const size_t at = stats.find(tag);
        return at == std::string::npos ? 0 : std::stoll(stats.substr(at + tag.size()));
    }

    ScopedEnv timeout_{"ORVEX_PROPDIR_TIMEOUT_MS", std::to_string(kTimeoutMs).c_str()};
    RedisServer server_;
    TempDir dir_;
    std::string store_ = dir_.mkdir("store");
    std::unique_ptr<ScopedEnv> url_;
    orvex_propdir_ctx_t ctx_ = 0;
};

TEST(RedisUrl, OnlyTheTwoFormsOpen) {
    const char *bad[] = {"redis://",        "redis://127.0.0.1",    "redis://:6379",
                         "redis://h:0",     "redis://h:65536",      "redis://h:1/",
                         "redis://h:1/x",   "redis://h:1/2junk",    "redis://h:0x10",
                         "http://h:1",      "unix://relative/sock", "unix:///s?db=",
                         "unix:///s?db=-1", "unix:///s?database=1", "unix://",
                         "redis://h:1:2/3x"};
    for (const char *url : bad) {
        SCOPED_TRACE(url);
        ScopedEnv env("ORVEX_PROPDIR_URL", url);
        orvex_propdir_ctx_t ctx = 0;
        EXPECT_EQ(propdir_initialize(nullptr, &ctx), EINVAL);
        EXPECT_EQ(ctx, 0u);
    }
}

TEST(RedisUrl, DatabaseReplaced) {
    struct Case {
        const char *url;
        int db;
        int rc;
        const char *out;
    };
    const Case cases[] = {
        {"redis://h:6379", 2, 0, "redis://h:6379/2"},
        {"redis://h:6379/5", 0, 0, "redis://h:6379/0"},
        {"unix:///run/r.sock", 3, 0, "unix:///run/r.sock?db=3"},
        {"unix:///run/r.sock?db=7", 1, 0, "unix:///run/r.sock?db=1"},
        {"redis://h:6379", -1, EINVAL, nullptr},
        {"redis://h:6379", 70000, EINVAL, nullptr},
        {"http://h:1", 1, EINVAL, nullptr},
        {nullptr, 1, EINVAL, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.url ? c.url : "(null)") + " db " + std::to_string(c.db));
        char buf[64] = "x";
        EXPECT_EQ(propdir_sim_url_with_db(c.url, c.db, buf, sizeof buf), c.rc);
        if (c.out) {
            EXPECT_STREQ(buf, c.out);
        }
    }
    char small[8];
    EXPECT_EQ(propdir_sim_url_with_db("redis://h:6379", 1, small, sizeof small), ENAMETOOLONG);
    EXPECT_STREQ(small, "");
}

TEST_F(RedisStore, UnixSocketAndDatabaseNumber) {
    ASSERT_EQ(set("obj", "p", "tcp"), 0);
    const std::string unix_db = server_.unix_url() + "?db=3";
    ScopedEnv env("ORVEX_PROPDIR_URL", unix_db.c_str());
    ASSERT_EQ(propdir_sim_load(store_.c_str(), store_.c_str()), 0);
    orvex_propdir_ctx_t ctx = 0;
    ASSERT_EQ(propdir_initialize(store_.c_str(), &ctx), 0);
    const size_t len = 4;
    ASSERT_EQ(propdir_property_set(ctx, "obj", "p", "unix", &len), 0);
    EXPECT_EQ(server_.cli("-n 3 HGET " + key("obj") + " p"), "unix");
    EXPECT_EQ(server_.cli("HGET " + key("obj") + " p"), "tcp");
    EXPECT_EQ(propdir_terminate(ctx), 0);
}

TEST_F(RedisStore, LayoutIsTheDocumentedOne) {
    ASSERT_EQ(set("mastership", "active-rp", "rp/1/0"), 0);
    ASSERT_EQ(set("a/b", "n", "7"), 0);
    EXPECT_EQ(server_.cli("HGET " + key("mastership") + " active-rp"), "rp/1/0");
    // "." marks an object while it has no property, and only then.
    EXPECT_EQ(server_.cli("HKEYS " + key("a")), ".");
    EXPECT_EQ(server_.cli("HKEYS " + key("a/b")), "n");
    EXPECT_EQ(server_.cli("HKEYS " + key(".")), ".");
    ASSERT_EQ(set(".", "top", "1"), 0);
    ASSERT_EQ(set("a/b/c", "m", "2"), 0);
    EXPECT_EQ(server_.cli("HKEYS " + key(".")), "top");
    EXPECT_EQ(server_.cli("HKEYS " + key("a/b")), "n");
    ASSERT_EQ(propdir_property_delete(ctx_, "a/b", "n"), 0);
    EXPECT_EQ(server_.cli("HKEYS " + key("a/b")), ".");
    // The global store is "global", whatever its directory.
    const std::string global_dir = dir_.mkdir("global");
    dir_.write("global/mastership/active-fp", "fp/0/0\n");
    ScopedEnv global("ORVEX_PROPDIR_GLOBAL", global_dir.c_str());
    ASSERT_EQ(propdir_sim_load(global_dir.c_str(), nullptr), 0);
    EXPECT_EQ(server_.cli("--no-raw HGET orvex:global:mastership active-fp"), "\"fp/0/0\\n\"");
}

// A store that cannot be read whole is no loaded store: the load answers
// the error rather than success for the part it copied.
TEST_F(RedisStore, LoadOfADirectoryThatCannotBeReadFails) {
    const std::string source = dir_.mkdir("source");
    dir_.write("source/mastership/active-rp", "rp/0/0");
    dir_.mkdir("source/unreadable");
    EXPECT_EQ(propdir_sim_load(source.c_str(), source.c_str()), EACCES);
    dir_.write("plain/mastership/active-rp", "rp/0/0");
    EXPECT_EQ(propdir_sim_load((dir_.path() + "/plain").c_str(), nullptr), 0);
}

// Keys are "orvex:<store>:<object>" and an object's name may hold ':'.
// A store named "<store>:x" would read and write the keys of object
// "x:..." of <store>: it is refused, and the object keeps its value.
TEST_F(RedisStore, StoreNamesWithAColonAreRefused) {
    ASSERT_EQ(set("x:o", "p", "mine"), 0);
    const std::string colon = store_ + ":x";
    server_.cli("HSET " + key("x:.") + " . ''");  // as if that store existed
    orvex_propdir_ctx_t other = 0;
    EXPECT_EQ(propdir_initialize(colon.c_str(), &other), EINVAL);
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(get("x:o", "p"), "mine");
}

TEST_F(RedisStore, KeysOfAnotherTypeAreNoObjects) {
    server_.cli("SET " + key("str") + " x");
    server_.cli("RPUSH " + key("list") + " x");
    for (const char *object : {"str", "list"}) {
        SCOPED_TRACE(object);
        int rc = 0;
        get(object, "p", &rc);
        EXPECT_EQ(rc, ENOENT);
        EXPECT_EQ(propdir_object_present(ctx_, object), ENOENT);
        EXPECT_EQ(propdir_property_present(ctx_, object, "p"), ENOENT);
        EXPECT_EQ(set(object, "p", "v"), ENOTDIR);
        EXPECT_EQ(propdir_property_delete(ctx_, object, "p"), ENOENT);
    }
    EXPECT_EQ(set("str/below", "p", "v"), ENOTDIR);  // a parent of another type
    EXPECT_EQ(server_.cli("GET " + key("str")), "x");
    // The store's own key of another type: the store is not there.
    server_.cli("DEL " + key("."));
    server_.cli("SET " + key(".") + " x");
    orvex_propdir_ctx_t ctx = 0;
    EXPECT_EQ(propdir_initialize(store_.c_str(), &ctx), ENOENT);
    EXPECT_EQ(set(".", "p", "v"), ENOTDIR);
}

TEST_F(RedisStore, CachedReadsSeeAnotherWritersChange) {
    ASSERT_EQ(set("mastership", "active-rp", "rp/0/0"), 0);
    ASSERT_TRUE(eventually_reads("mastership", "active-rp", "rp/0/0"));
    EXPECT_TRUE(reads_become_cached("mastership", "active-rp"));
    server_.cli("HSET " + key("mastership") + " active-rp rp/1/0");
    EXPECT_TRUE(eventually_reads("mastership", "active-rp", "rp/1/0"));
    server_.cli("DEL " + key("mastership"));
    EXPECT_TRUE(eventually_reads("mastership", "active-rp", ""));
    EXPECT_EQ(propdir_object_present(ctx_, "mastership"), ENOENT);
}

// A cached hash whose key another writer replaces with a value of another
// type reads as absent: such writes notify under other event classes than
// the hash commands (the cache once kept the old hash for good).
TEST_F(RedisStore, CachedHashReplacedByAnotherTypeReadsAsAbsent) {
    const std::string obj = key("obj");
    // What the replacing command takes its value from, then the command.
    const std::pair<std::string, std::string> replaces[] = {
        {"", "SET " + obj + " replaced"},
        {"RPUSH tmp-list 1", "SORT tmp-list STORE " + obj},
        {"SADD tmp-set a", "SUNIONSTORE " + obj + " tmp-set"},
        {"ZADD tmp-zset 1 a", "ZUNIONSTORE " + obj + " 1 tmp-zset"},
    };
    for (const auto &[source, replace] : replaces) {
        SCOPED_TRACE(replace);
        server_.cli("DEL " + obj);
        if (!source.empty()) server_.cli(source);
        ASSERT_EQ(set("obj", "p", "old"), 0);
        ASSERT_TRUE(eventually_reads("obj", "p", "old"));
        ASSERT_TRUE(reads_become_cached("obj", "p"));
        server_.cli(replace);
        EXPECT_TRUE(eventually_reads("obj", "p", ""));
        int rc = 0;
        get("obj", "p", &rc);
        EXPECT_EQ(rc, ENOENT);
        EXPECT_EQ(propdir_object_present(ctx_, "obj"), ENOENT);
    }
}

// The client reads at most 4 MiB for one reply, and an object is read
// whole. A set that would take the object past that is refused with EFBIG
// and writes nothing: it was accepted, and the object then read EIO for
// good, its other properties with it.
TEST_F(RedisStore, SetThatWouldMakeTheObjectUnreadableIsRefused) {
    constexpr size_t kMiB = size_t{1} << 20;
    ASSERT_EQ(set("obj", "small", "x"), 0);
    struct Case {
        const char *object;
        const char *property;
        size_t len;
        int rc;
    };
    const Case cases[] = {
        {"obj", "a", 3 * kMiB, 0},
        {"obj", "a", 3 * kMiB + 1, 0},  // a replaced value does not count twice
        {"obj", "b", kMiB, EFBIG},      // the object's total passes the bound
        {"alone", "p", 4 * kMiB, EFBIG},
        {"alone", "p", 4 * kMiB - 4096, 0},  // all but the reply's framing
    };
    std::vector<char> buf(4 * kMiB);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.object) + "/" + c.property + " " + std::to_string(c.len));
        EXPECT_EQ(set(c.object, c.property, std::string(c.len, 'v')), c.rc);
        size_t len = buf.size();
        const int rc = propdir_property_get(ctx_, c.object, c.property, buf.data(), &len);
        if (c.rc == 0) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(len, c.len);
        } else {
            EXPECT_NE(rc, 0);  // never written
        }
        EXPECT_EQ(get("obj", "small"), "x");
    }
    EXPECT_EQ(propdir_property_present(ctx_, "obj", "b"), ENOENT);
}

// The cache keeps a few MiB at most, whatever the size of its objects:
// bounded by their number only, it held 4096 objects of up to 4 MiB each.
// A large object is never kept, and objects that together pass the bound
// do not all stay: reads of them keep reaching the server.
TEST_F(RedisStore, CacheKeepsNoLargeObjectAndAFewMiBInAll) {
    constexpr size_t kKiB = 1024;
    ASSERT_EQ(set("large", "p", std::string(1024 * kKiB, 'v')), 0);
    constexpr int kMedium = 160;  // of 40 KiB each: 6.4 MiB in all
    std::vector<std::string> medium;
    for (int i = 0; i < kMedium; ++i) {
        medium.push_back("m" + std::to_string(i));
        ASSERT_EQ(set(medium.back().c_str(), "p", std::string(40 * kKiB, 'v')), 0);
    }
    ASSERT_EQ(set("small", "p", "x"), 0);
    ASSERT_TRUE(reads_become_cached("small", "p"));
    auto calls_reading = [&](const std::vector<std::string> &objects) {
        const long long before = server_calls("hgetall");
        for (const std::string &object : objects)
            EXPECT_EQ(propdir_property_present(ctx_, object.c_str(), "p"), 0) << object;
        return server_calls("hgetall") - before;
    };
    EXPECT_EQ(calls_reading(std::vector<std::string>(10, "large")), 10);
    calls_reading(medium);  // once to fill the cache
    for (int pass = 0; pass < 2; ++pass) EXPECT_GT(calls_reading(medium), 0) << "pass " << pass;
}

// Emptying the database sends no keyspace event; the cache must not keep
// what the server no longer holds (it once kept it for good).
TEST_F(RedisStore, EmptiedDatabaseEmptiesTheCache) {
    for (const char *flush : {"FLUSHDB", "FLUSHALL"}) {
        SCOPED_TRACE(flush);
        ASSERT_EQ(set("mastership", "active-rp", "rp/0/0"), 0);
        ASSERT_TRUE(eventually_reads("mastership", "active-rp", "rp/0/0"));
        ASSERT_TRUE(reads_become_cached("mastership", "active-rp"));
        server_.cli(flush);
        EXPECT_TRUE(eventually_reads("mastership", "active-rp", ""));
    }
}

// The cache mirrors the one server and database whose notifications the
// process follows: a store of the same name on another database reads its
// own values, never the cached entries of the first (it once did).
TEST_F(RedisStore, StoresOfOneNameOnTwoDatabasesReadTheirOwn) {
    ASSERT_EQ(set("m", "p", "zero"), 0);
    ASSERT_TRUE(reads_become_cached("m", "p"));
    const orvex_propdir_ctx_t other = store_on_database_1("one");
    ASSERT_NE(other, 0u);
    // Alternately, while the notifications move from one server to the other.
    for (int i = 0; i < 20; ++i) {
        char buf[16] = "";
        EXPECT_EQ(propdir_property_get_string(other, "m", "p", buf, sizeof buf), 0);
        EXPECT_STREQ(buf, "one") << "read " << i;
        EXPECT_EQ(get("m", "p"), "zero") << "read " << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(propdir_terminate(other), 0);
}

// Threads that read stores on two databases at once move the notifications
// between them on every read: each move stops the thread of the other, and
// no thread is ever stopped twice.
TEST_F(RedisStore, ThreadsOnTwoDatabasesMoveTheNotificationsSafely) {
    ASSERT_EQ(set("m", "p", "zero"), 0);
    const orvex_propdir_ctx_t other = store_on_database_1("one");
    ASSERT_NE(other, 0u);
    auto reader = [](orvex_propdir_ctx_t ctx, const char *want) {
        for (int i = 0; i < 200; ++i) {
            char buf[16] = "";
            EXPECT_EQ(propdir_property_get_string(ctx, "m", "p", buf, sizeof buf), 0);
            EXPECT_STREQ(buf, want);
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back(reader, ctx_, "zero");
        readers.emplace_back(reader, other, "one");
    }
    for (std::thread &t : readers) t.join();
    EXPECT_EQ(propdir_terminate(other), 0);
}

// Notifications stop when their connection is lost, and when anyone
// takes the events out of the server's setting (the cache then kept old
// values for good). Either way the cache empties, and once subscribed
// again with the events set again it caches and is kept current again.
TEST_F(RedisStore, LostNotificationsEmptyTheCacheUntilBack) {
    const char *const losses[] = {"CLIENT KILL TYPE pubsub",
                                  "CONFIG SET notify-keyspace-events ''"};
    for (const char *loss : losses) {
        SCOPED_TRACE(loss);
        ASSERT_EQ(set("m", "p", "one"), 0);
        ASSERT_TRUE(reads_become_cached("m", "p"));
        server_.cli(loss);
        server_.cli("HSET " + key("m") + " p two");  // no notification reaches us
        EXPECT_TRUE(eventually_reads("m", "p", "two"));
        EXPECT_TRUE(reads_become_cached("m", "p"));
        server_.cli("HSET " + key("m") + " p three");
        EXPECT_TRUE(eventually_reads("m", "p", "three"));
    }
}

// A quiet subscription answers its heartbeats and stays on: the cache is
// not dropped and taken up again every second.
TEST_F(RedisStore, QuietSubscriptionOutlivesItsHeartbeats) {
    Capture capture;
    ASSERT_EQ(set("m", "p", "one"), 0);
    ASSERT_TRUE(reads_become_cached("m", "p"));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // two heartbeats
    EXPECT_TRUE(reads_become_cached("m", "p"));
    EXPECT_EQ(capture.count_trace(TRACE_LEVEL_WARNING, "propdir: notification connection lost"), 0);
}

TEST_F(RedisStore, StoppedServerFailsWithinTheTimeoutAndRecovers) {
    ASSERT_EQ(set("m", "p", "before"), 0);
    ASSERT_TRUE(eventually_reads("m", "p", "before"));
    server_.stop();
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        int rc = 0;
        const std::string value = get("m", "p", &rc);
        const int set_rc = set("m", "q", "x");
        EXPECT_LT(Clock::now() - start, 2 * std::chrono::milliseconds(kTimeoutMs) + kSlack);
        // A cached value may answer until the loss is noticed, never later.
        if (rc == 0) {
            EXPECT_EQ(value, "before");
        } else {
            EXPECT_TRUE(rc == ECONNREFUSED || rc == EIO || rc == ETIMEDOUT) << rc;
        }
        EXPECT_TRUE(set_rc == ECONNREFUSED || set_rc == EIO || set_rc == ETIMEDOUT) << set_rc;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    int rc = 0;
    get("m", "p", &rc);
    EXPECT_NE(rc, 0) << "a stale value was presented as current";

    // Back, with a value changed while this process was cut off.
    ASSERT_TRUE(server_.start());
    server_.cli("HSET " + key(".") + " . ''");
    server_.cli("HSET " + key("m") + " p after");
    EXPECT_TRUE(eventually_reads("m", "p", "after"));
    EXPECT_EQ(set("m", "q", "y"), 0);
    EXPECT_EQ(get("m", "q"), "y");
}

bool is_outage(int rc) { return rc == ECONNREFUSED || rc == ETIMEDOUT || rc == EIO; }

// Retries `call` until it answers 0; false when it still fails after
// kArrival (repeated failures back off up to a second).
template <typename Call>
bool eventually_succeeds(Call call) {
    const auto deadline = Clock::now() + kArrival;
    while (call() != 0) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A process that opens a store while the server is down or stalled gets
// its context at once: the outage is for each call to report, and the
// calls succeed once the server is back. A store that the server says is
// missing is still refused.
TEST(RedisOutage, StoreOpensWhileTheServerIsAway) {
    struct Case {
        const char *name;
        void (RedisServer::*away)();
        void (RedisServer::*back)();
    };
    const Case cases[] = {{"stopped", &RedisServer::stop, nullptr},
                          {"paused", &RedisServer::pause, &RedisServer::resume}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RedisServer server;
        ORVEX_REQUIRE_REDIS(server);
        TempDir dir;
        const std::string store = dir.mkdir("store");
        ScopedEnv url("ORVEX_PROPDIR_URL", server.url().c_str());
        ScopedEnv timeout("ORVEX_PROPDIR_TIMEOUT_MS", std::to_string(kTimeoutMs).c_str());
        (server.*c.away)();
        Capture capture;
        const auto start = Clock::now();
        orvex_propdir_ctx_t ctx = 0;
        ASSERT_EQ(propdir_initialize(store.c_str(), &ctx), 0);
        EXPECT_NE(ctx, 0u);
        char buf[16];
        const int get_rc = propdir_property_get_string(ctx, "m", "p", buf, sizeof buf);
        const size_t len = 1;
        const int set_rc = propdir_property_set(ctx, "m", "p", "x", &len);
        EXPECT_LT(Clock::now() - start, 3 * std::chrono::milliseconds(kTimeoutMs) + kSlack);
        EXPECT_TRUE(is_outage(get_rc)) << get_rc;
        EXPECT_TRUE(is_outage(set_rc)) << set_rc;
        EXPECT_GE(capture.count_trace_containing(TRACE_LEVEL_ERROR, server.url()), 1);

        if (c.back) {
            (server.*c.back)();
        } else {
            ASSERT_TRUE(server.start());
        }
        const std::string missing = dir.mkdir("missing");
        orvex_propdir_ctx_t refused = 0;
        ASSERT_TRUE(eventually_succeeds([&] {
            const int rc = propdir_initialize(missing.c_str(), &refused);
            if (rc == 0) {
                // Opened unchecked: the client had not reached the server again yet.
                propdir_terminate(refused);
                refused = 0;
                return EAGAIN;
            }
            return rc == ENOENT ? 0 : rc;
        }));
        EXPECT_EQ(refused, 0u);
        ASSERT_EQ(propdir_sim_load(store.c_str(), store.c_str()), 0);
        EXPECT_TRUE(
            eventually_succeeds([&] { return propdir_property_set(ctx, "m", "p", "x", &len); }));
        EXPECT_EQ(propdir_property_get_string(ctx, "m", "p", buf, sizeof buf), 0);
        EXPECT_STREQ(buf, "x");
        EXPECT_EQ(propdir_terminate(ctx), 0);
    }
}

// The library's first handle of a process opens the global store and
// stops the process when that fails: a server that is down at that
// moment must not stop it. Resolutions fail with a trace until the
// server is back, then answer.
TEST(RedisOutage, ProcessStartsWhileTheServerIsDown) {
    RedisServer server;
    ORVEX_REQUIRE_REDIS(server);
    SimChassis chassis("example");  // active rp/1/0
    ScopedEnv url("ORVEX_PROPDIR_URL", server.url().c_str());
    ScopedEnv timeout("ORVEX_PROPDIR_TIMEOUT_MS", std::to_string(kTimeoutMs).c_str());
    server.stop();
    Capture capture;
    const auto start = Clock::now();
    orvex_svcs_handle_t *handle = chassis.handle();
    ASSERT_NE(handle, nullptr);
    orvex_loc_t loc;
    EXPECT_NE(orvex_resolve_active(handle, ORVEX_FRU_RP, &loc), 0);
    EXPECT_LT(Clock::now() - start, 3 * std::chrono::milliseconds(kTimeoutMs) + kSlack);
    EXPECT_GE(capture.count_trace_containing(TRACE_LEVEL_ERROR, "Connection refused"), 1);

    ASSERT_TRUE(server.start());
    // The client may still wait out its reconnect backoff: calls fail at
    // once with the last error until then.
    ASSERT_TRUE(
        eventually_succeeds([&] { return propdir_sim_load(chassis.store().c_str(), nullptr); }));
    ASSERT_TRUE(
        eventually_succeeds([&] { return orvex_resolve_active(handle, ORVEX_FRU_RP, &loc); }));
    EXPECT_EQ(loc, orvex_test::make_loc(ORVEX_FRU_RP, 1, 0));
}

TEST_F(RedisStore, PausedServerTimesOut) {
    server_.pause();
    const auto start = Clock::now();
    int rc = 0;
    get("never-read", "p", &rc);
    EXPECT_EQ(rc, ETIMEDOUT);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kTimeoutMs) + kSlack);
    EXPECT_EQ(set("m", "p", "x"), ETIMEDOUT);
    // Threads calling at once share the connection, yet none waits for
    // the others' timeouts on top of its own.
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    std::vector<int> results(kThreads, 0);
    std::vector<Clock::duration> took(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const auto t0 = Clock::now();
            char buf[8];
            const std::string object = "o" + std::to_string(t);
            results[t] = propdir_property_get_string(ctx_, object.c_str(), "p", buf, sizeof buf);
            took[t] = Clock::now() - t0;
        });
    for (auto &t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(results[t], ETIMEDOUT) << t;
        EXPECT_LT(took[t], std::chrono::milliseconds(kTimeoutMs) + kSlack) << t;
    }
    server_.resume();
    const auto deadline = Clock::now() + kArrival;
    while (set("m", "p", "x") != 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(get("m", "p"), "x");
}

// Sockets among the open descriptors of the calling process.
int open_sockets() {
    int sockets = 0;
    DIR *d = opendir("/proc/self/fd");
    if (!d) return -1;
    while (const dirent *e = readdir(d)) {
        char target[64] = "";
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        if (readlink(link.c_str(), target, sizeof target - 1) > 0 &&
            strncmp(target, "socket:", 7) == 0)
            ++sockets;
    }
    closedir(d);
    return sockets;
}

// What `ls -l /proc/self/fd` lists, run with posix_spawn (no fork handler
// runs there: only close-on-exec keeps a descriptor out).
std::string spawned_descriptors() {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return "pipe failed";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const char *argv[] = {"ls", "-l", "/proc/self/fd", nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "ls", &actions, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string listing;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) listing.append(buf, n);
    close(out[0]);
    if (rc == 0) waitpid(pid, nullptr, 0);
    return rc == 0 ? listing : "spawn failed";
}

// Neither a program this process runs nor a child it forks holds one of
// its connections to the store: the client opened its sockets without
// close-on-exec, and a forked child kept the notification thread's
// subscribed connection for its whole life.
TEST_F(RedisStore, ChildrenInheritNoConnection) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer does not follow a fork of a threaded process";
#endif
    ASSERT_EQ(set("m", "p", "x"), 0);
    ASSERT_TRUE(reads_become_cached("m", "p"));  // both connections are open
    ASSERT_GE(open_sockets(), 2);
    const std::string listing = spawned_descriptors();
    EXPECT_EQ(listing.find("socket:"), std::string::npos) << listing;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(open_sockets());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "sockets the forked child holds";
}

TEST_F(RedisStore, ForkedChildMakesItsOwnConnection) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer does not follow a fork of a threaded process";
#endif
    ASSERT_EQ(set("m", "p", "parent"), 0);
    ASSERT_TRUE(eventually_reads("m", "p", "parent"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char buf[16];
        const size_t len = 5;
        bool ok = propdir_property_get_string(ctx_, "m", "p", buf, sizeof buf) == 0 &&
                  strcmp(buf, "parent") == 0 &&
                  propdir_property_set(ctx_, "m", "c", "child", &len) == 0 &&
                  propdir_property_get_string(ctx_, "m", "c", buf, sizeof buf) == 0 &&
                  strcmp(buf, "child") == 0;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The parent's connection carries no reply meant for the child.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(set("m", "p", "again" + std::to_string(i)), 0);
    EXPECT_TRUE(eventually_reads("m", "c", "child"));
    EXPECT_TRUE(eventually_reads("m", "p", "again9"));
}

// A server without the CONFIG command sends no notifications, and one
// without CLIENT cannot report an emptied database: either way no cache.
class RedisWithoutCommand : public RedisStore {
protected:
    explicit RedisWithoutCommand(const char *command)
        : RedisStore({"--rename-command", command, ""}) {}
    // Reads reach the server, and the reason is traced once.
    void reads_through_and_says_so_once(const std::string &refused) {
        Capture &capture = capture_;
        ASSERT_EQ(set("m", "p", "one"), 0);
        EXPECT_EQ(get("m", "p"), "one");
        const auto deadline = Clock::now() + kArrival;
        const std::string warning =
            "propdir: the server refuses " + refused + ": reading through without a cache";
        while (capture.count_trace(TRACE_LEVEL_WARNING, warning) == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int i = 0; i < 5; ++i) {
            const std::string value = "v" + std::to_string(i);
            server_.cli("HSET " + key("m") + " p " + value);
            EXPECT_EQ(get("m", "p"), value);  // at once: nothing is cached
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(capture.count_trace(TRACE_LEVEL_WARNING, warning), 1);
    }
    // From before the store is opened: the first open starts the thread.
    Capture capture_;
};

class RedisWithoutConfig : public RedisWithoutCommand {
protected:
    RedisWithoutConfig() : RedisWithoutCommand("CONFIG") {}
};

class RedisWithoutClient : public RedisWithoutCommand {
protected:
    RedisWithoutClient() : RedisWithoutCommand("CLIENT") {}
};

TEST_F(RedisWithoutConfig, ReadsThroughAndSaysSoOnce) {
    reads_through_and_says_so_once("keyspace notifications");
}

TEST_F(RedisWithoutClient, ReadsThroughAndSaysSoOnce) {
    reads_through_and_says_so_once("client tracking");
}

// One process sets mastership, another one sees it.
TEST_F(RedisStore, AnotherProcessSeesTheChange) {
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char byte;
        const bool got = read(go[0], &byte, 1) == 1;
        const size_t len = 6;
        _exit(got && propdir_property_set(ctx_, "mastership", "active-rp", "rp/1/0", &len) == 0
                  ? 0
                  : 1);
    }
    ASSERT_EQ(set("mastership", "active-rp", "rp/0/0"), 0);
    ASSERT_TRUE(eventually_reads("mastership", "active-rp", "rp/0/0"));
    ASSERT_EQ(write(go[1], "g", 1), 1);
    EXPECT_TRUE(eventually_reads("mastership", "active-rp", "rp/1/0"));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(go[0]);
    close(go[1]);
}

// Something on a loopback port of its own that answers every request the
// same endless way: a reply trickled a byte at a time that never ends, a
// bulk string of a gigabyte sent as fast as the socket takes it, or the
// header of an array of 100 million elements that never come. Or a mute
// subscription: it answers as a server would (every hash holds p = one)
// until a client subscribes, then sends bytes on that connection that
// never make a reply, not even to a PING. Or a scan that never ends: every
// request is answered with the cursor "1" and a hundred keys never sent
// before.
class EndlessServer {
public:
    enum class Answer { kTrickle, kFlood, kHugeArray, kMuteSubscription, kEndlessScan };

    explicit EndlessServer(Answer answer) : answer_(answer) {
        listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr *>(&addr), len) != 0 ||
            listen(listen_fd_, 8) != 0 ||
            getsockname(listen_fd_, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { accept_all(); });
    }
    ~EndlessServer() {
        stop_ = true;
        if (acceptor_.joinable()) acceptor_.join();
        for (std::thread &t : answering_) t.join();
        if (listen_fd_ >= 0) close(listen_fd_);
    }
    EndlessServer(const EndlessServer &) = delete;
    EndlessServer &operator=(const EndlessServer &) = delete;

    bool running() const { return port_ != 0; }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
    size_t bytes_sent() const { return sent_.load(); }
    size_t hash_reads() const { return hash_reads_.load(); }

private:
    static constexpr int kPollMs = 10;

    void accept_all() {
        while (!stop_) {
            pollfd p = {listen_fd_, POLLIN, 0};
            if (poll(&p, 1, kPollMs) <= 0) continue;
            const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) answering_.emplace_back([this, fd] { answer(fd); });
        }
    }
    // Until the client hangs up or the server stops.
    void answer(int fd) {
        char request[512];
        for (ssize_t got; (got = receive(fd, request, sizeof request)) > 0;) {
            if (answer_ == Answer::kEndlessScan) {
                const std::string reply = scan_reply();
                if (!send_all(fd, reply.data(), reply.size())) break;
                continue;
            }
            if (answer_ != Answer::kMuteSubscription) {
                endless(fd);
                break;
            }
            const std::string text(request, static_cast<size_t>(got));
            if (text.find("PSUBSCRIBE") != std::string::npos) {
                const std::string confirmed = "*3\r\n$10\r\npsubscribe\r\n$1\r\n*\r\n:1\r\n";
                trickle(fd, confirmed + "*");
                break;
            }
            const bool hash = text.find("HGETALL") != std::string::npos;
            if (hash) ++hash_reads_;
            const std::string reply = hash ? "*2\r\n$1\r\np\r\n$3\r\none\r\n"
                                      : text.find("CONFIG") != std::string::npos
                                          ? "*2\r\n$22\r\nnotify-keyspace-events\r\n$2\r\nAK\r\n"
                                          : setup_reply(text);
            if (!send_all(fd, reply.data(), reply.size())) break;
        }
        close(fd);
    }
    // What the session's set-up asks besides CONFIG, as a server answers it.
    static std::string setup_reply(const std::string &request) {
        if (request.find("$2\r\nID") != std::string::npos) return ":7\r\n";
        if (request.find("SUBSCRIBE") != std::string::npos)
            return "*3\r\n$9\r\nsubscribe\r\n$20\r\n__redis__:invalidate\r\n:1\r\n";
        return "+OK\r\n";
    }
    void endless(int fd) {
        if (answer_ == Answer::kTrickle) {
            trickle(fd, "$");
        } else if (answer_ == Answer::kHugeArray) {
            const std::string header = "*100000000\r\n";
            char request[512];
            if (send_all(fd, header.data(), header.size()))
                while (receive(fd, request, sizeof request) > 0) {
                }
        } else {
            const std::string header = "$1000000000\r\n";
            const std::string chunk(64 * 1024, 'x');
            for (bool ok = send_all(fd, header.data(), header.size()); ok && !stop_;)
                ok = send_all(fd, chunk.data(), chunk.size());
        }
    }
    std::string scan_reply() {
        constexpr int kKeys = 100;
        std::string reply = "*2\r\n$1\r\n1\r\n*" + std::to_string(kKeys) + "\r\n";
        for (int i = 0; i < kKeys; ++i) {
            const std::string key = "orvex:s:" + std::to_string(scanned_++);
            reply += "$" + std::to_string(key.size()) + "\r\n" + key + "\r\n";
        }
        return reply;
    }
    // `first`, then a '1' every 20 ms: a number that never ends.
    void trickle(int fd, const std::string &first) {
        if (!send_all(fd, first.data(), first.size())) return;
        while (!stop_ && send_all(fd, "1", 1))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // What the client sent; 0 once it hung up or the server stops.
    ssize_t receive(int fd, char *buf, size_t len) {
        while (!stop_) {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, kPollMs) > 0) return recv(fd, buf, len, 0);
        }
        return 0;
    }
    bool send_all(int fd, const char *data, size_t len) {
        while (len > 0 && !stop_) {
            pollfd p = {fd, POLLOUT, 0};
            if (poll(&p, 1, kPollMs) <= 0) continue;
            const ssize_t n = send(fd, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EAGAIN) continue;
            if (n <= 0) return false;
            sent_ += static_cast<size_t>(n);
            data += n;
            len -= static_cast<size_t>(n);
        }
        return len == 0;
    }

    const Answer answer_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> sent_{0};
    std::atomic<size_t> hash_reads_{0};
    size_t scanned_ = 0;  // the one connection of a dump's scan uses it
    std::thread acceptor_;
    std::vector<std::thread> answering_;  // the acceptor's only, until joined
};

// A store opened on an EndlessServer, with the short timeout; its traces
// are captured, not printed.
struct EndlessStore {
    explicit EndlessStore(EndlessServer::Answer answer) : server(answer) {}
    ~EndlessStore() {
        if (ctx) {
            EXPECT_EQ(propdir_terminate(ctx), 0);
        }
    }
    int open() { return propdir_initialize(store.c_str(), &ctx); }

    EndlessServer server;
    TempDir dir;
    const std::string store = dir.mkdir("store");
    ScopedEnv url{"ORVEX_PROPDIR_URL", server.url().c_str()};
    ScopedEnv timeout{"ORVEX_PROPDIR_TIMEOUT_MS", std::to_string(kTimeoutMs).c_str()};
    Capture quiet;
    orvex_propdir_ctx_t ctx = 0;
};

// The socket's timeout bounds each read only: without a deadline on the
// whole reply a trickling server held a call for ever, and without a
// bound on its size a flooding one made the process buffer a gigabyte; an
// array's header alone made the reader reserve its table (800 MB here).
// Reads, writes and the store dump all end, within the timeout, with an
// error, having read at most a few megabytes.
TEST(RedisEndlessServer, CallsEndWithinTheTimeoutAndTheBound) {
    if (!orvex_test::redis_backend_built())
        GTEST_SKIP() << "the platform is built without the Redis client";
    struct Case {
        const char *name;
        EndlessServer::Answer answer;
        int rc;
    };
    const Case cases[] = {{"trickle", EndlessServer::Answer::kTrickle, ETIMEDOUT},
                          {"flood", EndlessServer::Answer::kFlood, EIO},
                          {"huge array", EndlessServer::Answer::kHugeArray, EIO}};
    constexpr size_t kMostRead = size_t{64} << 20;  // the bound plus any socket buffers
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HangGuard guard;
        EndlessStore s(c.answer);
        ASSERT_TRUE(s.server.running());
        ASSERT_EQ(s.open(), 0);
        const orvex_propdir_ctx_t ctx = s.ctx;
        const auto limit = std::chrono::milliseconds(kTimeoutMs) + kSlack;
        char buf[16];
        auto start = Clock::now();
        EXPECT_EQ(propdir_property_get_string(ctx, "m", "p", buf, sizeof buf), c.rc);
        EXPECT_LT(Clock::now() - start, limit);
        const size_t len = 1;
        start = Clock::now();
        EXPECT_EQ(propdir_property_set(ctx, "m", "p", "x", &len), c.rc);
        EXPECT_LT(Clock::now() - start, limit);
        start = Clock::now();
        EXPECT_EQ(propdir_sim_dump(
                      s.server.url().c_str(),
                      [](const char *, const char *, const char *, const void *, size_t, void *) {},
                      nullptr),
                  c.rc);
        EXPECT_LT(Clock::now() - start, limit);
        EXPECT_LT(s.server.bytes_sent(), kMostRead);
    }
}

// A dump whose scan the server never ends: it stops with EIO, without
// waiting for ever or gathering keys without end.
TEST(RedisEndlessServer, StoreDumpOfAnEndlessScanEnds) {
    if (!orvex_test::redis_backend_built())
        GTEST_SKIP() << "the platform is built without the Redis client";
    HangGuard guard;
    EndlessServer server(EndlessServer::Answer::kEndlessScan);
    ASSERT_TRUE(server.running());
    Capture capture;
    EXPECT_EQ(
        propdir_sim_dump(
            server.url().c_str(),
            [](const char *, const char *, const char *, const void *, size_t, void *) {}, nullptr),
        EIO);
    EXPECT_EQ(capture.count_trace(TRACE_LEVEL_ERROR,
                                  "propdir: the server's scan of a store dump passes 65536 rounds "
                                  "or 1048576 keys"),
              1);
}

// A subscription that still sends bytes but no reply, not even to the
// heartbeat, is lost like a silent one: the cache does not stay on for
// good. (Bytes alone once kept the session alive, and reads were answered
// from a cache that no notification would ever correct.)
TEST(RedisEndlessServer, MuteSubscriptionTurnsTheCacheOff) {
    if (!orvex_test::redis_backend_built())
        GTEST_SKIP() << "the platform is built without the Redis client";
    HangGuard guard;
    EndlessStore s(EndlessServer::Answer::kMuteSubscription);
    ASSERT_TRUE(s.server.running());
    ASSERT_EQ(s.open(), 0);
    const EndlessServer &server = s.server;
    const orvex_propdir_ctx_t ctx = s.ctx;
    auto read = [&] {
        char buf[16];
        EXPECT_EQ(propdir_property_get_string(ctx, "m", "p", buf, sizeof buf), 0);
        EXPECT_STREQ(buf, "one");
    };
    // Reads that reach the server while `reads` reads run, 10 ms apart.
    auto reaching = [&](int reads) {
        const size_t before = server.hash_reads();
        for (int i = 0; i < reads; ++i) {
            read();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return server.hash_reads() - before;
    };
    // Subscribed: reads are answered from the cache.
    const auto deadline = Clock::now() + kArrival;
    while (reaching(5) > 1 && Clock::now() < deadline) {
    }
    ASSERT_LT(Clock::now(), deadline) << "the cache never came on";
    // Within two heartbeats the session is found mute, and reads reach the
    // server again.
    EXPECT_GT(reaching(300), 2u);
}
}  // namespace
