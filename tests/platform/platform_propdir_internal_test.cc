// Property store: round trips, the error cases callers branch on, names
// that would leave the store, atomic replacement and location objects.
#include <dirent.h>
#include <errno.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "orvex_platform.h"
#include "test_support.h"

using orvex_test::read_file;
using orvex_test::ScopedEnv;
using orvex_test::TempDir;

namespace {

class PropdirTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(propdir_initialize(store_.c_str(), &ctx_), 0); }
    void TearDown() override { EXPECT_EQ(propdir_terminate(ctx_), 0); }

    int set(const char *object, const char *property, const std::string &value) {
        const size_t len = value.size();
        return propdir_property_set(ctx_, object, property, value.data(), &len);
    }

    TempDir dir_;
    std::string store_ = dir_.mkdir("store");
    orvex_propdir_ctx_t ctx_ = 0;
};

std::vector<std::string> entries_of(const std::string &path) {
    std::vector<std::string> names;
    DIR *d = opendir(path.c_str());
    if (!d) return names;
    while (dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
    return names;
}

TEST(PropdirOpen, InitializeOpensDirectoriesOnly) {
    TempDir dir;
    const std::string file = dir.write("file", "x");
    orvex_propdir_ctx_t ctx = 0;
    EXPECT_EQ(propdir_initialize((dir.path() + "/missing").c_str(), &ctx), ENOENT);
    EXPECT_EQ(propdir_initialize(file.c_str(), &ctx), ENOTDIR);
    EXPECT_EQ(propdir_initialize(dir.path().c_str(), nullptr), EINVAL);
    EXPECT_EQ(ctx, 0u);
    EXPECT_EQ(propdir_terminate(0), EINVAL);

    ASSERT_EQ(propdir_initialize(dir.path().c_str(), &ctx), 0);
    EXPECT_NE(ctx, 0u);
    EXPECT_EQ(propdir_terminate(ctx), 0);
    propdir_sim_stats_t stats{};
    propdir_sim_get_stats(&stats);
    EXPECT_EQ(stats.initialized, 1u);
    EXPECT_EQ(stats.terminated, 1u);
}

TEST(PropdirOpen, GlobalStoreFromVariableOrSysroot) {
    TempDir dir;
    dir.write("global/p", "from-variable");
    dir.write("root/run/orvex/propdir/p", "from-sysroot");
    char buf[32];
    orvex_propdir_ctx_t ctx = 0;
    {
        ScopedEnv global("ORVEX_PROPDIR_GLOBAL", (dir.path() + "/global").c_str());
        ASSERT_EQ(propdir_initialize(nullptr, &ctx), 0);
        EXPECT_EQ(propdir_property_get_string(ctx, ".", "p", buf, sizeof buf), 0);
        EXPECT_STREQ(buf, "from-variable");
        EXPECT_EQ(propdir_terminate(ctx), 0);
    }
    ScopedEnv global("ORVEX_PROPDIR_GLOBAL", nullptr);
    ScopedEnv sysroot("ORVEX_SYSROOT", (dir.path() + "/root").c_str());
    ASSERT_EQ(propdir_initialize(nullptr, &ctx), 0);
    EXPECT_EQ(propdir_property_get_string(ctx, ".", "p", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "from-sysroot");
    EXPECT_EQ(propdir_terminate(ctx), 0);
}

TEST_F(PropdirTest, SetCreatesObjectsAndReadsBack) {
    ASSERT_EQ(set("a/b", "name", "value\n"), 0);
    ASSERT_EQ(set(".", "top", "t"), 0);
    EXPECT_EQ(read_file(store_ + "/a/b/name"), "value\n");
    EXPECT_EQ(propdir_object_present(ctx_, "a"), 0);
    EXPECT_EQ(propdir_object_present(ctx_, "a/b"), 0);
    EXPECT_EQ(propdir_object_present(ctx_, "."), 0);
    EXPECT_EQ(propdir_object_present(ctx_, "a/b/name"), ENOENT);  // a property, not an object
    EXPECT_EQ(propdir_property_present(ctx_, "a/b", "name"), 0);
    EXPECT_EQ(propdir_property_present(ctx_, ".", "top"), 0);
    EXPECT_EQ(propdir_property_present(ctx_, ".", "a"), ENOENT);  // an object, not a property
    EXPECT_EQ(propdir_property_present(ctx_, "zz", "name"), ENOENT);

    char buf[8];
    EXPECT_EQ(propdir_property_get_string(ctx_, "a/b", "name", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "value");  // final newline stripped
    char raw[16] = {};
    size_t len = sizeof raw - 1;
    EXPECT_EQ(propdir_property_get(ctx_, "a/b", "name", raw, &len), 0);
    EXPECT_EQ(len, 6u);
    EXPECT_STREQ(raw, "value\n");  // raw reads keep the bytes

    ASSERT_EQ(set("a/b", "name", "other"), 0);  // replaced, not appended
    EXPECT_EQ(propdir_property_get_string(ctx_, "a/b", "name", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "other");
    ASSERT_EQ(set("a/b", "name", ""), 0);
    EXPECT_EQ(propdir_property_get_string(ctx_, "a/b", "name", buf, sizeof buf), ENOENT);
}

TEST_F(PropdirTest, ReadErrors) {
    ASSERT_EQ(set(".", "seven", "1234567"), 0);
    ASSERT_EQ(set(".", "nl", "1234567\n"), 0);
    ASSERT_EQ(set(".", "newline", "\n"), 0);
    char buf[8];
    EXPECT_EQ(propdir_property_get_string(ctx_, ".", "seven", buf, sizeof buf), 0);
    EXPECT_EQ(propdir_property_get_string(ctx_, ".", "nl", buf, sizeof buf), 0);  // fits once stripped
    EXPECT_STREQ(buf, "1234567");
    EXPECT_EQ(propdir_property_get_string(ctx_, ".", "seven", buf, 7), ENOSPC);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(propdir_property_get_string(ctx_, ".", "newline", buf, sizeof buf), ENOENT);
    EXPECT_EQ(propdir_property_get_string(ctx_, ".", "missing", buf, sizeof buf), ENOENT);
    EXPECT_EQ(propdir_property_get_string(ctx_, "nothing", "seven", buf, sizeof buf), ENOENT);
    EXPECT_EQ(propdir_property_get_string(ctx_, ".", "seven", nullptr, 8), EINVAL);
    EXPECT_EQ(propdir_property_get_string(ctx_, ".", "seven", buf, 0), EINVAL);
    EXPECT_EQ(propdir_property_get_string(0, ".", "seven", buf, sizeof buf), EINVAL);

    char raw[8];
    size_t len = 6;
    EXPECT_EQ(propdir_property_get(ctx_, ".", "seven", raw, &len), ENOSPC);
    len = 7;
    EXPECT_EQ(propdir_property_get(ctx_, ".", "seven", raw, &len), 0);
    EXPECT_EQ(len, 7u);
    EXPECT_EQ(propdir_property_get(ctx_, ".", "seven", raw, nullptr), EINVAL);
}

TEST_F(PropdirTest, NumbersParseStrictly) {
    struct Case {
        const char *text;
        int u32_rc;
        uint32_t u32;
        int i32_rc;
        int32_t i32;
    };
    const Case cases[] = {
        {"0", 0, 0, 0, 0},
        {"42\n", 0, 42, 0, 42},
        {"0x1F", 0, 31, 0, 31},
        {"+7", 0, 7, 0, 7},
        {"-7", EINVAL, 0, 0, -7},
        {"-0", 0, 0, 0, 0},
        {"4294967295", 0, UINT32_MAX, EINVAL, 0},
        {"4294967296", EINVAL, 0, EINVAL, 0},
        {"2147483647", 0, INT32_MAX, 0, INT32_MAX},
        {"-2147483648", EINVAL, 0, 0, INT32_MIN},
        {"-2147483649", EINVAL, 0, EINVAL, 0},
        {"-0x80000000", EINVAL, 0, 0, INT32_MIN},
        {"0xffffffff", 0, UINT32_MAX, EINVAL, 0},
        {"", EINVAL, 0, EINVAL, 0},
        {"\n", EINVAL, 0, EINVAL, 0},
        {" 1", EINVAL, 0, EINVAL, 0},
        {"1 ", EINVAL, 0, EINVAL, 0},
        {"1\n\n", EINVAL, 0, EINVAL, 0},
        {"12abc", EINVAL, 0, EINVAL, 0},
        {"0x", EINVAL, 0, EINVAL, 0},
        {"--1", EINVAL, 0, EINVAL, 0},
        {"00000000000000000000000000000000000000000000000000000000000000000001", EINVAL, 0,
         EINVAL, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("value \"") + c.text + "\"");
        ASSERT_EQ(set(".", "n", c.text), 0);
        uint32_t u = 99;
        int32_t i = 99;
        EXPECT_EQ(propdir_property_get_uint32(ctx_, ".", "n", &u), c.u32_rc);
        EXPECT_EQ(u, c.u32_rc ? 99u : c.u32);
        EXPECT_EQ(propdir_property_get_int32(ctx_, ".", "n", &i), c.i32_rc);
        EXPECT_EQ(i, c.i32_rc ? 99 : c.i32);
    }
    uint32_t u = 0;
    EXPECT_EQ(propdir_property_get_uint32(ctx_, ".", "absent", &u), ENOENT);
    EXPECT_EQ(propdir_property_get_uint32(ctx_, ".", "n", nullptr), EINVAL);
}

TEST_F(PropdirTest, NamesNeverLeaveTheStore) {
    dir_.write("outside", "secret");
    const char *bad_objects[] = {"..", "../store", "a/../..", "/tmp", "", "a//b", "a/"};
    const char *bad_properties[] = {"..", "../outside", "/etc/passwd", "", "a/b", "."};
    char buf[16];
    for (const char *object : bad_objects) {
        SCOPED_TRACE(object);
        EXPECT_EQ(propdir_property_get_string(ctx_, object, "outside", buf, sizeof buf), EINVAL);
        EXPECT_EQ(propdir_object_present(ctx_, object), EINVAL);
        EXPECT_EQ(set(object, "p", "v"), EINVAL);
    }
    for (const char *property : bad_properties) {
        SCOPED_TRACE(property);
        EXPECT_EQ(propdir_property_get_string(ctx_, ".", property, buf, sizeof buf), EINVAL);
        EXPECT_EQ(propdir_property_present(ctx_, ".", property), EINVAL);
        EXPECT_EQ(set(".", property, "v"), EINVAL);
    }
    EXPECT_EQ(propdir_property_get_string(ctx_, nullptr, "p", buf, sizeof buf), EINVAL);
    EXPECT_EQ(read_file(dir_.path() + "/outside"), "secret");
    EXPECT_TRUE(entries_of(store_).empty());
}

TEST_F(PropdirTest, ConcurrentWritersReplaceAtomically) {
    const std::string a(4000, 'a');
    const std::string b(4000, 'b');
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    ASSERT_EQ(set("obj", "p", a), 0);
    std::thread reader([&] {
        std::vector<char> buf(8192);
        while (!stop) {
            size_t len = buf.size();
            if (propdir_property_get(ctx_, "obj", "p", buf.data(), &len) != 0) {
                torn.fetch_add(1);
                continue;
            }
            const std::string got(buf.data(), len);
            if (got != a && got != b) torn.fetch_add(1);
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < 200; ++i) EXPECT_EQ(set("obj", "p", w ? a : b), 0);
        });
    for (auto &t : writers) t.join();
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(entries_of(store_ + "/obj"), std::vector<std::string>{"p"});  // no temp file left
}

TEST(PropdirLocation, ParsesLocationObjects) {
    struct Case {
        const char *object;
        uint32_t fru;
        int16_t slot, bay, chassis;
    };
    const Case good[] = {
        {"rp/1/0", ORVEX_FRU_RP, 1, 0, -1},     {"fp/0/0", ORVEX_FRU_FP, 0, 0, -1},
        {"cc/5/3", ORVEX_FRU_CC, 5, 3, -1},     {"fc/2/0", ORVEX_FRU_FC, 2, 0, -1},
        {"bp/0/1", ORVEX_FRU_BP, 0, 1, -1},     {"2/fp/0/0", ORVEX_FRU_FP, 0, 0, 2},
        {"0/rp/32767/7", ORVEX_FRU_RP, 32767, 7, 0}, {"007/cc/01/2", ORVEX_FRU_CC, 1, 2, 7},
    };
    for (const Case &c : good) {
        SCOPED_TRACE(c.object);
        orvex_loc_t loc = {9, 9, 9, 9, 42};
        ASSERT_EQ(propdir_location_from_object(1, c.object, &loc), 0);
        EXPECT_EQ(loc.fru, c.fru);
        EXPECT_EQ(loc.slotnum, c.slot);
        EXPECT_EQ(loc.baynum, c.bay);
        EXPECT_EQ(loc.chassisnum, c.chassis);
        EXPECT_EQ(loc.nodenum, 42);
    }
    const char *bad[] = {"",        "rp",        "rp/1",      "rp/1/0/",   "/rp/1/0",
                         "xx/1/0",  "RP/1/0",    "rp/-1/0",   "rp/+1/0",   "rp/1/0x1",
                         "rp//0",   "rp/1/ 0",   "rp/32768/0", "1/2/rp/1/0", "a/rp/1/0",
                         "-1/rp/1/0", "rp/1/0\n", "rpx/1/0",  "r/1/0"};
    for (const char *object : bad) {
        SCOPED_TRACE(object);
        orvex_loc_t loc = {9, 9, 9, 9, 42};
        EXPECT_EQ(propdir_location_from_object(1, object, &loc), EINVAL);
        EXPECT_EQ(loc.fru, 9u);
        EXPECT_EQ(loc.slotnum, 9);
        EXPECT_EQ(loc.baynum, 9);
        EXPECT_EQ(loc.chassisnum, 9);
    }
    orvex_loc_t loc{};
    EXPECT_EQ(propdir_location_from_object(1, nullptr, &loc), EINVAL);
    EXPECT_EQ(propdir_location_from_object(1, "rp/0/0", nullptr), EINVAL);
}

}  // namespace
