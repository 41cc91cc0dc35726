// Makes a call that must not block fail fast when it blocks after all,
// instead of holding the suite until ctest's timeout. Each test runs in
// its own process, so the alarm is the test's own.
#pragma once

#include <unistd.h>

namespace orvex_test {

// Inside a death test's statement: the child then dies of SIGALRM rather
// than hang, and the death test fails on its output. (An alarm of the
// parent would not reach the child, which would outlive it and keep
// ctest's output pipe open.)
constexpr unsigned kChildHangSeconds = 5;
inline void end_child_if_it_hangs() { alarm(kChildHangSeconds); }

// In a test's own process: SIGALRM ends the test when it blocks. Longer
// than the children's alarm, so that a hanging death-test child is
// reported as such.
class HangGuard {
public:
    static constexpr unsigned kSeconds = 20;
    HangGuard() { alarm(kSeconds); }
    ~HangGuard() { alarm(0); }
    HangGuard(const HangGuard &) = delete;
    HangGuard &operator=(const HangGuard &) = delete;
};

}  // namespace orvex_test
