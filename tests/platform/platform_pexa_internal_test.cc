// Attribute store: file syntax, value types, absent keys, the in-process
// controls and lock-free reads racing with updates.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "hang_guard.h"
#include "orvex_platform.h"
#include "test_support.h"

using orvex_test::end_child_if_it_hangs;
using orvex_test::HangGuard;
using orvex_test::ScopedEnv;
using orvex_test::TempDir;

namespace {

constexpr const char *kStore =
    "# comment line\n"
    "\n"
    "   # indented comment\n"
    "DEC 42\n"
    "HEX 0x1F\n"
    "BIG 0x1234\n"
    "WIDE 0x100000005\n"
    "ON true\n"
    "OFF false\n"
    "TEXT  two words here \t\n"
    "CRLF 7\r\n"
    "  INDENTED 9\n"
    "DUP 1\n"
    "DUP 2\n"
    "EMPTY\n"
    "NEG -5\n"
    "LOW 3\n"
    "HIGH 8\n"
    "LAST 11";  // no final newline

class PexaTest : public ::testing::Test {
protected:
    TempDir dir_;
    std::string file_ = dir_.write("pexa.conf", kStore);
    ScopedEnv env_{"ORVEX_PEXA_FILE", file_.c_str()};
};

std::string string_of(const char *key, uint8_t *failed) {
    char *text = pexa_get_string_local_chassis(key, 0, 0, failed);
    std::string copy = text ? text : "<null>";
    __tavlok_free(text);
    return copy;
}

TEST_F(PexaTest, ReadsEveryValueType) {
    struct Case {
        const char *key;
        uint8_t u8;
        uint32_t u32;
        int boolean;
    };
    const Case cases[] = {
        {"DEC", 42, 42, 1},    {"HEX", 0x1f, 0x1f, 1}, {"BIG", 0, 0x1234, 1}, {"WIDE", 0, 0, 1},
        {"ON", 1, 1, 1},       {"OFF", 0, 0, 0},       {"TEXT", 0, 0, 0},     {"CRLF", 7, 7, 1},
        {"INDENTED", 9, 9, 1}, {"DUP", 2, 2, 1},       {"EMPTY", 0, 0, 0},    {"NEG", 0, 0, 0},
        {"LAST", 11, 11, 1},   {"ABSENT", 0, 0, 0},    {"comment", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(pexa_get_uint8(nullptr, c.key, 0), c.u8);
        EXPECT_EQ(pexa_get_uint8_local_chassis(c.key, 0), c.u8);
        EXPECT_EQ(pexa_get_uint32(nullptr, c.key, 0), c.u32);
        EXPECT_EQ(pexa_get_boolean(nullptr, c.key, 0), c.boolean);
        EXPECT_EQ(pexa_get_boolean_local_chassis(c.key, 0), c.boolean);
    }
}

TEST_F(PexaTest, StringsAreAllocatedCopiesOfTheWrittenText) {
    uint8_t failed = 9;
    EXPECT_EQ(string_of("TEXT", &failed), "two words here");
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(string_of("HEX", &failed), "0x1F");
    EXPECT_EQ(string_of("EMPTY", &failed), "");
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(string_of("ABSENT", &failed), "<null>");
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(string_of(nullptr, &failed), "<null>");
    EXPECT_EQ(failed, 1);

    char *text = pexa_get_string_local_chassis("TEXT", 0, 0, &failed);
    EXPECT_EQ(tavlok_sim_live("BYTE"), 1u);
    __tavlok_free(text);
    EXPECT_EQ(tavlok_sim_live("BYTE"), 0u);

    tavlok_sim_fail_after(0);
    failed = 0;
    EXPECT_EQ(pexa_get_string_local_chassis("TEXT", 0, 0, &failed), nullptr);
    EXPECT_EQ(failed, 1);
}

TEST_F(PexaTest, RangeCheckIncludesBothBounds) {
    for (unsigned v = 0; v <= 10; ++v)
        EXPECT_EQ(pexa_range_check_uint8(nullptr, "LOW", "HIGH", static_cast<uint8_t>(v)) != 0,
                  v >= 3 && v <= 8)
            << v;
    // An absent bound reads as 0, like every absent key.
    EXPECT_NE(pexa_range_check_uint8(nullptr, "ABSENT", "HIGH", 0), 0);
    EXPECT_EQ(pexa_range_check_uint8(nullptr, "ABSENT", "HIGH", 9), 0);
    EXPECT_EQ(pexa_range_check_uint8(nullptr, "LOW", "ABSENT", 5), 0);
    EXPECT_NE(pexa_range_check_uint8(nullptr, "ABSENT", nullptr, 0), 0);
    EXPECT_EQ(pexa_range_check_uint8(nullptr, "ABSENT", nullptr, 1), 0);
}

// A number beyond the width it is read at reads as 0, as an absent key
// does: its low bits would pass for a plausible count (300 read as 44).
// A range's bounds are compared whole with the value: a bound of 256
// admits every 8-bit value, it does not wrap to 0.
TEST_F(PexaTest, NumbersBeyondTheReadWidthReadAsAbsent) {
    struct Read {
        const char *text;
        uint8_t u8;
        uint32_t u32;
    };
    const Read reads[] = {
        {"255", 255, 255},
        {"256", 0, 256},
        {"300", 0, 300},
        {"0xFFFFFFFF", 0, 0xFFFFFFFF},
        {"0x100000000", 0, 0},
        {"0x100000001", 0, 0},
        {"0xFFFFFFFFFFFFFFFF", 0, 0},
    };
    for (const Read &r : reads) {
        SCOPED_TRACE(r.text);
        ASSERT_EQ(pexa_sim_set("N", r.text), 0);
        EXPECT_EQ(pexa_get_uint8(nullptr, "N", 0), r.u8);
        EXPECT_EQ(pexa_get_uint8_local_chassis("N", 0), r.u8);
        EXPECT_EQ(pexa_get_uint32(nullptr, "N", 0), r.u32);
        EXPECT_EQ(pexa_get_boolean(nullptr, "N", 0), 1);
    }
    struct Range {
        const char *low;
        const char *high;
        uint8_t value;
        bool in;
    };
    const Range ranges[] = {
        {"1", "256", 5, true},         {"1", "256", 255, true},
        {"1", "0x100000001", 5, true}, {"0", "0xFFFFFFFF", 0, true},
        {"256", "300", 44, false},     {"0x100000000", "0x100000010", 0, false},
        {"6", "256", 5, false},
    };
    for (const Range &r : ranges) {
        SCOPED_TRACE(std::string(r.low) + ".." + r.high + " " + std::to_string(r.value));
        ASSERT_EQ(pexa_sim_set("LO", r.low), 0);
        ASSERT_EQ(pexa_sim_set("HI", r.high), 0);
        EXPECT_EQ(pexa_range_check_uint8(nullptr, "LO", "HI", r.value) != 0, r.in);
    }
}

TEST_F(PexaTest, SetOverridesAndRemovesUntilReload) {
    EXPECT_EQ(pexa_sim_set("DEC", " 0x10 "), 0);
    EXPECT_EQ(pexa_sim_set("NEWKEY", "true"), 0);
    EXPECT_EQ(pexa_sim_set("ON", nullptr), 0);
    EXPECT_EQ(pexa_get_uint32(nullptr, "DEC", 0), 0x10u);
    EXPECT_EQ(pexa_get_boolean(nullptr, "NEWKEY", 0), 1);
    EXPECT_EQ(pexa_get_boolean(nullptr, "ON", 0), 0);
    EXPECT_EQ(pexa_get_uint32(nullptr, "HEX", 0), 0x1fu);  // others kept

    EXPECT_EQ(pexa_sim_set(nullptr, "1"), EINVAL);
    EXPECT_EQ(pexa_sim_set("", "1"), EINVAL);
    EXPECT_EQ(pexa_sim_set("TWO WORDS", "1"), EINVAL);

    // The file changed: a reload reads it afresh and drops the overrides.
    dir_.write("pexa.conf", "DEC 5\nLATE 6\n");
    EXPECT_EQ(pexa_get_uint32(nullptr, "LATE", 0), 0u);
    EXPECT_EQ(pexa_sim_reload(), 0);
    EXPECT_EQ(pexa_get_uint32(nullptr, "DEC", 0), 5u);
    EXPECT_EQ(pexa_get_uint32(nullptr, "LATE", 0), 6u);
    EXPECT_EQ(pexa_get_boolean(nullptr, "NEWKEY", 0), 0);
}

TEST_F(PexaTest, CountsEveryRead) {
    const uint64_t before = pexa_sim_read_count();
    pexa_get_uint8(nullptr, "DEC", 0);
    pexa_get_boolean_local_chassis("ABSENT", 0);
    pexa_range_check_uint8(nullptr, "LOW", "HIGH", 4);  // two keys
    EXPECT_EQ(pexa_sim_read_count() - before, 4u);
}

TEST(PexaFile, MissingFileIsAnEmptyStore) {
    TempDir dir;
    ScopedEnv env("ORVEX_PEXA_FILE", (dir.path() + "/nothing.conf").c_str());
    EXPECT_EQ(pexa_get_uint32(nullptr, "DEC", 0), 0u);
    EXPECT_EQ(pexa_sim_set("DEC", "3"), 0);
    EXPECT_EQ(pexa_get_uint32(nullptr, "DEC", 0), 3u);
    EXPECT_EQ(pexa_sim_reload(), 0);
    EXPECT_EQ(pexa_get_uint32(nullptr, "DEC", 0), 0u);
}

// Many keys, each written twice: the table grows past its first size many
// times and the last line of every key still wins.
TEST(PexaFile, LargeFileKeepsTheLastValueOfEveryKey) {
    constexpr int kKeys = 20000;
    std::string text;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < kKeys; ++i)
            text += "KEY_" + std::to_string(i) + " " + std::to_string(pass * kKeys + i) + "\n";
    TempDir dir;
    ScopedEnv env("ORVEX_PEXA_FILE", dir.write("pexa.conf", text).c_str());
    for (int i = 0; i < kKeys; ++i) {
        const std::string key = "KEY_" + std::to_string(i);
        ASSERT_EQ(pexa_get_uint32(nullptr, key.c_str(), 0), static_cast<uint32_t>(kKeys + i))
            << key;
    }
    EXPECT_EQ(pexa_get_uint32(nullptr, "KEY_", 0), 0u);
}

// Another process's file may hold NUL bytes: a line holding one is
// skipped alone, with a warning naming file and line, and every other
// line is kept, the first reload's table as the process's first.
TEST(PexaFile, LineWithNulIsSkippedAlone) {
    using namespace std::string_literals;
    const std::string text =
        "PEXAKEY_X 1\0junk\n"  // line 1
        "BEFORE 1\n"
        "TEXT cut\0here\n"  // line 3
        "\0\n"              // line 4
        "AFTER 2\n"
        "TAIL 3\0"s;  // line 6, no final newline
    TempDir dir;
    const std::string path = dir.write("pexa.conf", text);
    ScopedEnv env("ORVEX_PEXA_FILE", path.c_str());
    for (const char *when : {"first load", "reload"}) {
        SCOPED_TRACE(when);
        orvex_test::Capture capture;
        if (strcmp(when, "reload") == 0) {
            ASSERT_EQ(pexa_sim_reload(), 0);
        }
        EXPECT_EQ(pexa_get_uint32(nullptr, "BEFORE", 0), 1u);
        EXPECT_EQ(pexa_get_uint32(nullptr, "AFTER", 0), 2u);
        for (const char *skipped : {"PEXAKEY_X", "TAIL"})
            EXPECT_EQ(pexa_get_uint32(nullptr, skipped, 0), 0u) << skipped;
        uint8_t failed = 0;
        EXPECT_EQ(string_of("TEXT", &failed), "<null>");
        EXPECT_EQ(failed, 1);
        for (int line : {1, 3, 4, 6})
            EXPECT_EQ(capture.count_trace(TRACE_LEVEL_WARNING,
                                          "Attribute file " + path + ":" + std::to_string(line) +
                                              " holds a NUL byte: line skipped"),
                      1)
                << line;
        EXPECT_EQ(capture.traces().size(), 4u);
    }
}

TEST(PexaFile, DefaultFileLiesUnderTheSysroot) {
    TempDir root;
    root.write("etc/orvex/pexa.conf", "ROOTED 77\n");
    ScopedEnv file("ORVEX_PEXA_FILE", nullptr);
    ScopedEnv sysroot("ORVEX_SYSROOT", root.path().c_str());
    EXPECT_EQ(pexa_get_uint8(nullptr, "ROOTED", 0), 77);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVEX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVEX_SANITIZED 1
#endif
#endif

// Caps the address space `headroom` bytes above what the process maps
// now, so that a large allocation fails as it does under a memory limit.
// Sanitizers reserve vast address space up front: there it does nothing.
constexpr size_t kChildHeadroom = 256u << 20;
constexpr size_t kTightHeadroom = 2u << 20;

void limit_address_space(size_t headroom) {
#ifndef ORVEX_SANITIZED
    FILE *statm = fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (!statm || fscanf(statm, "%lu", &pages) != 1) abort();
    fclose(statm);
    const rlim_t mapped = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    const rlimit limit{mapped + headroom, mapped + headroom};
    if (setrlimit(RLIMIT_AS, &limit) != 0) abort();
#else
    (void)headroom;
#endif
}

// An attribute file that exists but cannot be read: a FIFO (with or
// without a writer), a device, a directory, a file past the size bound.
// Each used to hang the first read, read without end or come up as an
// empty store; each is now refused at once.
class PexaUnreadableFile : public ::testing::Test {
protected:
    struct Case {
        std::string path;
        const char *cause;
    };

    PexaUnreadableFile() {
        EXPECT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
        EXPECT_EQ(mkfifo(fed_fifo_.c_str(), 0600), 0);
        fed_reader_ = open(fed_fifo_.c_str(), O_RDONLY | O_NONBLOCK);
        fed_writer_ = open(fed_fifo_.c_str(), O_WRONLY);
        EXPECT_EQ(write(fed_writer_, "DEC 1\n", 6), 6);
        EXPECT_EQ(truncate(oversized_.c_str(), (16 << 20) + 1), 0);
    }
    ~PexaUnreadableFile() override {
        close(fed_writer_);
        close(fed_reader_);
    }

    std::vector<Case> cases() const {
        return {{fifo_, "not a regular file"},
                {fed_fifo_, "not a regular file"},
                {"/dev/zero", "not a regular file"},
                {dir_.mkdir("pexa.d"), "not a regular file"},
                {oversized_, "larger than the size bound"}};
    }

    HangGuard guard_;
    TempDir dir_;
    std::string fifo_ = dir_.path() + "/pexa.fifo";
    std::string fed_fifo_ = dir_.path() + "/fed.fifo";
    std::string oversized_ = dir_.write("oversized.conf", "DEC 1\n");
    int fed_reader_ = -1;
    int fed_writer_ = -1;
};

using PexaUnreadableFileDeathTest = PexaUnreadableFile;

TEST_F(PexaUnreadableFileDeathTest, FirstReadStopsNamingFileAndCause) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.path);
        ScopedEnv env("ORVEX_PEXA_FILE", c.path.c_str());
        EXPECT_DEATH(
            {
                end_child_if_it_hangs();
                limit_address_space(kChildHeadroom);  // a read without end fails soon
                pexa_get_uint8(nullptr, "DEC", 0);
            },
            "pexa\\[0\\] Cannot load attribute file " + c.path + ": " + c.cause);
    }
}

// A reload keeps the table it has and answers why the file was refused.
TEST_F(PexaUnreadableFile, ReloadKeepsTheCurrentTable) {
    const std::string good = dir_.write("good.conf", "DEC 42\n");
    ScopedEnv env("ORVEX_PEXA_FILE", good.c_str());
    ASSERT_EQ(pexa_get_uint32(nullptr, "DEC", 0), 42u);
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.path);
        setenv("ORVEX_PEXA_FILE", c.path.c_str(), 1);
        EXPECT_EQ(pexa_sim_reload(), c.path == oversized_ ? EFBIG : EINVAL);
        EXPECT_EQ(pexa_get_uint32(nullptr, "DEC", 0), 42u);
    }
}

#ifndef ORVEX_SANITIZED
constexpr size_t kLargeFileBytes = 8u << 20;

// Whether a capped child fails an allocation of the large file's size;
// an emulator (qemu-user) takes the cap but does not enforce it.
bool address_space_limit_works() {
    const pid_t child = fork();
    if (child == 0) {
        limit_address_space(kTightHeadroom);
        void *volatile block = malloc(kLargeFileBytes);  // volatile: the call stays
        _exit(block ? 1 : 0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}
#endif

// Out of memory while loading is a failed load, not an empty store.
TEST(PexaFileDeathTest, AllocationFailureStops) {
#ifdef ORVEX_SANITIZED
    GTEST_SKIP() << "sanitizers reserve address space that the memory limit would take";
#else
    if (!address_space_limit_works())
        GTEST_SKIP() << "address-space limits are not enforced here (an emulator?)";
    TempDir dir;
    const std::string path = dir.write("pexa.conf", "DEC 1\n" + std::string(kLargeFileBytes, '#'));
    ScopedEnv env("ORVEX_PEXA_FILE", path.c_str());
    EXPECT_DEATH(
        {
            limit_address_space(kTightHeadroom);
            pexa_get_uint8(nullptr, "DEC", 0);
        },
        "Cannot load attribute file " + path + ": out of memory");
#endif
}

TEST_F(PexaTest, ReadersRaceWithUpdates) {
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                const uint32_t v = pexa_get_uint32(nullptr, "DEC", 0);
                if (v != 42 && v < 1000) bad.fetch_add(1);
                if (pexa_get_uint32(nullptr, "HEX", 0) != 0x1f) bad.fetch_add(1);
            }
        });
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(pexa_sim_set("DEC", std::to_string(1000 + i).c_str()), 0);
        if (i % 50 == 0) {
            ASSERT_EQ(pexa_sim_reload(), 0);
        }
    }
    stop = true;
    for (auto &t : readers) t.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
