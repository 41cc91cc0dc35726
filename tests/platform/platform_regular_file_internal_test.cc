// Bounded, non-blocking reads of regular files: what is refused, what is
// read whole, and that nothing blocks on a FIFO or reads a device.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "hang_guard.h"
#include "regular_file.h"
#include "test_support.h"

using orvex::read_regular_file;
using orvex_test::HangGuard;
using orvex_test::TempDir;

namespace {

// Kept small so that the cases around the bound (63, 64, 65 and 256 bytes) need only tiny files.
constexpr size_t kBound = 64;

struct ReadResult {
    int err;
    std::string text;
};

// Every read in these tests goes through here, so the rules for the output hold in each case:
// success leaves a NUL just past the content, failure leaves the pointer null.
ReadResult read_bounded(const std::string &path, size_t bound = kBound) {
    char *data = nullptr;
    size_t size = 0;
    const int err = read_regular_file(path.c_str(), bound, &data, &size);
    // Built from pointer and size, so NUL bytes inside a file would not cut the text; the copy is
    // made before the buffer is freed.
    ReadResult result{err, data ? std::string(data, size) : std::string()};
    if (err == 0) {
        EXPECT_EQ(data[size], '\0');
    } else {
        EXPECT_EQ(data, nullptr);
    }
    // The buffer belongs to the caller; after a failed read this is free(nullptr), which does
    // nothing.
    free(data);
    return result;
}

TEST(RegularFile, ReadsUpToTheBoundAndRefusesBeyond) {
    TempDir dir;
    struct Case {
        size_t length;
        int err;
    };
    // The bound is inclusive: 64 bytes are read whole, 65 give EFBIG. An empty file is a success
    // with no content.
    const Case cases[] = {
        {0, 0}, {1, 0}, {kBound - 1, 0}, {kBound, 0}, {kBound + 1, EFBIG}, {4 * kBound, EFBIG}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        const std::string content(c.length, 'x');
        const ReadResult got = read_bounded(dir.write("f", content));
        EXPECT_EQ(got.err, c.err);
        if (c.err == 0) {
            EXPECT_EQ(got.text, content);
        }
    }
}

// A large sparse file is refused from its size alone: no allocation of it.
TEST(RegularFile, HugeFileIsRefusedBeforeReading) {
    TempDir dir;
    const std::string path = dir.write("huge", "");
    // Extends the file to 1 TiB without writing data. The constant is a long long because shifting
    // an int by 40 would be undefined.
    ASSERT_EQ(truncate(path.c_str(), 1ll << 40), 0);
    EXPECT_EQ(read_bounded(path, 1u << 20).err, EFBIG);
}

// Files whose size fstat cannot tell (procfs shows 0) are read whole.
TEST(RegularFile, ReadsFilesLongerThanTheirStatedSize) {
    const ReadResult got = read_bounded("/proc/self/status", 1u << 20);
    ASSERT_EQ(got.err, 0);
    EXPECT_NE(got.text.find("Pid:"), std::string::npos);
    // With a stated size of 0, only the bytes actually read can show that the bound of 16 is
    // passed.
    EXPECT_EQ(read_bounded("/proc/self/status", 16).err, EFBIG);
}

TEST(RegularFile, RefusesWhatIsNoRegularFileWithoutBlocking) {
    HangGuard guard;
    TempDir dir;
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO that has a writer (and so data) is refused too, unread.
    const std::string fed = dir.path() + "/fed";
    ASSERT_EQ(mkfifo(fed.c_str(), 0600), 0);
    // The order matters: a non-blocking open for reading returns at once without a writer, and the
    // blocking open for writing then finds a reader. Opened the other way round, the writer would
    // wait for ever.
    const int reader = open(fed.c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = open(fed.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "A 1\n", 4), 4);
    struct Case {
        std::string path;
        int err;
    };
    const Case cases[] = {{fifo, EINVAL},        {fed, EINVAL},
                          {"/dev/zero", EINVAL}, {"/dev/null", EINVAL},
                          {dir.path(), EINVAL},  {dir.path() + "/missing", ENOENT}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(read_bounded(c.path).err, c.err);
    }
    // Both ends stay open until the loop is done, so that the FIFO still has its writer and its 4
    // bytes when it is refused.
    close(writer);
    close(reader);
}

TEST(RegularFile, NamesTheCauses) {
    char buf[64];
    // The returned pointer is compared, not buf, so the text need not have been placed in the
    // buffer.
    EXPECT_STREQ(orvex::regular_file_error_text(EINVAL, buf, sizeof buf), "not a regular file");
    EXPECT_STREQ(orvex::regular_file_error_text(EFBIG, buf, sizeof buf),
                 "larger than the size bound");
    EXPECT_STREQ(orvex::regular_file_error_text(ENOENT, buf, sizeof buf),
                 "No such file or directory");
}

}  // namespace
