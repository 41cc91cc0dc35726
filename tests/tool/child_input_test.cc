// The tool's writes to a child's stdin: a child that stops reading never
// ends the tool by SIGPIPE, whether the write fails at once or is cut short;
// and a child that answers each line with an error never stalls the batch.
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "child_input.h"
#include "cluster_net.h"
#include "orvexctl.h"

extern char **environ;

namespace {

// A shell command reading the pipe that `write_end` feeds; its pid.
pid_t spawn_reader(const char *command, int *write_end) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const char *argv[] = {"sh", "-c", command, nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "sh", &actions, nullptr, const_cast<char *const *>(argv), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    *write_end = fds[1];
    return pid;
}

bool pipe_signal_pending() {
    sigset_t pending;
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

TEST(ChildInput, AChildThatStopsReadingRaisesNoSignal) {
    signal(SIGPIPE, SIG_DFL);             // as the tool runs: a stray SIGPIPE would end this test
    const std::string big(1 << 20, 'x');  // beyond any pipe buffer
    struct Case {
        const char *reader;
        const std::string &text;
        bool whole;
        bool gone_first;  // the child has exited before the write starts
    } const cases[] = {
        {"cat >/dev/null", big, true, false},
        {"head -c 100 >/dev/null", big, false, false},  // reads a little, exits mid-write
        {"exit 0", big, false, true},                   // the write fails at once
    };
    for (const Case &c : cases) {
        int fd = -1;
        const pid_t pid = spawn_reader(c.reader, &fd);
        ASSERT_GT(pid, 0) << c.reader;
        int status = 0;
        if (c.gone_first) waitpid(pid, &status, 0);
        EXPECT_EQ(orvexctl::write_to_child(fd, c.text), c.whole) << c.reader;
        close(fd);
        if (!c.gone_first) waitpid(pid, &status, 0);
        EXPECT_FALSE(pipe_signal_pending()) << c.reader;
        sigset_t mask;
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        EXPECT_EQ(sigismember(&mask, SIGPIPE), 0) << "the mask is restored: " << c.reader;
    }
}

// A batch far beyond a pipe's buffer whose every line fails: ip writes
// an error per line while the tool still writes the batch. The lines only
// read, and name a device no host has.
TEST(ChildInput, BatchWhoseErrorsOutgrowAPipeEnds) {
    if (system("ip -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs ip (iproute2)";
    orvexctl::IpBatch batch;
    for (int i = 0; i < 20000; ++i) batch.lines.push_back("link show dev orvex-none0");
    EXPECT_NO_THROW(orvexctl::run_ip_batches({batch}, true));
    try {
        orvexctl::run_ip_batches({batch}, false);
        ADD_FAILURE() << "a failed line is reported";
    } catch (const orvexctl::Failure &f) {
        EXPECT_NE(std::string(f.what()).find("orvex-none0"), std::string::npos) << f.what();
    }
}

}  // namespace
