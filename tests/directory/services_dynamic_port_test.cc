// The dynamic port file of test runs: recording a port, reading it back by
// name and by port, lines the library did not write, the replacement of the
// whole file and its lock, and several processes recording and reading at
// once.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "services_world.h"

// flock() as the library sees it (visible, so that it takes the place of
// the C library's): the real one, or a failure with the errno a test sets,
// so that the lock's refusal can be reached.
std::atomic<int> g_flock_errno{0};

extern "C" __attribute__((visibility("default"))) int flock(int fd, int operation) {
    if (const int err = g_flock_errno.load()) {
        errno = err;
        return -1;
    }
    using Flock = int (*)(int, int);
    static const Flock real = reinterpret_cast<Flock>(dlsym(RTLD_NEXT, "flock"));
    return real(fd, operation);
}

namespace {

using orvex_test::Capture;
using orvex_test::read_file;
using orvex_test::ServicesWorld;

constexpr int kDebug = TRACE_LEVEL_DEBUG;

int record(const std::string &name, uint16_t port) {
    orvex_svc_port_t rec{};
    memcpy(rec.portname, name.data(), std::min(name.size(), sizeof rec.portname));
    rec.port = port;
    return orvex_sid_set_port(&rec);
}

// A test run: dynamic launch at start-up, a dynamic port file holding
// `ports`.
class DynamicPortFile : public ::testing::Test {
protected:
    void start(const std::string &ports = "") {
        world_.use_fixture("placement.service.conf");
        path_ = world_.dynamic_launch("20000", "100", ports);
        ASSERT_NE(world_.handle(), nullptr);
    }
    uint16_t port_of(const char *name) {
        return orvex_parse_gen_port_dynamic_entry(path_.c_str(), name);
    }
    std::string name_of(int port) {
        return orvex_parse_gen_port_dynamic_entry2(path_.c_str(), port);
    }
    std::string contents() const { return read_file(path_); }

    ServicesWorld world_;
    std::string path_;
};

TEST_F(DynamicPortFile, RecordAppendsThenReplacesTheLine) {
    start();
    Capture capture;
    ASSERT_EQ(record("hub-fp__ripc", 40123), 0);
    EXPECT_EQ(contents(), "hub-fp__ripc 40123\n");
    EXPECT_EQ(capture.count_trace(kDebug,
                                  "orvex_sid_set_port[srvc-e]:portname=hub-fp__ripc,"
                                  "port=40123"),
              1);
    ASSERT_EQ(record("hub-fp__ripc", 80), 0);
    EXPECT_EQ(contents(), "hub-fp__ripc    80\n");
    ASSERT_EQ(record("other", 7), 0);
    EXPECT_EQ(contents(), "hub-fp__ripc    80\nother     7\n");
    EXPECT_EQ(port_of("hub-fp__ripc"), 80);
    EXPECT_EQ(name_of(7), "other");
}

TEST_F(DynamicPortFile, ReadByName) {
    struct Case {
        const char *file;
        uint16_t port;
    };
    const std::string long_comment = "#" + std::string(200, 'x') + "\nhub 6\n";
    const Case cases[] = {
        {"hubx 1\nhub     2\n", 2},         // only the line that begins with "hub "
        {"hub     0\nhub 41000\n", 41000},  // a line without a port does not count
        {"hub     0\n", 0},
        {"other 5\n", 0},
        {"hub 65536\n", 0},                        // beyond 16 bits: no port
        {"hub 70000\nhub 7\n", 7},                 // not its low 16 bits, 4464
        {"hub 99999999999999999999\nhub 3\n", 3},  // beyond a long
        {"hub -1\nhub 9\n", 9},                    // a sign is no port
        {"hub    12 trailing\n", 12},
        {"hub 5", 5},  // last line without its newline
        // A line longer than a line of the file can be is foreign as a
        // whole: its tail is never read as a line of its own.
        {long_comment.c_str(), 6},
    };
    start();
    for (const Case &c : cases) {
        world_.tmp().write("dynamic.ports", c.file);
        EXPECT_EQ(port_of("hub"), c.port) << c.file;
    }
    const std::string tail_looks_like_a_line = std::string(127, 'x') + "hub 7\n";
    world_.tmp().write("dynamic.ports", tail_looks_like_a_line);
    EXPECT_EQ(port_of("hub"), 0);
}

TEST_F(DynamicPortFile, ReadByPort) {
    start("hub-fp__ripc 40123\nlong" + std::string(60, 'n') + " 1000\nsix 123456\nbig 70000\n");
    Capture capture;
    EXPECT_EQ(name_of(40123), "hub-fp__ripc");
    EXPECT_EQ(capture.count_trace(kDebug, "Found dynamic port 40123 for service: hub-fp__ripc"), 1);
    // No line carries these ports: the answer is empty, never the last
    // line read or the previous answer.
    EXPECT_EQ(name_of(1000), "");   // a name of 64 characters
    EXPECT_EQ(name_of(12345), "");  // six digits are no 5-digit port
    EXPECT_EQ(name_of(4464), "");   // 70000 is no 16-bit port
    EXPECT_EQ(name_of(0), "");
    EXPECT_EQ(name_of(-1), "");
    EXPECT_EQ(capture.count_trace_containing(kDebug, "Found dynamic port"), 1);
}

TEST_F(DynamicPortFile, ReadByPortAnswersPerThread) {
    start("alpha 1\nbeta 2\n");
    const char *mine = orvex_parse_gen_port_dynamic_entry2(path_.c_str(), 1);
    std::string theirs;
    const char *their_buffer = nullptr;
    std::thread t([&] {
        for (int i = 0; i < 200; ++i) {
            their_buffer = orvex_parse_gen_port_dynamic_entry2(path_.c_str(), 2);
            theirs = their_buffer;
        }
    });
    for (int i = 0; i < 200; ++i)
        EXPECT_STREQ(orvex_parse_gen_port_dynamic_entry2(path_.c_str(), 1), "alpha");
    t.join();
    EXPECT_STREQ(mine, "alpha");
    EXPECT_EQ(theirs, "beta");
    EXPECT_NE(static_cast<const void *>(mine), static_cast<const void *>(their_buffer));
}

// Recording never damages other lines: only a line in the library's own
// form is overwritten in place; any other line for the name is rewritten.
// Readers wait a moment for an in-place writer's exclusive lock, but one
// held for good stops no reader: it reads without the lock and says so.
TEST_F(DynamicPortFile, LockHeldForGoodStopsNoReader) {
    start("hub-fp__ripc 40123\n");
    const int fd = open(path_.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    Capture capture;
    EXPECT_EQ(port_of("hub-fp__ripc"), 40123);
    EXPECT_EQ(name_of(40123), "hub-fp__ripc");
    EXPECT_EQ(capture.count_trace(TRACE_LEVEL_ERROR, "Error locking services dynamic file " +
                                                         path_ + ": " + strerror(EWOULDBLOCK)),
              2);
    close(fd);
}

TEST_F(DynamicPortFile, ForeignLinesAreRewrittenWhole) {
    struct Case {
        std::string before, after;
    };
    const std::string long_line = "hub " + std::string(150, '9');
    const Case cases[] = {
        {"a 1\nhub 80\nz 2\n", "a 1\nhub 40123\nz 2\n"},
        {"hub 123456\nz 2\n", "hub 40123\nz 2\n"},
        {"hub    80 note\n", "hub 40123\n"},
        {"hub 40123", "hub 40123\n"},         // own form but no newline
        {"a     1", "a     1\nhub 40123\n"},  // never glued onto a last line
        {long_line + "\nz 2\n", "hub 40123\nz 2\n"},
        {"hubx    80\n", "hubx    80\nhub 40123\n"},
        {"hub  1234\nhub 5\n", "hub 40123\nhub 5\n"},  // the first line counts
    };
    start();
    for (const Case &c : cases) {
        world_.tmp().write("dynamic.ports", c.before);
        ASSERT_EQ(record("hub", 40123), 0) << c.before;
        EXPECT_EQ(contents(), c.after) << c.before;
    }
}

TEST_F(DynamicPortFile, NamesThatCouldForgeALineAreRefused) {
    start("hub     1\n");
    const std::string refused[] = {"", "a b", "a\tb", "a\nhub", "a\x01", "a\x7f"};
    for (const std::string &name : refused) {
        EXPECT_EQ(record(name, 5), EINVAL) << name;
        EXPECT_EQ(contents(), "hub     1\n") << name;
    }
    orvex_svc_port_t rec;
    memset(rec.portname, 'x', sizeof rec.portname);  // not terminated
    rec.port = 5;
    EXPECT_EQ(orvex_sid_set_port(&rec), EINVAL);
    EXPECT_EQ(contents(), "hub     1\n");
    EXPECT_EQ(record(std::string(63, 'y'), 5), 0);
}

// A file other processes keep appending to must not hold a reader or the
// recorder forever: past a generous size the walk stops, with an error
// trace. Lines before the limit still answer.
TEST_F(DynamicPortFile, WalksStopAtTheSizeLimit) {
    constexpr off_t kLimit = off_t{16} << 20;       // the library's bound on the file
    start("hub 4012\nfor     9\n");                 // hub's line is not in the library's form
    ASSERT_EQ(truncate(path_.c_str(), kLimit), 0);  // NUL bytes, read as one line
    { std::ofstream(path_, std::ios::app) << "late     5\n"; }
    const std::string before = contents();
    const std::string trace = "Services dynamic file " + path_ + " is larger than " +
                              std::to_string(kLimit) + " bytes: the rest is not read";
    Capture capture;
    EXPECT_EQ(port_of("hub"), 4012);
    EXPECT_EQ(port_of("late"), 0);
    EXPECT_EQ(name_of(5), "");
    EXPECT_EQ(capture.count_trace(TRACE_LEVEL_ERROR, trace), 2);
    // A file beyond the limit is never replaced: nothing is appended after a
    // part never read, and no line is changed either.
    EXPECT_EQ(record("late", 6), EFBIG);
    EXPECT_EQ(record("hub", 7), EFBIG);
    EXPECT_EQ(record("for", 8), EFBIG);
    EXPECT_EQ(contents(), before);
}

// ---- Replacing the file whole. ----

struct stat stat_of(const std::string &path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

bool exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A recording puts a new file in the old one's place: a reader that opened
// the old one reads it whole and unchanged to its end, the new one keeps
// the old one's permissions, and no temporary file is left.
TEST_F(DynamicPortFile, RecordingReplacesTheFileWhole) {
    start("a     1\nhub     2\nz     3\n");
    ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
    const int old_fd = open(path_.c_str(), O_RDONLY);
    ASSERT_GE(old_fd, 0);
    const ino_t old_inode = stat_of(path_).st_ino;

    ASSERT_EQ(record("hub", 40123), 0);
    char old_view[64] = {};
    EXPECT_EQ(pread(old_fd, old_view, sizeof old_view - 1, 0), 26);
    EXPECT_STREQ(old_view, "a     1\nhub     2\nz     3\n");
    close(old_fd);
    EXPECT_EQ(contents(), "a     1\nhub 40123\nz     3\n");
    EXPECT_NE(stat_of(path_).st_ino, old_inode);
    EXPECT_EQ(stat_of(path_).st_mode & 07777, 0640u);
    EXPECT_FALSE(exists(path_ + ".tmp"));
    EXPECT_TRUE(S_ISREG(stat_of(path_ + ".lock").st_mode));
}

// What a writer killed before its rename leaves, a temporary file, is
// never read and is replaced by the next writer, also when it is a link
// planted to make the writer write elsewhere.
TEST_F(DynamicPortFile, LeftoverTemporaryFileIsNeverReadAndIsReplaced) {
    start("hub     2\n");
    const std::string elsewhere = world_.tmp().write("elsewhere", "keep\n");
    for (bool as_link : {false, true}) {
        const std::string temp = path_ + ".tmp";
        unlink(temp.c_str());
        if (as_link)
            ASSERT_EQ(symlink(elsewhere.c_str(), temp.c_str()), 0);
        else
            world_.tmp().write("dynamic.ports.tmp", "hub     9\nhalf a li");
        EXPECT_EQ(port_of("hub"), 2);
        EXPECT_EQ(name_of(9), "");
        ASSERT_EQ(record("other", 5), 0);
        EXPECT_EQ(contents(), "hub     2\nother     5\n");
        EXPECT_FALSE(exists(temp));
        EXPECT_EQ(read_file(elsewhere), "keep\n");
        ASSERT_EQ(record("other", 6), 0);  // the next one finds no leftover
        world_.tmp().write("dynamic.ports", "hub     2\n");
    }
}

// A file reached through a symbolic link is replaced where it lies: the
// link stays a link.
TEST_F(DynamicPortFile, LinkedFileIsReplacedBesideItsTarget) {
    start("hub     2\n");
    const std::string link = world_.tmp().path() + "/linked.ports";
    ASSERT_EQ(symlink(path_.c_str(), link.c_str()), 0);
    world_.set_env("ORVEX_SRVCONF_PORT_DYNAMIC", link.c_str());
    ASSERT_EQ(record("hub", 40123), 0);
    EXPECT_TRUE(S_ISLNK(stat_of(link).st_mode));
    EXPECT_EQ(contents(), "hub 40123\n");
    EXPECT_EQ(orvex_parse_gen_port_dynamic_entry(link.c_str(), "hub"), 40123);
}

// Without the writers' lock nothing is written: the recording answers the
// error, traced, and leaves the file as it was.
TEST_F(DynamicPortFile, LockThatCannotBeTakenWritesNothing) {
    struct Case {
        const char *what;
        int err;
    };
    const Case cases[] = {
        {"lock file is a directory", EISDIR},
        {"lock file is a FIFO", EINVAL},
        {"lock file is a link", ELOOP},
        {"flock fails", ENOLCK},
    };
    start("hub     2\n");
    const std::string lock = path_ + ".lock";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        unlink(lock.c_str());
        rmdir(lock.c_str());
        int made = 0;
        if (c.err == EISDIR) made = mkdir(lock.c_str(), 0700);
        if (c.err == EINVAL) made = mkfifo(lock.c_str(), 0600);
        if (c.err == ELOOP) made = symlink(path_.c_str(), lock.c_str());
        if (c.err == ENOLCK) g_flock_errno = ENOLCK;
        ASSERT_EQ(made, 0) << strerror(errno);
        Capture capture;
        const int rc = record("hub", 40123);
        g_flock_errno = 0;
        EXPECT_EQ(rc, c.err);
        EXPECT_EQ(capture.count_trace_containing(TRACE_LEVEL_ERROR,
                                                 "Error locking services dynamic file"),
                  1);
        EXPECT_EQ(contents(), "hub     2\n");
        EXPECT_FALSE(exists(path_ + ".tmp"));
    }
    unlink(lock.c_str());
    EXPECT_EQ(record("hub", 40123), 0);  // a usable lock file is made again
}

// The lock lives on the lock file, not on the file the renames replace: a
// writer waits while another holds it, whichever inode each opened.
TEST_F(DynamicPortFile, WritersWaitForTheLockFile) {
    start("hub     2\n");
    ASSERT_EQ(record("hub", 3), 0);  // makes the lock file
    const int held = open((path_ + ".lock").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    std::atomic<bool> recorded{false};
    std::thread writer([&] {
        EXPECT_EQ(record("hub", 4), 0);
        recorded = true;
    });
    usleep(100 * 1000);
    EXPECT_FALSE(recorded.load());
    EXPECT_EQ(port_of("hub"), 3);  // readers do not wait for writers
    close(held);
    writer.join();
    EXPECT_EQ(port_of("hub"), 4);
}

TEST(DynamicPortRecording, DoesNothingOutsideDynamicLaunch) {
    ServicesWorld world;
    world.use_fixture("placement.service.conf");
    const std::string path = world.dynamic_launch("20000", "100", "hub 1\n");
    world.set_env("ORVEX_DYNAMIC_LAUNCH", "0");
    ASSERT_NE(world.handle(), nullptr);  // start-up chooses the default table
    EXPECT_EQ(record("hub", 2), 0);
    // Dynamic launch later in the process: the default table has no
    // recording slot.
    world.set_env("ORVEX_DYNAMIC_LAUNCH", "1");
    EXPECT_EQ(record("hub", 3), 0);
    EXPECT_EQ(read_file(path), "hub 1\n");
}

using DynamicPortFileDeathTest = DynamicPortFile;

TEST_F(DynamicPortFileDeathTest, MissingFileOrVariable) {
    start();
    const std::string missing = world_.tmp().path() + "/none.ports";
    const std::string opening =
        "Error opening services dynamic file " + missing + ": No such file or directory";
    EXPECT_DEATH(orvex_parse_gen_port_dynamic_entry(missing.c_str(), "hub"), opening);
    EXPECT_DEATH(orvex_parse_gen_port_dynamic_entry2(missing.c_str(), 1), opening);
    world_.set_env("ORVEX_SRVCONF_PORT_DYNAMIC", missing.c_str());
    EXPECT_DEATH(record("hub", 1), opening);
    world_.set_env("ORVEX_SRVCONF_PORT_DYNAMIC", nullptr);
    EXPECT_DEATH(record("hub", 1), "Services dynamic file environment variable does not exist\\.");
    EXPECT_NE(access(missing.c_str(), F_OK), 0);  // never created
}

// Only a regular file has an end: a device or a FIFO would hold the reader
// (or the recorder) for ever. Such a path is one that cannot be opened.
TEST_F(DynamicPortFileDeathTest, PathsThatAreNoRegularFile) {
    start();
    const std::string fifo = world_.tmp().path() + "/ports.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string dir = world_.tmp().mkdir("ports.dir");
    for (const std::string &path : {std::string("/dev/zero"), fifo, dir}) {
        const std::string opening = "Error opening services dynamic file " + path + ": ";
        EXPECT_DEATH(orvex_parse_gen_port_dynamic_entry(path.c_str(), "hub"), opening);
        EXPECT_DEATH(orvex_parse_gen_port_dynamic_entry2(path.c_str(), 1), opening);
        world_.set_env("ORVEX_SRVCONF_PORT_DYNAMIC", path.c_str());
        EXPECT_DEATH(record("hub", 1), opening);
    }
}

// ---- Several processes on one file. ----

constexpr int kWriters = 4;
constexpr int kReaders = 3;
constexpr int kNamesPerWriter = 5;
constexpr int kRoundsPerWriter = 40;
constexpr int kReadsPerReader = 300;
constexpr int kDeadlineSeconds = 60;

std::string writer_name(int writer, int n) {
    return "w" + std::to_string(writer) + "-n" + std::to_string(n) + "__ripc";
}
// Ports tell writer, name and round apart and stay below 65536.
uint16_t writer_port(int writer, int n, int round) {
    return static_cast<uint16_t>(1 + (writer * kNamesPerWriter + n) * 100 + round);
}

int run_writer(int writer) {
    for (int round = 0; round < kRoundsPerWriter; ++round)
        for (int n = 0; n < kNamesPerWriter; ++n)
            if (record(writer_name(writer, n), writer_port(writer, n, round)) != 0) return 1;
    return 0;
}

// Reads names by port and ports by name; every answer must belong to a
// whole line some writer recorded (or be empty / 0 when not yet there).
int run_reader(const std::string &path, int reader) {
    for (int i = 0; i < kReadsPerReader; ++i) {
        const int writer = (i + reader) % kWriters, n = i % kNamesPerWriter;
        const int round = (i / kNamesPerWriter) % kRoundsPerWriter;
        const std::string name =
            orvex_parse_gen_port_dynamic_entry2(path.c_str(), writer_port(writer, n, round));
        if (!name.empty() && name != writer_name(writer, n)) return 2;
        const uint16_t port =
            orvex_parse_gen_port_dynamic_entry(path.c_str(), writer_name(writer, n).c_str());
        if (port != 0 &&
            (port < writer_port(writer, n, 0) || port >= writer_port(writer, n, kRoundsPerWriter)))
            return 3;
        const uint16_t foreign = orvex_parse_gen_port_dynamic_entry(path.c_str(), "foreign");
        if (foreign != 4242) return 4;
    }
    return 0;
}

TEST_F(DynamicPortFile, WritersAndReadersInSeveralProcesses) {
    // A line another tool wrote, without the library's column layout.
    start("foreign 4242\n");
    std::vector<pid_t> pids;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) _exit(run_writer(w));
        pids.push_back(pid);
    }
    for (int r = 0; r < kReaders; ++r) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) _exit(run_reader(path_, r));
        pids.push_back(pid);
    }
    const time_t deadline = time(nullptr) + kDeadlineSeconds;
    for (pid_t pid : pids) {
        int status = -1;
        while (waitpid(pid, &status, WNOHANG) == 0 && time(nullptr) < deadline) usleep(5000);
        if (time(nullptr) >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "process " << pid << " status " << status;
    }

    std::istringstream lines(contents());
    std::string line;
    std::set<std::string> seen;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "foreign 4242");
    while (std::getline(lines, line)) {
        ASSERT_EQ(line.size(), line.find(' ') + 6) << "torn line '" << line << "'";
        const std::string name = line.substr(0, line.find(' '));
        EXPECT_TRUE(seen.insert(name).second) << "recorded twice: " << name;
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kWriters * kNamesPerWriter));
    for (int w = 0; w < kWriters; ++w)
        for (int n = 0; n < kNamesPerWriter; ++n)
            EXPECT_EQ(port_of(writer_name(w, n).c_str()), writer_port(w, n, kRoundsPerWriter - 1));
}

}  // namespace
