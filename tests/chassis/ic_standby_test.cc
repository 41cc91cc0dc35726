// In-chassis standby records of the chassis store, the local chassis
// store and the skipped-self-test write to the CC store.
#include <string.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "multichassis_world.h"
#include "orvex_svcs.h"
#include "redis_server.h"
#include "test_support.h"

using mc_test::ModelCopy;
using mc_test::PlacedProcess;
using orvex_test::Capture;

namespace {

constexpr int kError = TRACE_LEVEL_ERROR;
constexpr const char *kPmxKey = "PEXAKEY_CHASSIS_ATTRS_QUAD_SUP_PMX_MODE";

// Chassis 1 of the two-chassis model records slot 3 as its in-chassis
// standby; the sysroot holds the local chassis store (slot 3) and the CC
// store with the self-test object of slot 5.
class IcStandby : public ::testing::Test {
protected:
    void SetUp() override {
        model_.set(1, "1/RPR/ic_standby/slot", "3");
        model_.set(1, "1/RPR/ic_standby/state", "Ready");
        process_ = std::make_unique<PlacedProcess>(mc_test::Placement{model_.path(), 1});
        ASSERT_NE(process_->open_handle(), nullptr);
        write_sysroot("tmp/chassis/local/RPR/ic_standby/slot", "3");
        std::filesystem::create_directories(sysroot_file("tmp/cc/propdir/post/5"));
        orvex_test::mirror_sync();
    }
    std::string sysroot_file(const std::string &rel) const {
        return process_->sysroot() + "/" + rel;
    }
    void write_sysroot(const std::string &rel, const std::string &value) const {
        std::filesystem::create_directories(std::filesystem::path(sysroot_file(rel)).parent_path());
        FILE *f = fopen(sysroot_file(rel).c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(value.c_str(), f);
        fclose(f);
        orvex_test::mirror_sync();
    }
    static uint64_t stores_opened() {
        propdir_sim_stats_t stats{};
        propdir_sim_get_stats(&stats);
        return stats.initialized;
    }
    static uint64_t stores_closed() {
        propdir_sim_stats_t stats{};
        propdir_sim_get_stats(&stats);
        return stats.terminated;
    }

    ModelCopy model_{"two-chassis"};
    std::unique_ptr<PlacedProcess> process_;
};

TEST_F(IcStandby, SlotOfAChassis) {
    Capture capture;
    EXPECT_EQ(orvex_is_slot_ics(1, 3), 1);
    EXPECT_EQ(orvex_is_slot_ics(1, 2), 0);
    EXPECT_EQ(orvex_is_slot_ics(2, 3), 0);
    EXPECT_EQ(capture.count_trace(kError, "ICS: 2/RPR/ic_standby ic_standby object not present"),
              1);
    model_.set(1, "1/RPR/ic_standby/slot", "three");
    EXPECT_EQ(orvex_is_slot_ics(1, 3), 0);
    EXPECT_EQ(capture.count_trace(kError, "Failed to get ICS slot"), 1);
}

TEST_F(IcStandby, OnlineStates) {
    struct Case {
        std::string state;
        int online;
        const char *copied;  // nullptr: state left alone
    } const cases[] = {
        {"Ready", 1, "Ready"},
        {"Not_Reachable", 1, "Not_Reachable"},
        {"Ready and more", 1, "Ready"},
        {"Not_Reachable\n", 1, "Not_Reachable"},
        {"Booting", 0, nullptr},
        {"Read", 0, nullptr},
        // Too long for the 64-byte buffer: an error, not a cut "Ready".
        {"Ready" + std::string(70, '.'), 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        model_.set(1, "1/RPR/ic_standby/state", c.state);
        char state[ORVEX_ICS_STATE_LEN + 2];
        memset(state, '#', sizeof state);
        EXPECT_EQ(orvex_is_ics_online(1, 3, state), c.online);
        if (c.copied) {
            EXPECT_STREQ(state, c.copied);
        } else {
            EXPECT_EQ(state[0], '#');
        }
        EXPECT_EQ(state[ORVEX_ICS_STATE_LEN], '#');
    }
    char state[ORVEX_ICS_STATE_LEN] = "untouched";
    EXPECT_EQ(orvex_is_ics_online(1, 2, state), 0);
    EXPECT_STREQ(state, "untouched");
    EXPECT_EQ(orvex_is_ics_online(1, 3, nullptr), 0);
}

TEST_F(IcStandby, LocalChassisStoreIsReadOnlyInPmxMode) {
    const uint64_t opened = stores_opened();
    const uint64_t closed = stores_closed();
    EXPECT_EQ(orvex_is_slot_ics_local(3), 0);
    EXPECT_EQ(stores_opened(), opened);
    pexa_sim_set(kPmxKey, "true");
    Capture capture;
    EXPECT_EQ(orvex_is_slot_ics_local(3), 1);
    EXPECT_EQ(capture.count_trace(TRACE_LEVEL_NOTICE, "RP slot 3 is ICS-RPR"), 1);
    EXPECT_EQ(orvex_is_slot_ics_local(2), 0);
    write_sysroot("tmp/chassis/local/RPR/ic_standby/slot", "-3");
    EXPECT_EQ(orvex_is_slot_ics_local(-3), 1);
    std::filesystem::remove(sysroot_file("tmp/chassis/local/RPR/ic_standby/slot"));
    orvex_test::mirror_sync();
    EXPECT_EQ(orvex_is_slot_ics_local(3), 0);
    EXPECT_EQ(capture.count_trace(kError, "Propdir get ic_standby property failed"), 1);
    EXPECT_EQ(stores_opened() - opened, 4u);
    EXPECT_EQ(stores_closed() - closed, 4u);
    std::filesystem::remove_all(sysroot_file("tmp/chassis/local"));
    orvex_test::mirror_sync();
    EXPECT_EQ(orvex_is_slot_ics_local(3), 0);
    EXPECT_EQ(capture.count_trace(kError, "propdir_initialize failed"), 1);
}

// The record's own checks look at the directories the library wrote.
#define SKIP_ON_REDIS()                                                               \
    do {                                                                              \
        if (orvex_test::redis_backend_run())                                          \
            GTEST_SKIP() << "checks the directories themselves; the platform suites " \
                            "cover the same store calls on Redis";                    \
    } while (0)

// Anyone may create the stores below /tmp: a store, object or property that
// another user could have planted or can change decides nothing.
TEST_F(IcStandby, StoresBelowTmpThatOthersCanWriteAreNotUsed) {
    SKIP_ON_REDIS();
    pexa_sim_set(kPmxKey, "true");
    ASSERT_EQ(orvex_is_slot_ics_local(3), 1);
    for (const char *rel : {"tmp/chassis/local", "tmp/chassis/local/RPR/ic_standby",
                            "tmp/chassis/local/RPR/ic_standby/slot"}) {
        SCOPED_TRACE(rel);
        const std::string path = sysroot_file(rel);
        const auto before = std::filesystem::status(path).permissions();
        std::filesystem::permissions(path, std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::add);
        Capture capture;
        EXPECT_EQ(orvex_is_slot_ics_local(3), 0);
        EXPECT_EQ(capture.count_trace_containing(TRACE_LEVEL_WARNING, "Not using "), 1);
        std::filesystem::permissions(path, before);
    }
    std::filesystem::permissions(sysroot_file("tmp/cc/propdir/post/5"),
                                 std::filesystem::perms::group_write,
                                 std::filesystem::perm_options::add);
    orvex_set_ics_post_skipped(5);
    EXPECT_FALSE(std::filesystem::exists(sysroot_file("tmp/cc/propdir/post/5/post_status")));
}

// On a server the store is only named by its path below /tmp: no directory
// need exist there for the local chassis store to answer.
TEST_F(IcStandby, LocalStoreOnAServerNeedsNoDirectoryBelowTmp) {
    orvex_test::RedisServer server;
    ORVEX_REQUIRE_REDIS(server);
    const std::string store = sysroot_file("tmp/chassis/local");
    server.cli("HSET orvex:" + store + ":. . ''");  // the store's own object
    server.cli("HSET orvex:" + store + ":RPR/ic_standby slot 4");
    std::filesystem::remove_all(store);
    orvex_test::EnvChanges env;
    env.set("ORVEX_PROPDIR_URL", server.url().c_str());
    pexa_sim_set(kPmxKey, "true");
    EXPECT_EQ(orvex_is_slot_ics_local(4), 1);
    EXPECT_EQ(orvex_is_slot_ics_local(3), 0);
}

TEST_F(IcStandby, SkippedSelfTestIsWrittenOnlyToAnExistingObject) {
    SKIP_ON_REDIS();
    Capture capture;
    const std::string status5 = sysroot_file("tmp/cc/propdir/post/5/post_status");
    orvex_set_ics_post_skipped(5);
    EXPECT_FALSE(std::filesystem::exists(status5));
    EXPECT_EQ(capture.count_trace(TRACE_LEVEL_DEBUG, "Not in Quad SUP PMX mode"), 1);

    pexa_sim_set(kPmxKey, "true");
    orvex_set_ics_post_skipped(5);
    EXPECT_EQ(orvex_test::read_file(status5), "skipped");
    orvex_set_ics_post_skipped(6);
    EXPECT_FALSE(std::filesystem::exists(sysroot_file("tmp/cc/propdir/post/6")));
    EXPECT_EQ(capture.count_trace(kError, "propdir object not present: post/6 error:" +
                                              std::string(strerror(ENOENT)) + " \n"),
              1);
}

// The platform removes a self-test object while the record is written: a
// removed object never comes back. Each round removes the object and then
// looks whether a write re-created it in between.
TEST_F(IcStandby, SkippedSelfTestNeverRecreatesARemovedObject) {
    SKIP_ON_REDIS();
    pexa_sim_set(kPmxKey, "true");
    const std::string object = sysroot_file("tmp/cc/propdir/post/5");
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) orvex_set_ics_post_skipped(5);
    });
    int recreated = 0;
    for (int round = 0; round < 5000; ++round) {
        std::error_code ec;
        std::filesystem::create_directories(object, ec);
        std::this_thread::yield();
        // A file written meanwhile can make the removal fail: not counted.
        std::filesystem::remove_all(object, ec);
        if (!ec && std::filesystem::exists(object, ec)) ++recreated;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(recreated, 0);
}

}  // namespace
