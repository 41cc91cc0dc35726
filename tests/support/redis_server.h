// A private redis-server for one test: a free loopback port, no
// persistence, stopped (and restartable on the same port) by the test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace orvex_test {

class RedisServer {
public:
    // `extra` goes to redis-server after the fixture's own options.
    explicit RedisServer(std::vector<std::string> extra = {});
    ~RedisServer();
    RedisServer(const RedisServer &) = delete;
    RedisServer &operator=(const RedisServer &) = delete;

    // False when redis-server is not installed or did not answer.
    bool running() const { return pid_ > 0; }
    int port() const { return port_; }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
    // The same server on its unix socket.
    std::string socket_path() const { return dir_.path() + "/redis.sock"; }
    std::string unix_url() const { return "unix://" + socket_path(); }
    // Stops the server (SIGTERM, then waits); start() brings it back on
    // the same port, empty.
    void stop();
    bool start();
    // Pauses and resumes the server process (a server that stops answering).
    void pause();
    void resume();
    // Runs one command through redis-cli; its output, newline-trimmed.
    std::string cli(const std::string &args) const;

private:
    bool spawn();
    bool answers_ping() const;
    TempDir dir_;
    std::vector<std::string> extra_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// False in a build of the platform without the Redis client (the ARM
// cross build).
bool redis_backend_built();

// Skips the calling test when the platform has no Redis backend or the
// fixture could not start a server.
#define ORVEX_REQUIRE_REDIS(server)                                           \
    do {                                                                      \
        if (!orvex_test::redis_backend_built())                               \
            GTEST_SKIP() << "the platform is built without the Redis client"; \
        if (!(server).running())                                              \
            GTEST_SKIP() << "redis-server is not installed or did "           \
                            "not start";                                      \
    } while (0)

}  // namespace orvex_test
