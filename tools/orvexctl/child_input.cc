#include "child_input.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace orvexctl {
namespace {

bool pipe_signal_pending() {
    sigset_t pending;
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

// Every byte it can: a short count means the child stopped reading.
size_t write_all(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

}  // namespace

bool write_to_child(int fd, const std::string &text) {
    sigset_t pipe_signal, before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    const bool pending_before = pipe_signal_pending();
    const size_t written = write_all(fd, text);
    // A child that read part of the text and exited raises the signal
    // whether the write then fails with EPIPE or returns a short count:
    // take it before it is unblocked (none is pending when SIGPIPE is
    // ignored: then there is nothing to wait for).
    if (!pending_before && pipe_signal_pending()) {
        int taken = 0;
        sigwait(&pipe_signal, &taken);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return written == text.size();
}

}  // namespace orvexctl
