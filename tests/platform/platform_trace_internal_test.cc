// Trace and error-message facilities: threshold, registration, line
// formats in the output file, the capture hooks and whole lines under
// concurrent writers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hang_guard.h"
#include "orvex_platform.h"
#include "test_support.h"

using orvex_test::Capture;
using orvex_test::HangGuard;
using orvex_test::read_file;
using orvex_test::ScopedEnv;
using orvex_test::TempDir;

namespace {

// The newlines are dropped, and a last line without one still counts, so callers that care about
// the final newline check it separately.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Registers without a registration record, which is optional. The id starts at 0, which no
// registered module gets in these tests, so a call that stores nothing shows up.
uint16_t register_module(const char *name) {
    uint16_t id = 0;
    trace_register_module(name, &id, nullptr);
    return id;
}

// Lower numbers are more severe, and a level is enabled when it does not exceed the threshold.
// Without variable or override the threshold is the error level.
TEST(TraceThreshold, DefaultsToErrorAndFollowsOverrides) {
    ScopedEnv level("ORVEX_TRACE_LEVEL", nullptr);
    EXPECT_TRUE(trace_level_enabled(1, TRACE_LEVEL_FATAL));
    EXPECT_TRUE(trace_level_enabled(1, TRACE_LEVEL_ERROR));
    EXPECT_FALSE(trace_level_enabled(1, TRACE_LEVEL_WARNING));
    trace_sim_set_level(TRACE_LEVEL_INFO);
    EXPECT_TRUE(trace_level_enabled(1, TRACE_LEVEL_INFO));
    EXPECT_FALSE(trace_level_enabled(1, TRACE_LEVEL_DEBUG));
    // Zero is a real threshold that lets only fatal traces through; it does not mean "no
    // override".
    trace_sim_set_level(0);
    EXPECT_TRUE(trace_level_enabled(1, TRACE_LEVEL_FATAL));
    EXPECT_FALSE(trace_level_enabled(1, TRACE_LEVEL_ERROR));
    // A negative level removes the override, and the default applies again.
    trace_sim_set_level(-1);
    EXPECT_TRUE(trace_level_enabled(1, TRACE_LEVEL_ERROR));
    EXPECT_FALSE(trace_level_enabled(1, TRACE_LEVEL_WARNING));
}

TEST(TraceThreshold, ReadsTheVariableOnce) {
    // 5 is the notice level, so notice is the last level to pass and info is already refused.
    ScopedEnv level("ORVEX_TRACE_LEVEL", "5");
    EXPECT_TRUE(trace_level_enabled(1, TRACE_LEVEL_NOTICE));
    EXPECT_FALSE(trace_level_enabled(1, TRACE_LEVEL_INFO));
    setenv("ORVEX_TRACE_LEVEL", "7", 1);  // cached: no effect
    EXPECT_FALSE(trace_level_enabled(1, TRACE_LEVEL_INFO));
}

// The ids are compared as absolute numbers, so the test needs a registry that is still empty.
// Registering alpha again returns 1 and uses up no number, which is why gamma becomes 3.
TEST(TraceRegistry, SameNameSameIdFromOne) {
    trace_module_reg_t reg{};
    uint16_t first = 0;
    trace_register_module("alpha", &first, &reg);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(reg.id, 1);
    EXPECT_STREQ(reg.name, "alpha");
    EXPECT_EQ(register_module("beta"), 2);
    EXPECT_EQ(register_module("alpha"), 1);

    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes to an element of its own and no
    // address changes. All eight race to register one name and must agree on a single id.
    std::vector<uint16_t> ids(8);
    for (size_t t = 0; t < ids.size(); ++t)
        threads.emplace_back([&ids, &reg, t] { trace_register_module("gamma", &ids[t], &reg); });
    for (auto &t : threads) t.join();
    for (uint16_t id : ids) EXPECT_EQ(id, 3);
}

TEST(TraceOutput, WritesPrefixedLinesToTheFileAndTheHook) {
    TempDir dir;
    const std::string file = dir.path() + "/trace.log";
    ScopedEnv out("ORVEX_TRACE_FILE", file.c_str());
    ScopedEnv level("ORVEX_TRACE_LEVEL", "4");
    const uint16_t id = register_module("services");
    Capture capture;  // hooks in, threshold to debug
    trace_emit(id, TRACE_LEVEL_ERROR, "hello %d %s", 5, "x");
    trace_emit(id, TRACE_LEVEL_DEBUG, "debug");
    // Ids start at 1, so 0 belongs to no module and the line is written under "unknown".
    trace_emit(0, TRACE_LEVEL_WARNING, "anonymous");
    trace_sim_set_level(-1);  // back to 4
    // Notice is 5 and above the restored threshold of 4, so this one is dropped, while the fatal
    // trace at 0 passes.
    trace_emit(id, TRACE_LEVEL_NOTICE, "filtered");
    trace_emit(id, TRACE_LEVEL_FATAL, "fatal");

    // The prefix is the module name with the numeric level in brackets: error is 3, debug 7,
    // warning 4 and fatal 0.
    EXPECT_EQ(
        read_file(file),
        "services[3] hello 5 x\nservices[7] debug\nunknown[4] anonymous\nservices[0] fatal\n");
    const auto traces = capture.traces();
    // Four of the five traces passed the threshold. The hook gets module, level and message apart,
    // so the message carries neither prefix nor newline.
    ASSERT_EQ(traces.size(), 4u);
    EXPECT_EQ(traces[0].module, "services");
    EXPECT_EQ(traces[0].level, TRACE_LEVEL_ERROR);
    EXPECT_EQ(traces[0].message, "hello 5 x");
    EXPECT_EQ(traces[3].message, "fatal");
}

TEST(TraceOutput, DisabledTracesAreNotFormatted) {
    ScopedEnv level("ORVEX_TRACE_LEVEL", "3");
    Capture capture;
    // Has to come after the Capture, which sets the threshold to debug and would otherwise let
    // both calls through.
    trace_sim_set_level(TRACE_LEVEL_ERROR);
    // Formatting would dereference the bogus pointer.
    trace_emit(1, TRACE_LEVEL_DEBUG, "%s", reinterpret_cast<const char *>(1));
    // A backtrace obeys the same threshold and produces nothing here.
    trace_backtrace(1, TRACE_LEVEL_DEBUG);
    EXPECT_TRUE(capture.traces().empty());
}

TEST(TraceOutput, LongMessagesAreCut) {
    TempDir dir;
    const std::string file = dir.path() + "/trace.log";
    ScopedEnv out("ORVEX_TRACE_FILE", file.c_str());
    Capture capture;
    const std::string long_text(5000, 'z');
    trace_emit(register_module("m"), TRACE_LEVEL_ERROR, "%s", long_text.c_str());
    const auto traces = capture.traces();
    ASSERT_EQ(traces.size(), 1u);
    // The exact limit is left open: over 500 characters are kept, but not all 5000.
    EXPECT_GT(traces[0].message.size(), 500u);
    EXPECT_LT(traces[0].message.size(), long_text.size());
    const std::string written = read_file(file);
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(written.rfind("m[3] zzz", 0), 0u);
    // The newline has to survive the cut, or the next trace would continue on the same line.
    EXPECT_EQ(written.back(), '\n');
    EXPECT_EQ(lines_of(written).size(), 1u);
}

TEST(TraceOutput, BacktraceGoesOutUnderTheModule) {
    Capture capture;
    const uint16_t id = register_module("bt");
    trace_backtrace(id, TRACE_LEVEL_ERROR);
    const auto traces = capture.traces();
    // At least a heading and one frame. Each is a trace of its own with the module and level
    // passed in, and frames are numbered from 0.
    ASSERT_GE(traces.size(), 2u);
    EXPECT_EQ(traces[0].module, "bt");
    EXPECT_EQ(traces[0].message.rfind("backtrace (", 0), 0u);
    EXPECT_EQ(traces[1].message.rfind("#0 ", 0), 0u);
    EXPECT_EQ(traces[1].level, TRACE_LEVEL_ERROR);
}

// Threads of two processes append to one file: every line stays whole.
TEST(TraceOutput, ConcurrentWritersKeepLinesWhole) {
    TempDir dir;
    const std::string file = dir.path() + "/trace.log";
    ScopedEnv out("ORVEX_TRACE_FILE", file.c_str());
    // Registered before the fork, so parent and child both inherit the same id and write the same
    // prefix.
    const uint16_t id = register_module("w");
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    // Well below the length at which messages are cut, so each line can be compared with the full
    // payload.
    const std::string payload(300, 'p');
    auto write_lines = [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < kLines; ++i)
                    trace_emit(id, TRACE_LEVEL_ERROR, "%s", payload.c_str());
            });
        for (auto &t : threads) t.join();
    };
    // Forked while the test has no threads of its own running; each process starts its writers
    // afterwards, because a child inherits only the thread that called fork.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        write_lines();
        // Leaves the child at once, without running exit handlers or returning into the test
        // runner, which would go on with the tests a second time.
        _exit(0);
    }
    write_lines();
    int status = 0;
    // The child must have finished before the file is read, or some of its lines could still be
    // missing.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const auto lines = lines_of(read_file(file));
    // 2 processes with 4 threads of 200 lines each make 1600. The count finds lost or split lines,
    // the comparison below finds mixed ones.
    EXPECT_EQ(lines.size(), 2u * kThreads * kLines);
    for (const auto &line : lines) ASSERT_EQ(line, "w[3] " + payload);
}

TEST(Errmsg, WritesOneLineAndCallsTheHook) {
    TempDir dir;
    const std::string file = dir.path() + "/errmsg.log";
    ScopedEnv out("ORVEX_ERRMSG_FILE", file.c_str());
    Capture capture;
    orvex_errmsg_rate_t rate = {5000, 0, 0};
    uint32_t state = 0;
    // The severity sits above the low 16 bits: 2u << 16 is printed, and passed to the hook, as 2.
    const orvex_errmsg_desc_t desc = {"SERVICES", "NOINIT", "Error initializing services: %s",
                                      &rate,      2u << 16, &state};
    errmsg_raise(&desc, "No such file or directory");
    // A null descriptor is ignored: the file still holds one line and the hook has seen one
    // message.
    errmsg_raise(nullptr);
    EXPECT_EQ(read_file(file),
              "SERVICES/NOINIT severity 2: Error initializing services: No such file or "
              "directory\n");
    const auto msgs = capture.errmsgs();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].facility, "SERVICES");
    EXPECT_EQ(msgs[0].name, "NOINIT");
    EXPECT_EQ(msgs[0].severity, 2);
    EXPECT_EQ(msgs[0].text, "Error initializing services: No such file or directory");
    // The descriptor points to both variables, and raising the message leaves them at zero.
    EXPECT_EQ(rate.count, 0u);
    EXPECT_EQ(state, 0u);
}

// ---- Output files that are not regular files. ----

int count_of(const std::string &text, const std::string &part) {
    int n = 0;
    // The search goes on one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Uses a descriptor without rate record or state, which are optional. The text goes in as an
// argument of "%s", so a percent sign in it would not be taken as a format.
void raise_test_message(const char *text) {
    const orvex_errmsg_desc_t desc = {"TEST", "OUT", "%s", nullptr, 3u << 16, nullptr};
    errmsg_raise(&desc, text);
}

// A FIFO without a reader used to block the first trace (and error
// message) for ever in open(2). Both facilities now write to stderr, and
// explain that there once each.
TEST(OutputFile, FifoWithoutReaderNeverBlocks) {
    HangGuard guard;
    TempDir dir;
    const std::string fifo = dir.path() + "/out.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ScopedEnv trace_out("ORVEX_TRACE_FILE", fifo.c_str());
    ScopedEnv errmsg_out("ORVEX_ERRMSG_FILE", fifo.c_str());
    const uint16_t id = register_module("fifo");
    testing::internal::CaptureStderr();
    trace_emit(id, TRACE_LEVEL_ERROR, "first");
    // The second line of each facility shows two things: output goes on after the refusal, and the
    // explanation is not repeated.
    trace_emit(id, TRACE_LEVEL_ERROR, "second");
    raise_test_message("one");
    raise_test_message("two");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(err, "fifo[3] first\n"), 1) << err;
    EXPECT_EQ(count_of(err, "fifo[3] second\n"), 1) << err;
    EXPECT_EQ(count_of(err, "TEST/OUT severity 3: one\n"), 1) << err;
    EXPECT_EQ(count_of(err, "TEST/OUT severity 3: two\n"), 1) << err;
    EXPECT_EQ(
        count_of(err, "ORVEX_TRACE_FILE=" + fifo +
                          " cannot be appended to (not a regular file): lines go to stderr\n"),
        1)
        << err;
    // Each facility explains its own variable, so a refused trace file does not hide the message
    // about the error-message file.
    EXPECT_EQ(count_of(err, "ORVEX_ERRMSG_FILE=" + fifo + " cannot be appended to"), 1) << err;
}

// Whatever is not a regular file is refused before any write: a FIFO
// that has a reader (a full pipe would block or cut lines), a device, a
// directory, a path that cannot be created. Lines then go to stderr; an
// errno of the caller survives the failed open.
TEST(OutputFile, NoRegularFileSendsLinesToStderr) {
    HangGuard guard;
    TempDir dir;
    const std::string fifo = dir.path() + "/read.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening for reading with O_NONBLOCK returns although no writer exists. The descriptor stays
    // open through the loop, so the FIFO has a reader during each attempt.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // The last path lies in a directory that does not exist, so creating the file fails.
    const std::string paths[] = {fifo, "/dev/zero", dir.mkdir("out.d"), dir.path() + "/no/such"};
    const uint16_t id = register_module("refused");
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        ScopedEnv out("ORVEX_TRACE_FILE", path.c_str());
        testing::internal::CaptureStderr();
        // Set right before the call and checked right after it, before reading the captured output
        // can change errno.
        errno = EAGAIN;
        trace_emit(id, TRACE_LEVEL_ERROR, "line");
        EXPECT_EQ(errno, EAGAIN);
        EXPECT_EQ(count_of(testing::internal::GetCapturedStderr(), "refused[3] line\n"), 1);
    }
    char buf[16];
    // The read gives 0 when no writer is left and -1 when one has sent nothing; any data would
    // give a positive count.
    EXPECT_LE(read(reader, buf, sizeof buf), 0);  // nothing reached the FIFO
    close(reader);
}

// The null device stays the way to silence a facility.
TEST(OutputFile, NullDeviceSwallowsLines) {
    // The null device is no regular file either, but here it is accepted as an output, whereas
    // read_regular_file refuses it as an input.
    ScopedEnv trace_out("ORVEX_TRACE_FILE", "/dev/null");
    ScopedEnv errmsg_out("ORVEX_ERRMSG_FILE", "/dev/null");
    testing::internal::CaptureStderr();
    trace_emit(register_module("quiet"), TRACE_LEVEL_ERROR, "hidden");
    raise_test_message("hidden");
    // Empty means that neither the two messages nor an explanation of a refused file reached
    // stderr.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
