// Ends the test process with SIGALRM when a call that must not block
// blocks after all, so a hang fails at once instead of at ctest's
// timeout. Each test runs in its own process, so the alarm is the test's.
#pragma once

#include <unistd.h>

namespace orvex_test {

class HangGuard {
public:
    static constexpr unsigned kSeconds = 10;
    HangGuard() { alarm(kSeconds); }
    ~HangGuard() { alarm(0); }
    HangGuard(const HangGuard &) = delete;
    HangGuard &operator=(const HangGuard &) = delete;
};

}  // namespace orvex_test
