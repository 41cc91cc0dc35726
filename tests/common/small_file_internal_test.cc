// Reads of files that other processes write: a FIFO, a directory or a
// device at the path is refused at once, never waited on; sizes are bounded.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "common/small_file.h"
#include "test_support.h"

namespace {

using orvex_test::TempDir;

TEST(SmallFile, ReadsARegularFileWhole) {
    TempDir dir;
    const std::string path = dir.write("board_type", "RP\n");
    char buf[16];
    size_t len = 99;
    ASSERT_EQ(orvex::read_small_file(path.c_str(), buf, sizeof buf, &len), 0);
    EXPECT_STREQ(buf, "RP\n");
    EXPECT_EQ(len, 3u);
}

TEST(SmallFile, BoundIsExactAndLongerFilesAreRefused) {
    TempDir dir;
    const std::string fits = dir.write("fits", "abc");  // 3 bytes + terminator = cap 4
    const std::string longer = dir.write("longer", "abcd");
    char buf[4];
    EXPECT_EQ(orvex::read_small_file(fits.c_str(), buf, sizeof buf, nullptr), 0);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(orvex::read_small_file(longer.c_str(), buf, sizeof buf, nullptr), EFBIG);
    EXPECT_STREQ(buf, "abc");  // terminated within the buffer all the same
}

TEST(SmallFile, RefusesWhatIsNotARegularFileWithoutBlocking) {
    TempDir dir;
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string sub = dir.mkdir("sub");
    alarm(10);  // a regression that blocks fails here instead of hanging the run
    for (const std::string &path : {fifo, sub, std::string("/dev/zero")}) {
        char buf[8] = "x";
        EXPECT_EQ(orvex::read_small_file(path.c_str(), buf, sizeof buf, nullptr), EINVAL) << path;
        EXPECT_STREQ(buf, "") << path;
    }
    alarm(0);
}

TEST(SmallFile, ReportsTheOpenErrorAndBadArguments) {
    char buf[8];
    EXPECT_EQ(orvex::read_small_file("/nonexistent/orvex/file", buf, sizeof buf, nullptr), ENOENT);
    EXPECT_EQ(orvex::read_small_file(nullptr, buf, sizeof buf, nullptr), EINVAL);
    EXPECT_EQ(orvex::read_small_file("/dev/null", nullptr, 8, nullptr), EINVAL);
    EXPECT_EQ(orvex::read_small_file("/dev/null", buf, 0, nullptr), EINVAL);
}

}  // namespace

// The size comes from the same check that accepted the file, so a caller
// sizes its buffer from the file it holds open.
TEST(SmallFile, OpenGivesTheSizeOfTheFileItAccepted) {
    TempDir dir;
    for (const std::string &content :
         {std::string(), std::string("abc\n"), std::string(70000, 'x')}) {
        const std::string path = dir.write("f", content);
        int fd = -1;
        size_t size = 12345;
        ASSERT_EQ(orvex::open_regular_file(path.c_str(), &fd, &size), 0);
        EXPECT_EQ(size, content.size());
        close(fd);
    }
    int fd = -1;
    size_t size = 7;
    EXPECT_EQ(orvex::open_regular_file(dir.path().c_str(), &fd, &size), EINVAL);
    EXPECT_EQ(size, 7u);  // untouched when the file is refused

    // A sparse file beyond 4 GiB: a 32-bit size_t gets SIZE_MAX, never the
    // low bits of the size (28 bytes here), which every bound would pass.
    const uint64_t huge = (uint64_t{1} << 32) + 28;
    const std::string path = dir.write("huge", "");
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(huge)), 0);
    ASSERT_EQ(orvex::open_regular_file(path.c_str(), &fd, &size), 0);
    EXPECT_EQ(size, huge > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(huge));
    close(fd);
}

// read_at_most stops at the bound and reads nothing past it (the services
// load takes the open's size and makes no further read); read_fully reads
// one byte more to tell an exact fit from a longer file.
TEST(SmallFile, ReadAtMostStopsAtTheBoundAndReadFullyLooksOneFurther) {
    TempDir dir;
    const std::string path = dir.write("f", "abcdef");
    struct Case {
        size_t cap;
        size_t len;
        int fully_rc;
        const char *rest_after_at_most;
    };
    const Case cases[] = {
        {0, 0, EFBIG, "abcdef"}, {3, 3, EFBIG, "def"}, {6, 6, 0, ""}, {10, 6, 0, ""}};
    for (const Case &c : cases) {
        char buf[16] = {};
        char rest[16] = {};
        size_t len = 99;
        int fd = -1;
        ASSERT_EQ(orvex::open_regular_file(path.c_str(), &fd), 0);
        EXPECT_EQ(orvex::read_at_most(fd, buf, c.cap, &len), 0) << c.cap;
        EXPECT_EQ(len, c.len) << c.cap;
        EXPECT_EQ(std::string(buf, len), std::string("abcdef").substr(0, c.len)) << c.cap;
        const ssize_t n = read(fd, rest, sizeof rest);
        EXPECT_EQ(std::string(rest, n > 0 ? static_cast<size_t>(n) : 0), c.rest_after_at_most)
            << c.cap;
        close(fd);

        ASSERT_EQ(orvex::open_regular_file(path.c_str(), &fd), 0);
        EXPECT_EQ(orvex::read_fully(fd, buf, c.cap, &len), c.fully_rc) << c.cap;
        EXPECT_EQ(len, c.len) << c.cap;
        close(fd);
    }
}
