// Property store: round trips, the error cases callers branch on, names
// that would leave the store, atomic replacement and location objects;
// the store-level cases run on both backends from one fixture.
#include <dirent.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "orvex_platform.h"
#include "redis_server.h"
#include "test_support.h"

using orvex_test::read_file;
using orvex_test::RedisServer;
using orvex_test::ScopedEnv;
using orvex_test::TempDir;

namespace {

// Lists a directory's names without "." and "..". A directory that cannot be opened gives an empty
// list, the same as an empty one. The names come in readdir's order, so comparing the result with
// a fixed vector is sound only for a single entry.
std::vector<std::string> entries_of(const std::string &path) {
    std::vector<std::string> names;
    DIR *d = opendir(path.c_str());
    if (!d) return names;
    while (dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
    return names;
}

enum class Backend { kFiles, kRedis };

// The returned text becomes the last part of each test's name, as in
// Backends/PropdirTest.ReadErrors/Files; GoogleTest wants these suffixes to be unique and free of
// punctuation.
std::string backend_name(const ::testing::TestParamInfo<Backend> &info) {
    return info.param == Backend::kFiles ? "Files" : "Redis";
}

// A fresh store on the backend of the parameter: a directory, or the same
// directory's name on a private Redis server.
class PropdirTest : public ::testing::TestWithParam<Backend> {
protected:
    // The order matters on Redis: the server has to run before its URL is known, the variable has
    // to be set before any store call, and the store has to be loaded before it can be opened. The
    // directory's path serves as both the source of the load and the name of the store.
    void SetUp() override {
        if (redis()) {
            server_ = std::make_unique<RedisServer>();
            ORVEX_REQUIRE_REDIS(*server_);
            url_ = std::make_unique<ScopedEnv>("ORVEX_PROPDIR_URL", server_->url().c_str());
            ASSERT_EQ(propdir_sim_load(store_.c_str(), store_.c_str()), 0);
        }
        ASSERT_EQ(propdir_initialize(store_.c_str(), &ctx_), 0);
    }
    // GoogleTest runs TearDown even when SetUp ended at a failed assertion. The context is then
    // still 0, and terminating 0 returns EINVAL, so it is skipped.
    void TearDown() override {
        if (ctx_) {
            EXPECT_EQ(propdir_terminate(ctx_), 0);
        }
    }

    bool redis() const { return GetParam() == Backend::kRedis; }
    // The length travels by pointer beside the data, so a value may hold NUL bytes. The address is
    // that of a local, valid for the duration of the call.
    int set(const char *object, const char *property, const std::string &value) {
        const size_t len = value.size();
        return propdir_property_set(ctx_, object, property, value.data(), &len);
    }
    // Each object has a key of its own on Redis, its properties being fields of the hash there.
    // Object "a/b" of store "/tmp/s" has the key "orvex:/tmp/s:a/b", and the store itself has the
    // key of object ".".
    std::string key(const std::string &object) const { return "orvex:" + store_ + ":" + object; }
    // The bytes the backend holds for a property, quoted as redis-cli does.
    std::string stored(const std::string &object, const std::string &property) const {
        if (redis()) return server_->cli("--no-raw HGET " + key(object) + " " + property);
        // Only a newline is escaped here, while redis-cli also escapes quotes, backslashes and
        // unprintable bytes. The two backends give equal text only for values without those: the
        // six bytes of value plus newline become "value\n" with a backslash and an n.
        std::string quoted = "\"";
        for (const char c : read_file(store_ + "/" + object + "/" + property))
            quoted += c == '\n' ? std::string("\\n") : std::string(1, c);
        return quoted + "\"";
    }
    // Objects and properties the backend holds beyond the store itself.
    size_t stored_entries() const {
        // Only zero means the same on both backends. The directory branch counts top-level names;
        // the Redis branch gives 0 when the store's own key is the sole reply and otherwise the
        // length of the reply in characters, so compare the result with 0 and no other number.
        if (!redis()) return entries_of(store_).size();
        const std::string keys = server_->cli("KEYS 'orvex:*'");
        return keys == key(".") ? 0 : keys.size();
    }

    // Members are initialized in the order of declaration, and store_ is made from dir_, so dir_
    // must stay first. Destruction runs the other way: url_ goes before the server it points to,
    // and the directory goes last.
    TempDir dir_;
    std::string store_ = dir_.mkdir("store");
    std::unique_ptr<RedisServer> server_;
    std::unique_ptr<ScopedEnv> url_;
    // Zero means that no context is open; TearDown relies on it.
    orvex_propdir_ctx_t ctx_ = 0;
};

TEST(PropdirOpen, InitializeOpensDirectoriesOnly) {
    TempDir dir;
    const std::string file = dir.write("file", "x");
    orvex_propdir_ctx_t ctx = 0;
    // A path that is missing and a path that is no directory get different errors, so a caller can
    // tell them apart. None of the three failed calls may write a handle, which the check of ctx
    // against 0 confirms.
    EXPECT_EQ(propdir_initialize((dir.path() + "/missing").c_str(), &ctx), ENOENT);
    EXPECT_EQ(propdir_initialize(file.c_str(), &ctx), ENOTDIR);
    EXPECT_EQ(propdir_initialize(dir.path().c_str(), nullptr), EINVAL);
    EXPECT_EQ(ctx, 0u);
    EXPECT_EQ(propdir_terminate(0), EINVAL);

    ASSERT_EQ(propdir_initialize(dir.path().c_str(), &ctx), 0);
    EXPECT_NE(ctx, 0u);
    EXPECT_EQ(propdir_terminate(ctx), 0);
    // Three failed opens and one failed terminate came before the successful pair, yet both
    // counters read 1: failed calls are not counted. The exact numbers also need a process in
    // which no earlier test opened a store.
    propdir_sim_stats_t stats{};
    propdir_sim_get_stats(&stats);
    EXPECT_EQ(stats.initialized, 1u);
    EXPECT_EQ(stats.terminated, 1u);
}

TEST(PropdirOpen, GlobalStoreFromVariableOrSysroot) {
    TempDir dir;
    // A file directly in the store's directory is a property of the object ".", which is how both
    // values are read below.
    dir.write("global/p", "from-variable");
    dir.write("root/run/orvex/propdir/p", "from-sysroot");
    char buf[32];
    orvex_propdir_ctx_t ctx = 0;
    {
        // The inner scope ends the variable's reign before the second half. Both directories exist
        // from the start, so reading "from-variable" only shows which is used, not which has
        // precedence, as ORVEX_SYSROOT is not set by the test yet.
        ScopedEnv global("ORVEX_PROPDIR_GLOBAL", (dir.path() + "/global").c_str());
        ASSERT_EQ(propdir_initialize(nullptr, &ctx), 0);
        EXPECT_EQ(propdir_property_get_string(ctx, ".", "p", buf, sizeof buf), 0);
        EXPECT_STREQ(buf, "from-variable");
        EXPECT_EQ(propdir_terminate(ctx), 0);
    }
    // With the variable cleared, a null path leads to run/orvex/propdir below the sysroot, the
    // directory filled above.
    ScopedEnv global("ORVEX_PROPDIR_GLOBAL", nullptr);
    ScopedEnv sysroot("ORVEX_SYSROOT", (dir.path() + "/root").c_str());
    ASSERT_EQ(propdir_initialize(nullptr, &ctx), 0);
    EXPECT_EQ(propdir_property_get_string(ctx, ".", "p", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "from-sysroot");
    EXPECT_EQ(propdir_terminate(ctx), 0);
}

// The sysroot's trailing slashes do not count; a store path, given or
// formed, and a property path must stay below PATH_MAX, for reads and
// sets alike.
TEST(PropdirOpen, PathsStayBelowPathMax) {
    TempDir dir;
    dir.write("root/run/orvex/propdir/p", "from-sysroot");
    char buf[32];
    orvex_propdir_ctx_t ctx = 0;
    ScopedEnv no_global("ORVEX_PROPDIR_GLOBAL", nullptr);
    {
        ScopedEnv sysroot("ORVEX_SYSROOT", (dir.path() + "/root//").c_str());
        ASSERT_EQ(propdir_initialize(nullptr, &ctx), 0);
        EXPECT_EQ(propdir_property_get_string(ctx, ".", "p", buf, sizeof buf), 0);
        EXPECT_STREQ(buf, "from-sysroot");
        // store + "/" + object + "/" + property, the object of short
        // components ("o/o/..."): one byte over PATH_MAX - 1, then at it.
        const std::string store = dir.path() + "/root/run/orvex/propdir";
        // Puts a slash at each odd index except the last position, so the name never ends in one:
        // length 5 gives "o/o/o" and length 4 gives "o/oo". Components of one or two letters stay
        // far below the limit for a single file name, which leaves the total length as the sole
        // reason for ENAMETOOLONG.
        auto object_of = [](size_t len) {
            std::string o(len, 'o');
            for (size_t i = 1; i + 1 < len; i += 2) o[i] = '/';
            return o;
        };
        // The 3 stands for two slashes and the one-letter property. With PATH_MAX 4096 and a store
        // path of 40 characters, over is 4053 and the full path has 40 + 1 + 4053 + 1 + 1 = 4096
        // characters, which leaves no room for the NUL; over - 1 gives 4095, the longest that
        // fits.
        const size_t over = PATH_MAX - store.size() - 3;
        EXPECT_EQ(propdir_property_get_string(ctx, object_of(over).c_str(), "p", buf, sizeof buf),
                  ENAMETOOLONG);
        // ENOENT shows that the length was accepted and the lookup was made. This has to run
        // before the set below, which creates the very same object.
        EXPECT_EQ(
            propdir_property_get_string(ctx, object_of(over - 1).c_str(), "p", buf, sizeof buf),
            ENOENT);
        // A set forms no longer path than a read: what can be read can be
        // set (a temporary file's path once made that fail).
        const size_t one = 1;
        EXPECT_EQ(propdir_property_set(ctx, object_of(over).c_str(), "p", "v", &one), ENAMETOOLONG);
        EXPECT_EQ(propdir_property_set(ctx, object_of(over - 1).c_str(), "p", "v", &one), 0);
        EXPECT_EQ(
            propdir_property_get_string(ctx, object_of(over - 1).c_str(), "p", buf, sizeof buf), 0);
        EXPECT_STREQ(buf, "v");
        EXPECT_EQ(propdir_terminate(ctx), 0);
    }
    const std::string too_long(PATH_MAX, 'a');
    // This root is PATH_MAX - 9 characters long and fits by itself. Adding the 18 characters of
    // "/run/orvex/propdir" brings the store path to PATH_MAX + 9, so the check must cover the path
    // after joining, not just the variable's value.
    const std::string long_root = "/" + std::string(PATH_MAX - 10, 'r');
    const struct {
        const char *variable, *value;
    } cases[] = {{"ORVEX_PROPDIR_GLOBAL", too_long.c_str()}, {"ORVEX_SYSROOT", long_root.c_str()}};
    for (const auto &c : cases) {
        ScopedEnv env(c.variable, c.value);
        EXPECT_EQ(propdir_initialize(nullptr, &ctx), ENAMETOOLONG) << c.variable;
    }
    EXPECT_EQ(propdir_initialize(too_long.c_str(), &ctx), ENAMETOOLONG);
}

// A store holds its own path, however long, and no fixed PATH_MAX buffer:
// every thread of every process opens one.
TEST(PropdirOpen, StoreHoldsItsWholePathAtItsLength) {
    TempDir dir;
    std::string rel;
    // Eight components of 200 characters and seven slashes make 1607 characters, before the
    // temporary directory's own path is added. Each component stays under the usual 255-byte limit
    // for a file name.
    for (int i = 0; i < 8; ++i)
        rel += (i ? "/" : "") + std::string(200, static_cast<char>('a' + i));
    const std::string path = dir.mkdir(rel);
    ASSERT_GT(path.size(), 1600u);
    // The path string is complete before this reading, and the second reading follows the open
    // directly, so the difference covers only what the open store keeps.
    const size_t heap_before = mallinfo2().uordblks;
    orvex_propdir_ctx_t ctx = 0;
    ASSERT_EQ(propdir_initialize(path.c_str(), &ctx), 0);
    const size_t held = mallinfo2().uordblks - heap_before;
    // The allowance of 256 bytes is for everything besides the path. For a path of 1650 characters
    // the bound is 1906, which a 4096-byte buffer would exceed at once.
    EXPECT_LT(held, path.size() + 256) << "bytes of heap held by one open store";

    const size_t len = 5;
    ASSERT_EQ(propdir_property_set(ctx, "obj", "p", "value", &len), 0);
    EXPECT_EQ(read_file(path + "/obj/p"), "value");
    char buf[16];
    EXPECT_EQ(propdir_property_get_string(ctx, "obj", "p", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "value");
    EXPECT_EQ(propdir_terminate(ctx), 0);
}

TEST_P(PropdirTest, SetCreatesObjectsAndReadsBack) {
    ASSERT_EQ(set("a/b", "name", "value\n"), 0);
    ASSERT_EQ(set(".", "top", "t"), 0);
    // The newline is kept in the backend; it is the text read further down that drops it.
    EXPECT_EQ(stored("a/b", "name"), "\"value\\n\"");
    // Only "a/b" was set, so the parent "a" must have come into being along with it.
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
    // One byte is held back from the capacity so that the zeroed last byte of raw survives: a raw
    // read adds no NUL, and the string comparison below needs one. On return len is the number of
    // bytes read, here 5 letters and the newline.
    size_t len = sizeof raw - 1;
    EXPECT_EQ(propdir_property_get(ctx_, "a/b", "name", raw, &len), 0);
    EXPECT_EQ(len, 6u);
    EXPECT_STREQ(raw, "value\n");  // raw reads keep the bytes

    ASSERT_EQ(set("a/b", "name", "other"), 0);  // replaced, not appended
    EXPECT_EQ(propdir_property_get_string(ctx_, "a/b", "name", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "other");
    // An empty value is stored without error, but a text read reports it as ENOENT, the same as a
    // property that is missing.
    ASSERT_EQ(set("a/b", "name", ""), 0);
    EXPECT_EQ(propdir_property_get_string(ctx_, "a/b", "name", buf, sizeof buf), ENOENT);
}

// The global store's directory, opened by its path, is the global store
// on either backend: what one context sets, the other reads.
TEST_P(PropdirTest, GlobalStoreOpenedByItsDirectoryIsTheGlobalStore) {
    // The added "/." spells the same directory differently, so a plain comparison of the variable
    // with the given path would not match. The store has to recognise the directory behind both
    // spellings.
    ScopedEnv global("ORVEX_PROPDIR_GLOBAL", (store_ + "/.").c_str());
    if (redis()) {
        // A null target loads the global store. The fixture loaded this directory under its own
        // path, before the variable named it as the global one.
        ASSERT_EQ(propdir_sim_load(store_.c_str(), nullptr), 0);
    }
    orvex_propdir_ctx_t by_path = 0, by_null = 0;
    ASSERT_EQ(propdir_initialize(store_.c_str(), &by_path), 0);
    ASSERT_EQ(propdir_initialize(nullptr, &by_null), 0);
    const size_t len = 1;
    char buf[8];
    // Each context writes a different property and the other one reads it, so sharing is proved in
    // both directions and not by a leftover value.
    ASSERT_EQ(propdir_property_set(by_null, "rp", "a", "1", &len), 0);
    EXPECT_EQ(propdir_property_get_string(by_path, "rp", "a", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "1");
    ASSERT_EQ(propdir_property_set(by_path, "rp", "b", "2", &len), 0);
    EXPECT_EQ(propdir_property_get_string(by_null, "rp", "b", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "2");
    EXPECT_EQ(propdir_terminate(by_path), 0);
    EXPECT_EQ(propdir_terminate(by_null), 0);
}

TEST_P(PropdirTest, ReadErrors) {
    // The values are sized for the 8-byte buffer: seven digits and a NUL fill it exactly, and the
    // variant with a newline has eight bytes in the store but needs no more room once stripped.
    ASSERT_EQ(set(".", "seven", "1234567"), 0);
    ASSERT_EQ(set(".", "nl", "1234567\n"), 0);
    ASSERT_EQ(set(".", "newline", "\n"), 0);
    char buf[8];
    EXPECT_EQ(propdir_property_get_string(ctx_, ".", "seven", buf, sizeof buf), 0);
    EXPECT_EQ(propdir_property_get_string(ctx_, ".", "nl", buf, sizeof buf),
              0);  // fits once stripped
    EXPECT_STREQ(buf, "1234567");
    // Seven bytes hold the digits but not the NUL. On ENOSPC the buffer becomes an empty string,
    // so a caller that ignores the error sees neither a cut value nor the previous one.
    EXPECT_EQ(propdir_property_get_string(ctx_, ".", "seven", buf, 7), ENOSPC);
    EXPECT_STREQ(buf, "");
    // A lone newline strips down to nothing and so counts as missing, like an empty value.
    EXPECT_EQ(propdir_property_get_string(ctx_, ".", "newline", buf, sizeof buf), ENOENT);
    EXPECT_EQ(propdir_property_get_string(ctx_, ".", "missing", buf, sizeof buf), ENOENT);
    EXPECT_EQ(propdir_property_get_string(ctx_, "nothing", "seven", buf, sizeof buf), ENOENT);
    EXPECT_EQ(propdir_property_get_string(ctx_, ".", "seven", nullptr, 8), EINVAL);
    EXPECT_EQ(propdir_property_get_string(ctx_, ".", "seven", buf, 0), EINVAL);
    EXPECT_EQ(propdir_property_get_string(0, ".", "seven", buf, sizeof buf), EINVAL);

    char raw[8];
    // Raw reads need no room for a NUL: capacity 6 is one short for the seven digits and 7 is
    // exact. The variable is both input and output, so it is set again before the second call.
    size_t len = 6;
    EXPECT_EQ(propdir_property_get(ctx_, ".", "seven", raw, &len), ENOSPC);
    len = 7;
    EXPECT_EQ(propdir_property_get(ctx_, ".", "seven", raw, &len), 0);
    EXPECT_EQ(len, 7u);
    EXPECT_EQ(propdir_property_get(ctx_, ".", "seven", raw, nullptr), EINVAL);
}

TEST_P(PropdirTest, NumbersParseStrictly) {
    // Each row gives one stored text with the return code and value expected from the unsigned
    // read, then from the signed one. A value beside a nonzero code is not used.
    struct Case {
        const char *text;
        int u32_rc;
        uint32_t u32;
        int i32_rc;
        int32_t i32;
    };
    // Decimal and 0x forms with one optional sign and one final newline are accepted; spaces, a
    // second newline, trailing letters and a bare "0x" are not. The ranges are exact: 4294967295
    // fits only the unsigned read, and -0x80000000, which is -2147483648, only the signed one.
    // "-0" is valid for both. The long run of zeros before 1 is refused although its value would
    // fit.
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
        {"00000000000000000000000000000000000000000000000000000000000000000001", EINVAL, 0, EINVAL,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("value \"") + c.text + "\"");
        ASSERT_EQ(set(".", "n", c.text), 0);
        // 99 is the result of no row, so finding it after a failed read proves that the output was
        // left alone.
        uint32_t u = 99;
        int32_t i = 99;
        EXPECT_EQ(propdir_property_get_uint32(ctx_, ".", "n", &u), c.u32_rc);
        EXPECT_EQ(u, c.u32_rc ? 99u : c.u32);
        EXPECT_EQ(propdir_property_get_int32(ctx_, ".", "n", &i), c.i32_rc);
        EXPECT_EQ(i, c.i32_rc ? 99 : c.i32);
    }
    uint32_t u = 0;
    // A missing property gives ENOENT while malformed text gives EINVAL, so callers can fall back
    // to a default for the first and report the second.
    EXPECT_EQ(propdir_property_get_uint32(ctx_, ".", "absent", &u), ENOENT);
    EXPECT_EQ(propdir_property_get_uint32(ctx_, ".", "n", nullptr), EINVAL);
}

TEST_P(PropdirTest, NamesNeverLeaveTheStore) {
    // This file sits beside the store's directory, so "../outside" and object ".." with property
    // "outside" name something that exists. A missing check would show up as a successful read and
    // not as ENOENT.
    dir_.write("outside", "secret");
    // "../store" would lead back into the store and "a/" differs from "a" by a slash, yet both are
    // refused: the rule is about the form of the name, not where it ends up.
    const char *bad_objects[] = {"..", "../store", "a/../..", "/tmp", "", "a//b", "a/"};
    // "." and "a/b" are valid objects but not valid properties, since a property is a single name
    // inside its object.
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
    // The return codes alone would not show a write made before the refusal, so the outside file
    // and the store's contents are checked as well.
    EXPECT_EQ(read_file(dir_.path() + "/outside"), "secret");
    EXPECT_EQ(stored_entries(), 0u);
}

TEST_P(PropdirTest, ConcurrentWritersReplaceAtomically) {
    // Each value repeats one letter, and both have the same length, so any mixture of two writes
    // differs from both strings, and a shortened one does too.
    const std::string a(4000, 'a');
    const std::string b(4000, 'b');
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    // The property must exist before the reader starts, because the reader counts every failed
    // read as torn.
    ASSERT_EQ(set("obj", "p", a), 0);
    std::thread reader([&] {
        std::vector<char> buf(8192);
        while (!stop) {
            size_t len = buf.size();
            // A replacement that removed the old value before placing the new one would leave a
            // moment without the property; counting errors catches that case too.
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
    // The reader is stopped only after both writers have finished their 200 sets each, so reads
    // overlap the whole run of writes.
    for (auto &t : writers) t.join();
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    if (!redis()) {
        EXPECT_EQ(entries_of(store_ + "/obj"), std::vector<std::string>{"p"});  // no temp file
    }
}

// A process that forks while other threads use the store (the
// notification thread, a writer) gets a child that runs: the child's fork
// handler must not wait for a lock that a thread the child does not have
// was queued on.
TEST_P(PropdirTest, ForkWhileOtherThreadsUseTheStore) {
    constexpr int kForks = 200;
    constexpr auto kChildBound = std::chrono::seconds(5);
    std::atomic<bool> stop{false};
    ASSERT_EQ(set("obj", "p", "0"), 0);
    std::thread writer([&] {
        char buf[32];
        // The return codes are ignored here: this thread exists to keep the store busy in both
        // directions at the moment of each fork.
        for (int i = 0; !stop; ++i) {
            set("obj", "p", std::to_string(i));
            propdir_property_get_string(ctx_, "obj", "p", buf, sizeof buf);
        }
    });
    int hung = 0;
    // One hung child proves the fault and costs the full five seconds, so the loop ends at the
    // first.
    for (int i = 0; i < kForks && hung == 0; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // Fork handlers run inside fork() itself, before it returns in the child, so a child stuck
        // in one never gets to this line. _exit skips the exit handlers and static destructors
        // that belong to the parent's test run.
        if (child == 0) _exit(0);
        const auto deadline = std::chrono::steady_clock::now() + kChildBound;
        int status = 0;
        // With WNOHANG the call returns 0 while the child still runs, which lets the parent watch
        // the deadline instead of blocking with it.
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ++hung;
                kill(child, SIGKILL);
                // After the kill, a blocking wait collects the child so that no zombie is left.
                waitpid(child, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    stop = true;
    writer.join();
    EXPECT_EQ(hung, 0) << "a forked child hung in the store's fork handler";
}

TEST_P(PropdirTest, ValuesAtTheBufferBoundaries) {
    char buf[32];
    // With a buffer of 32 bytes, 31 fits both reads, 32 fits the raw read only, because text needs
    // 33 bytes with its NUL, and 33 fits neither.
    for (const size_t len : {31u, 32u, 33u}) {
        SCOPED_TRACE(len);
        const std::string value(len, 'v');
        ASSERT_EQ(set("b", "p", value), 0);
        // Text reads need room for the NUL; raw reads do not.
        const int text_rc = propdir_property_get_string(ctx_, "b", "p", buf, sizeof buf);
        EXPECT_EQ(text_rc, len < sizeof buf ? 0 : ENOSPC);
        if (text_rc == 0) {
            EXPECT_EQ(std::string(buf), value);
        }
        // The capacity is set afresh for each length, since a successful read replaces it with the
        // size of the value.
        size_t got = sizeof buf;
        const int raw_rc = propdir_property_get(ctx_, "b", "p", buf, &got);
        EXPECT_EQ(raw_rc, len <= sizeof buf ? 0 : ENOSPC);
        if (raw_rc == 0) {
            EXPECT_EQ(std::string(buf, got), value);
        }
    }
    // A final newline may take the NUL's place.
    ASSERT_EQ(set("b", "p", std::string(31, 'v') + "\n"), 0);
    EXPECT_EQ(propdir_property_get_string(ctx_, "b", "p", buf, sizeof buf), 0);
    EXPECT_EQ(strlen(buf), 31u);
}

TEST_P(PropdirTest, BinaryBytesRoundTrip) {
    // The explicit length of 9 is needed because the literal begins and ends with a NUL. The other
    // bytes are ones a text protocol or line reader could mistake for syntax, such as the newline,
    // carriage return, colon and asterisk.
    const std::string value("\0\xff\n\r\x01 :*\0", 9);
    ASSERT_EQ(set("bin", "p", value), 0);
    char buf[16];
    size_t len = sizeof buf;
    ASSERT_EQ(propdir_property_get(ctx_, "bin", "p", buf, &len), 0);
    EXPECT_EQ(std::string(buf, len), value);
    // No text or number holds a NUL: a value cut short there is refused.
    for (const std::string &cut : {std::string("rp/1/0\0junk", 11), std::string("7\0", 2)}) {
        ASSERT_EQ(set("bin", "cut", cut), 0);
        // Stopping at the NUL would turn these values into the plausible "rp/1/0" and 7. The whole
        // value is refused instead, and the text buffer is left empty.
        EXPECT_EQ(propdir_property_get_string(ctx_, "bin", "cut", buf, sizeof buf), EINVAL);
        EXPECT_STREQ(buf, "");
        uint32_t number = 0;
        EXPECT_EQ(propdir_property_get_uint32(ctx_, "bin", "cut", &number), EINVAL);
    }
}

TEST_P(PropdirTest, SetExistingNeverCreatesTheObject) {
    const size_t len = 1;
    // The presence check after each refusal matters as much as the code: neither the object nor,
    // for the nested name, its parent may be left behind.
    EXPECT_EQ(propdir_property_set_existing(ctx_, "gone", "p", "x", &len), ENOENT);
    EXPECT_EQ(propdir_object_present(ctx_, "gone"), ENOENT);
    EXPECT_EQ(propdir_property_set_existing(ctx_, "gone/deeper", "p", "x", &len), ENOENT);
    EXPECT_EQ(propdir_object_present(ctx_, "gone"), ENOENT);
    ASSERT_EQ(set("here", "old", "1"), 0);
    // The object is what has to exist, not the property: "p" is new here and the write still
    // succeeds. The store itself, ".", counts as an existing object.
    EXPECT_EQ(propdir_property_set_existing(ctx_, "here", "p", "x", &len), 0);
    EXPECT_EQ(propdir_property_set_existing(ctx_, ".", "top", "x", &len), 0);
    char buf[4];
    EXPECT_EQ(propdir_property_get_string(ctx_, "here", "p", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "x");
    EXPECT_EQ(propdir_property_set_existing(ctx_, "here", "..", "x", &len), EINVAL);
}

// A store gone behind an open context. The directory backend refuses the
// write (ENOENT) and the store stays removed until it is loaded again. On
// Redis a server restarted without persistence, or flushed, loses every
// store at once: a write makes the store's key again, so that long-lived
// writers go on writing.
TEST_P(PropdirTest, WritesAfterTheStoreIsGone) {
    ASSERT_EQ(set("a", "p", "1"), 0);
    if (redis()) {
        server_->cli("FLUSHDB");
    } else {
        std::filesystem::remove_all(store_);
    }
    // One value serves for the write and for both presence checks: on Redis every write brings the
    // object and the store back, and on directories each of them stays missing.
    const int written = redis() ? 0 : ENOENT;
    const size_t len = 1;
    struct Case {
        const char *object;
        bool existing;
    };
    // The order matters on Redis: the flush removed "a" too, so the last row, which requires an
    // existing object, works only because the first row has created it again.
    const Case cases[] = {{"a", false}, {"b/c", false}, {".", false}, {".", true}, {"a", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.object) + (c.existing ? " existing" : ""));
        const int rc = c.existing ? propdir_property_set_existing(ctx_, c.object, "q", "x", &len)
                                  : propdir_property_set(ctx_, c.object, "q", "x", &len);
        EXPECT_EQ(rc, written);
        EXPECT_EQ(propdir_object_present(ctx_, c.object), written);
        EXPECT_EQ(propdir_object_present(ctx_, "."), written);
    }
    if (redis()) return;
    // What follows concerns a removed directory only. The source loaded below is empty, so the
    // load brings back just the store.
    orvex_propdir_ctx_t again = 0;
    EXPECT_EQ(propdir_initialize(store_.c_str(), &again), ENOENT);
    ASSERT_EQ(propdir_sim_load(dir_.mkdir("source").c_str(), store_.c_str()), 0);
    // The context opened in SetUp, before the removal, writes again without being reopened, so a
    // long-lived holder needs no new handle after a reload.
    EXPECT_EQ(set("a", "p", "2"), 0);
    EXPECT_EQ(stored("a", "p"), "\"2\"");
}

TEST_P(PropdirTest, DeleteKeepsTheObject) {
    ASSERT_EQ(set("obj", "p", "1"), 0);
    EXPECT_EQ(propdir_property_delete(ctx_, "obj", "p"), 0);
    EXPECT_EQ(propdir_property_present(ctx_, "obj", "p"), ENOENT);
    // Redis drops a hash when its last field is deleted, and "p" was the only property set, so
    // this check holds there only if the object's existence does not depend on its properties.
    EXPECT_EQ(propdir_object_present(ctx_, "obj"), 0);
    EXPECT_EQ(propdir_property_delete(ctx_, "obj", "p"), ENOENT);
    // A missing object gives the same ENOENT as a missing property.
    EXPECT_EQ(propdir_property_delete(ctx_, "none", "p"), ENOENT);
    EXPECT_EQ(propdir_property_delete(ctx_, "obj", "../x"), EINVAL);
}

TEST_P(PropdirTest, NestedObjectsAndDotComponents) {
    // Components of "." are dropped from the name, so this writes to the object "a/b", as the
    // presence checks and the stored bytes confirm.
    ASSERT_EQ(set("./a/./b", "p", "1"), 0);
    EXPECT_EQ(propdir_object_present(ctx_, "a"), 0);
    EXPECT_EQ(propdir_object_present(ctx_, "a/b"), 0);
    EXPECT_EQ(propdir_property_present(ctx_, "a/b", "p"), 0);
    // "./." reduces to the store itself, which is a valid object without the property "p"; hence
    // ENOENT and not EINVAL.
    EXPECT_EQ(propdir_property_present(ctx_, "./.", "p"), ENOENT);
    EXPECT_EQ(stored("a/b", "p"), "\"1\"");
}

INSTANTIATE_TEST_SUITE_P(Backends, PropdirTest, ::testing::Values(Backend::kFiles, Backend::kRedis),
                         backend_name);

// A FIFO, socket or directory at a property's place reads as missing, at
// once: nothing in the store can hang a reader.
TEST(PropdirFiles, SpecialFilesReadAsMissingWithoutBlocking) {
    TempDir dir;
    const std::string store = dir.mkdir("store");
    dir.mkdir("store/m/dir");
    // An ordinary open of a FIFO for reading waits until a writer opens it, and none ever does
    // here.
    ASSERT_EQ(mkfifo((store + "/m/fifo").c_str(), 0644), 0);
    orvex_propdir_ctx_t ctx = 0;
    ASSERT_EQ(propdir_initialize(store.c_str(), &ctx), 0);
    // The reads run on another thread so that the wait below can be bounded. All five results are
    // gathered in one vector, three kinds of read and the presence check on the FIFO plus a text
    // read on the directory.
    auto reads = std::async(std::launch::async, [ctx] {
        char buf[8];
        size_t len = sizeof buf;
        uint32_t n = 0;
        return std::vector<int>{propdir_property_get_string(ctx, "m", "fifo", buf, sizeof buf),
                                propdir_property_get(ctx, "m", "fifo", buf, &len),
                                propdir_property_get_uint32(ctx, "m", "fifo", &n),
                                propdir_property_get_string(ctx, "m", "dir", buf, sizeof buf),
                                propdir_property_present(ctx, "m", "fifo")};
    });
    ASSERT_EQ(reads.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "a read of a FIFO blocked";
    EXPECT_EQ(reads.get(), std::vector<int>(5, ENOENT));
    EXPECT_EQ(propdir_terminate(ctx), 0);
}

// A writer killed between creating its temporary file and renaming it
// leaves the file behind; a later process with the same pid takes the next
// name instead of failing its set. (A process's first names are taken
// here: each test runs in a process of its own.)
TEST(PropdirFiles, StaleTemporaryFilesOfTheSamePidAreSkipped) {
    TempDir dir;
    const std::string store = dir.mkdir("store");
    dir.mkdir("store/m");
    std::vector<std::string> stale;
    // The names follow the form .tmp.<pid>.<serial> with serials 0 to 31, so a writer that starts
    // counting at 0 meets 32 occupied names and has to go on to the next serial.
    for (int serial = 0; serial < 32; ++serial)
        stale.push_back(dir.write(
            "store/m/.tmp." + std::to_string(getpid()) + "." + std::to_string(serial), "old"));
    orvex_propdir_ctx_t ctx = 0;
    ASSERT_EQ(propdir_initialize(store.c_str(), &ctx), 0);
    const char value[] = "new";
    // One is taken off for the literal's NUL, which leaves the three bytes of "new".
    size_t len = sizeof value - 1;
    EXPECT_EQ(propdir_property_set(ctx, "m", "p", value, &len), 0);
    char buf[8];
    EXPECT_EQ(propdir_property_get_string(ctx, "m", "p", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "new");
    // The old files must keep their contents: the set may pass over a name that is taken, but not
    // reuse or overwrite the file.
    for (const std::string &path : stale) EXPECT_EQ(read_file(path), "old") << path;
    EXPECT_EQ(propdir_terminate(ctx), 0);
}

TEST(PropdirLocation, ParsesLocationObjects) {
    struct Case {
        const char *object;
        uint32_t fru;
        int16_t slot, bay, chassis;
    };
    // The columns after the object are unit type, slot, bay and chassis. An optional leading
    // number is the chassis, and without it the field becomes -1. Numbers are decimal even with
    // leading zeros, so "007/cc/01/2" gives chassis 7, slot 1, bay 2; 32767 is the largest slot an
    // int16_t holds.
    const Case good[] = {
        {"rp/1/0", ORVEX_FRU_RP, 1, 0, -1},          {"fp/0/0", ORVEX_FRU_FP, 0, 0, -1},
        {"cc/5/3", ORVEX_FRU_CC, 5, 3, -1},          {"fc/2/0", ORVEX_FRU_FC, 2, 0, -1},
        {"bp/0/1", ORVEX_FRU_BP, 0, 1, -1},          {"2/fp/0/0", ORVEX_FRU_FP, 0, 0, 2},
        {"0/rp/32767/7", ORVEX_FRU_RP, 32767, 7, 0}, {"007/cc/01/2", ORVEX_FRU_CC, 1, 2, 7},
    };
    for (const Case &c : good) {
        SCOPED_TRACE(c.object);
        // The 9s must be replaced by parsed values, while 42 must survive, because an object's
        // name says nothing about the node. The context argument is a plain 1 with no store opened
        // by this test: the result comes from the text.
        orvex_loc_t loc = {9, 9, 9, 9, 42};
        ASSERT_EQ(propdir_location_from_object(1, c.object, &loc), 0);
        EXPECT_EQ(loc.fru, c.fru);
        EXPECT_EQ(loc.slotnum, c.slot);
        EXPECT_EQ(loc.baynum, c.bay);
        EXPECT_EQ(loc.chassisnum, c.chassis);
        EXPECT_EQ(loc.nodenum, 42);
    }
    // These cover missing and surplus parts, unknown or upper-case types, signs, hex, spaces, a
    // final newline and 32768, one above the slot's range. Unlike number properties, a location
    // accepts no "+" and no newline.
    const char *bad[] = {"",          "rp",       "rp/1",       "rp/1/0/",    "/rp/1/0",
                         "xx/1/0",    "RP/1/0",   "rp/-1/0",    "rp/+1/0",    "rp/1/0x1",
                         "rp//0",     "rp/1/ 0",  "rp/32768/0", "1/2/rp/1/0", "a/rp/1/0",
                         "-1/rp/1/0", "rp/1/0\n", "rpx/1/0",    "r/1/0"};
    for (const char *object : bad) {
        SCOPED_TRACE(object);
        orvex_loc_t loc = {9, 9, 9, 9, 42};
        EXPECT_EQ(propdir_location_from_object(1, object, &loc), EINVAL);
        // A failed parse may not leave a half-filled location, even when the type and slot were
        // readable before the fault, as in "rp/1/0x1".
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
