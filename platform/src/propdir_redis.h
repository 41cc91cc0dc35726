// Internals of the property store on Redis shared by its files: the
// command connection (propdir_redis_link.cc), the notification thread
// that keeps the cache current (propdir_redis_notify.cc), the backend
// (propdir_redis.cc).
#pragma once

#include <hiredis/hiredis.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <string>

#include "propdir_cache.h"
#include "propdir_url.h"

namespace orvex {

// Prefix of every key of the store; see DESIGN.md for the layout.
constexpr const char *kKeyPrefix = "orvex:";

// Traces under the platform's "propdir" module.
void redis_trace(int level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// ORVEX_PROPDIR_TIMEOUT_MS (default 200), bounded to what a caller can wait.
int redis_timeout_ms();

// A new connection with the timeout on connect and on every command, on
// the URL's database, its reader bounded to the arrays a reply of
// kMaxReplyBytes can hold; nullptr with the error number in *err.
redisContext *redis_connect(const RedisUrl &address, int timeout_ms, int *err);

// Most bytes the client reads for one reply: the store's values are
// small, and a server (or what answers in its place) must not make a
// process buffer without end. An object is read in one reply, so a set
// that would take it past this is refused (EFBIG).
constexpr size_t kMaxReplyBytes = size_t{4} << 20;

// Milliseconds of the steady clock.
long long redis_now_ms();

using RedisDeadline = std::chrono::steady_clock::time_point;
RedisDeadline redis_deadline(int timeout_ms);
// Milliseconds until `deadline`, 0 once it has passed.
int redis_ms_left(RedisDeadline deadline);

// Sends what is appended to `c`'s output by `deadline`: 0, ETIMEDOUT, or
// the connection's error.
int redis_send(redisContext *c, RedisDeadline deadline);

// Sends one command on `c` and reads its reply (freeReplyObject) by
// `deadline`, at most kMaxReplyBytes of it. A failed exchange leaves the
// connection unusable: the caller frees it.
int redis_exchange(redisContext *c, RedisDeadline deadline, int argc, const char **argv,
                   const size_t *lens, redisReply **out);
// The same for a command of C strings.
int redis_run(redisContext *c, RedisDeadline deadline, std::initializer_list<const char *> words,
              redisReply **out);

// An array whose elements are all strings (a hash or a list of keys); the
// code reads their text only after this check.
bool redis_strings_only(const redisReply *reply);

// The error number of a failed connection or command: ECONNREFUSED,
// ETIMEDOUT, or EIO.
int redis_context_errno(const redisContext *c);

// The process's command connection, shared by its threads (one socket per
// process keeps a server's clients bounded on a router of many processes
// and threads; commands are short). One thread at a time owns it, and the
// whole call, waiting for another thread's command included, ends within
// the timeout: the turn is awaited until the call's deadline and the
// socket gets what is left of it. After a failure the next call connects
// again; repeated connect failures wait a bounded backoff during which
// calls fail at once with the last error.
class RedisLink {
public:
    // Runs one command on the server of `url`; *out (freeReplyObject) is
    // set on 0. A server error reply is returned as a reply, not an error.
    int command(const std::string &url, const RedisUrl &address, int argc, const char **argv,
                const size_t *lens, redisReply **out);
    // The same for a command of C strings, within `timeout_ms`: for the
    // notification thread, which reads no environment (another thread may
    // be changing it).
    int command(const std::string &url, const RedisUrl &address,
                std::initializer_list<const char *> words, int timeout_ms, redisReply **out);
    // In a forked child: closes its copy of the parent's socket, saying
    // nothing to the server (a thread of the parent may be mid-command).
    void abandon();

private:
    int command_within(const std::string &url, const RedisUrl &address, int timeout_ms, int argc,
                       const char **argv, const size_t *lens, redisReply **out);
    bool take_turn(std::chrono::steady_clock::time_point deadline);
    void end_turn();
    int connect_in_turn(const std::string &url, const RedisUrl &address, int budget_ms);
    void drop_in_turn();

    std::mutex mu_;  // guards busy_
    std::condition_variable idle_;
    bool busy_ = false;
    // Used only by the thread whose turn it is.
    redisContext *ctx_ = nullptr;
    std::string url_;
    int last_error_ = 0;
    long long retry_at_ms_ = 0;
    int backoff_ms_ = 0;
};

// Keeps `cache` current from the keyspace notifications of the server of
// `url` on a background thread started by the first call (and again after
// a fork or a change of URL); the cache is on only while the thread is
// subscribed. Stopped at exit.
void redis_watch(const std::string &url, const RedisUrl &address);

RedisLink &redis_link();
// In a forked child: a new connection state (its own socket on first use).
// Before a fork, in the parent: the state a child's renewals take, so that
// they allocate nothing in the child.
void redis_fork_prepare_spares();
void redis_link_renew();
HashCache &redis_cache();
// In a forked child: a new, empty cache that is off. The parent's may
// have been locked by a thread that the child does not have.
void redis_cache_renew();
// Fork handlers of the notification thread's state (propdir_redis_notify.cc).
void redis_watch_lock();
void redis_watch_unlock();
void redis_watch_forget();

}  // namespace orvex
