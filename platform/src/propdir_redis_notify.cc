// The notification thread of the property store on Redis: a second
// connection subscribed to the keyspace events of the store's keys drops
// each changed hash from the cache. The cache is on only while that
// subscription stands; a lost connection empties it, and reads go to the
// server until the thread is subscribed again.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <string>

#include "orvex_platform.h"
#include "propdir_redis.h"

namespace orvex {
namespace {

// Every event class (A), as keyspace events (K): a key of the store may
// be written by any command, not only the hash ones (SET, SORT ... STORE
// or SUNIONSTORE replace a hash with a value of another type), and each
// write must drop the cached hash.
constexpr const char *kNeededEvents = "KA";
constexpr int kHeartbeatMs = 1000;
constexpr int kFirstRetryMs = 50;
constexpr int kMaxRetryMs = 2000;
constexpr size_t kChannelMax = 64;
constexpr int kPmessageParts = 4;  // "pmessage", pattern, channel, event
constexpr int kMessageParts = 3;   // "message", channel, payload
constexpr const char *kInvalidateChannel = "__redis__:invalidate";

struct Watch {
    std::mutex mu;                    // guards everything below
    std::condition_variable stopped;  // a stop in progress ended
    pid_t pid = 0;
    bool running = false;
    bool stopping = false;  // a caller joins the thread, without the lock
    bool exiting = false;   // the process exits: no thread is started again
    bool warned_no_events = false;
    pthread_t thread{};
    int wake[2] = {-1, -1};
    // The thread's subscribed connection, for a forked child to close: the
    // thread that owns it does not exist there.
    int session_fd = -1;
    std::string url;
    RedisUrl address;
    // ORVEX_PROPDIR_TIMEOUT_MS as the starting caller read it: the thread
    // reads no environment, which the process's other threads may change.
    int timeout_ms = 0;
};

Watch &watch() {
    static Watch *w = new Watch;
    return *w;
}

// One set-up command within the timeout; nullptr when it failed.
redisReply *run(redisContext *c, int timeout_ms, std::initializer_list<const char *> words) {
    redisReply *reply = nullptr;
    return redis_run(c, redis_deadline(timeout_ms), words, &reply) == 0 ? reply : nullptr;
}

// The same for a command whose reply only tells success: whether it came
// and is of `type`.
bool run_answered(redisContext *c, int timeout_ms, int type,
                  std::initializer_list<const char *> words) {
    redisReply *reply = run(c, timeout_ms, words);
    const bool ok = reply && reply->type == type;
    if (reply) freeReplyObject(reply);
    return ok;
}

// The server's notify-keyspace-events from the reply of a CONFIG GET of
// it; false when the reply is not one.
bool events_of(const redisReply *reply, std::string *flags) {
    if (!reply || !redis_strings_only(reply) || reply->elements != 2) return false;
    flags->assign(reply->element[1]->str, reply->element[1]->len);
    return true;
}

// The events of kNeededEvents that `flags` lacks.
std::string missing_events(const std::string &flags) {
    // The server reports a setting that holds every class as "A" (all
    // classes but key-miss and new-key), whatever letters it was set with.
    std::string missing;
    for (const char *f = kNeededEvents; *f; ++f)
        if (flags.find(*f) == std::string::npos) missing += *f;
    return missing;
}

// Asked when the cache starts and again while it runs.
const std::initializer_list<const char *> kGetEvents = {"CONFIG", "GET", "notify-keyspace-events"};

// Adds the events the cache needs to the server's setting, keeping the
// others. False when the server refuses (CONFIG renamed or disabled).
bool enable_events(redisContext *c, int timeout_ms) {
    redisReply *reply = run(c, timeout_ms, kGetEvents);
    std::string flags;
    const bool got = events_of(reply, &flags);
    if (reply) freeReplyObject(reply);
    if (!got) return false;
    const std::string missing = missing_events(flags);
    if (missing.empty()) return true;
    flags += missing;
    return run_answered(c, timeout_ms, REDIS_REPLY_STATUS,
                        {"CONFIG", "SET", "notify-keyspace-events", flags.c_str()});
}

// Whether the server still sends the events the cache needs: anyone may
// change the setting while a session stands, and without its events the
// cache would keep old values for good. Asked on the command connection;
// true when the answer is not known (an outage ends the session anyway).
bool events_still_on(const std::string &url, const RedisUrl &address, int timeout_ms) {
    redisReply *reply = nullptr;
    if (redis_link().command(url, address, kGetEvents, timeout_ms, &reply) != 0) return true;
    std::string flags;
    const bool got = events_of(reply, &flags);
    freeReplyObject(reply);
    return !got || missing_events(flags).empty();
}

// Keyspace events say nothing when a whole database is emptied (FLUSHDB,
// FLUSHALL, a replica's full resynchronisation), but the server tells a
// tracking connection, with an invalidation that names no key. The session
// connection reads no key, so tracking sends it nothing else. Asked before
// the connection subscribes, as a subscribed one takes no other command.
bool track_flushes(redisContext *c, int timeout_ms) {
    redisReply *reply = run(c, timeout_ms, {"CLIENT", "ID"});
    const bool got_id = reply && reply->type == REDIS_REPLY_INTEGER;
    const std::string id = got_id ? std::to_string(reply->integer) : std::string();
    if (reply) freeReplyObject(reply);
    return got_id &&
           run_answered(c, timeout_ms, REDIS_REPLY_STATUS,
                        {"CLIENT", "TRACKING", "on", "REDIRECT", id.c_str()}) &&
           run_answered(c, timeout_ms, REDIS_REPLY_ARRAY, {"SUBSCRIBE", kInvalidateChannel});
}

bool subscribe(redisContext *c, int db, int timeout_ms) {
    char pattern[kChannelMax];
    snprintf(pattern, sizeof pattern, "__keyspace@%d__:%s*", db, kKeyPrefix);
    return run_answered(c, timeout_ms, REDIS_REPLY_ARRAY, {"PSUBSCRIBE", pattern});
}

// ["message", channel, nil]: the invalidation of an emptied database.
bool is_flush(const redisReply *reply) {
    return reply->type == REDIS_REPLY_ARRAY && reply->elements == kMessageParts &&
           reply->element[kMessageParts - 1]->type == REDIS_REPLY_NIL;
}

// Drops the hash a keyspace message names, and every hash when the
// database was emptied. Other replies (the PING answers of the heartbeat)
// need nothing.
void handle_reply(const redisReply *reply) {
    if (is_flush(reply)) {
        redis_cache().drop_all();
        return;
    }
    if (reply->type != REDIS_REPLY_ARRAY || reply->elements != kPmessageParts) return;
    const redisReply *channel = reply->element[2];
    if (channel->type != REDIS_REPLY_STRING) return;
    const char *key = static_cast<const char *>(memchr(channel->str, ':', channel->len));
    if (!key) return;
    ++key;
    redis_cache().drop(key, channel->len - static_cast<size_t>(key - channel->str));
}

// Waits for input on the connection or the wake pipe; false when the
// thread is to stop or the connection failed.
enum class Wait { kInput, kQuiet, kStop, kFailed };
Wait wait_input(int fd, int wake_fd, int timeout_ms) {
    struct pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int n = poll(fds, 2, timeout_ms);
    if (n < 0) return errno == EINTR ? Wait::kQuiet : Wait::kFailed;
    if (fds[1].revents) return Wait::kStop;
    if (n == 0) return Wait::kQuiet;
    return (fds[0].revents & POLLIN) ? Wait::kInput : Wait::kFailed;
}

// A PING's answer on a subscribed connection: ["pong", ""].
bool is_pong(const redisReply *reply) {
    if (reply->type != REDIS_REPLY_ARRAY || reply->elements < 1) return false;
    const redisReply *kind = reply->element[0];
    return kind->type == REDIS_REPLY_STRING && kind->len == 4 && memcmp(kind->str, "pong", 4) == 0;
}

// What a read of the connection brought.
struct Drained {
    bool ok = true;  // false: the connection failed
    int replies = 0;
    bool pong = false;
};

// Reads and handles what arrived.
Drained drain(redisContext *c) {
    Drained d;
    // A message that grows past the bound ends the session.
    if (redisBufferRead(c) != REDIS_OK || c->reader->len > kMaxReplyBytes) {
        d.ok = false;
        return d;
    }
    for (;;) {
        void *reply = nullptr;
        if (redisGetReplyFromReader(c, &reply) != REDIS_OK) {
            d.ok = false;
            return d;
        }
        if (!reply) return d;
        ++d.replies;
        d.pong |= is_pong(static_cast<redisReply *>(reply));
        handle_reply(static_cast<redisReply *>(reply));
        freeReplyObject(reply);
    }
}

// Sends a PING and waits for its answer, handling what else arrives: a
// server that stopped answering is lost like a closed one, even while
// bytes still come.
bool heartbeat(redisContext *c, int wake_fd, int timeout_ms) {
    const RedisDeadline deadline = redis_deadline(timeout_ms);
    if (redisAppendCommand(c, "PING") != REDIS_OK || redis_send(c, deadline) != 0) return false;
    for (int left = redis_ms_left(deadline); left > 0; left = redis_ms_left(deadline)) {
        const Wait w = wait_input(c->fd, wake_fd, left);
        if (w == Wait::kStop || w == Wait::kFailed) return false;
        if (w == Wait::kQuiet) continue;
        const Drained d = drain(c);
        if (!d.ok) return false;
        if (d.pong) return true;
    }
    return false;
}

// Sets the events and subscribes; false when the session cannot start.
bool start_session(redisContext *c, const RedisUrl &address, int timeout_ms, bool *warned,
                   int *retry_ms) {
    const char *refused = !enable_events(c, timeout_ms)   ? "keyspace notifications"
                          : !track_flushes(c, timeout_ms) ? "client tracking"
                                                          : nullptr;
    if (refused) {
        if (!*warned)
            redis_trace(TRACE_LEVEL_WARNING,
                        "propdir: the server refuses %s: reading through without a cache", refused);
        *warned = true;
        *retry_ms = kMaxRetryMs;
        return false;
    }
    return subscribe(c, address.db, timeout_ms);
}

enum class SessionEnd { kStopped, kLost, kEventsChanged };

// Handles the subscription's messages until it ends. It is alive while
// whole replies come: notifications, or the heartbeat's answer after a
// quiet second. Bytes alone do not count.
SessionEnd follow_session(redisContext *c, const std::string &url, const RedisUrl &address,
                          int wake_fd, int timeout_ms) {
    long long last_reply_ms = redis_now_ms();
    long long next_check_ms = last_reply_ms + kHeartbeatMs;
    for (;;) {
        switch (wait_input(c->fd, wake_fd, kHeartbeatMs)) {
            case Wait::kInput: {
                const Drained d = drain(c);
                if (!d.ok) return SessionEnd::kLost;
                if (d.replies) last_reply_ms = redis_now_ms();
                break;
            }
            case Wait::kQuiet: break;
            case Wait::kStop: return SessionEnd::kStopped;
            case Wait::kFailed: return SessionEnd::kLost;
        }
        if (redis_now_ms() - last_reply_ms >= kHeartbeatMs) {
            if (!heartbeat(c, wake_fd, timeout_ms)) return SessionEnd::kLost;
            last_reply_ms = redis_now_ms();
        }
        if (redis_now_ms() < next_check_ms) continue;
        next_check_ms = redis_now_ms() + kHeartbeatMs;
        if (!events_still_on(url, address, timeout_ms)) return SessionEnd::kEventsChanged;
    }
}

// A session's connection, known to Watch::session_fd while it is open (a
// forked child closes it there), and forgotten before it is closed.
class SessionConnection {
public:
    explicit SessionConnection(redisContext *c) : c_(c) { know(c->fd); }
    ~SessionConnection() {
        know(-1);
        redisFree(c_);
    }
    SessionConnection(const SessionConnection &) = delete;
    SessionConnection &operator=(const SessionConnection &) = delete;
    redisContext *get() const { return c_; }

private:
    static void know(int fd) {
        Watch &w = watch();
        std::lock_guard<std::mutex> lock(w.mu);
        w.session_fd = fd;
    }
    redisContext *c_;
};

// One subscribed session; returns when it is lost or the thread stops.
// True when the thread is to stop.
bool session(const std::string &url, const RedisUrl &address, int wake_fd, int timeout_ms,
             bool *warned, int *retry_ms) {
    int err = 0;
    redisContext *connected = redis_connect(address, timeout_ms, &err);
    if (!connected) return false;
    const SessionConnection connection(connected);
    redisContext *c = connection.get();
    if (!start_session(c, address, timeout_ms, warned, retry_ms)) return false;
    redis_cache().reset(true, url);
    *retry_ms = kFirstRetryMs;
    const SessionEnd end = follow_session(c, url, address, wake_fd, timeout_ms);
    // The next session starts with an empty cache and the events set again.
    redis_cache().reset(false);
    if (end == SessionEnd::kEventsChanged)
        redis_trace(TRACE_LEVEL_WARNING,
                    "propdir: the server's keyspace notifications were changed: the cache starts "
                    "again");
    else if (end == SessionEnd::kLost)
        redis_trace(TRACE_LEVEL_WARNING, "propdir: notification connection lost");
    return end == SessionEnd::kStopped;
}

void *watch_main(void *) {
    Watch &w = watch();
    RedisUrl address;
    std::string url;
    int wake_fd, timeout_ms;
    {
        std::lock_guard<std::mutex> lock(w.mu);
        address = w.address;
        url = w.url;
        wake_fd = w.wake[0];
        timeout_ms = w.timeout_ms;
    }
    bool warned = false;
    int retry_ms = kFirstRetryMs;
    while (!session(url, address, wake_fd, timeout_ms, &warned, &retry_ms)) {
        if (wait_input(-1, wake_fd, retry_ms) == Wait::kStop) break;
        retry_ms = std::min(retry_ms * 2, kMaxRetryMs);
    }
    return nullptr;
}

// Waits until no other caller is stopping the thread: one thread is
// joined once, by one caller.
void wait_for_stops(std::unique_lock<std::mutex> &lock, Watch &w) {
    w.stopped.wait(lock, [&w] { return !w.stopping; });
}

// Joins the thread; the caller holds w.mu through `lock`. The lock is let
// go while joining (the thread takes it as it starts); other callers wait
// for the stop meanwhile.
void stop_locked(std::unique_lock<std::mutex> &lock, Watch &w) {
    wait_for_stops(lock, w);
    if (!w.running) return;
    w.stopping = true;
    const char byte = 1;
    (void)!write(w.wake[1], &byte, 1);
    lock.unlock();
    pthread_join(w.thread, nullptr);
    lock.lock();
    close(w.wake[0]);
    close(w.wake[1]);
    w.wake[0] = w.wake[1] = -1;
    w.running = false;
    w.stopping = false;
    w.stopped.notify_all();
}

void stop_at_exit() {
    Watch &w = watch();
    std::unique_lock<std::mutex> lock(w.mu);
    // A read by another thread during exit must not start the thread anew
    // while the process's statics are torn down: the cache stays off.
    w.exiting = true;
    if (w.pid == getpid()) stop_locked(lock, w);
}

}  // namespace

void redis_watch(const std::string &url, const RedisUrl &address) {
    Watch &w = watch();
    std::unique_lock<std::mutex> lock(w.mu);
    wait_for_stops(lock, w);
    if (w.exiting || (w.running && w.pid == getpid() && w.url == url)) return;
    if (w.pid == getpid()) stop_locked(lock, w);
    static std::once_flag at_exit;
    std::call_once(at_exit, [] { atexit(stop_at_exit); });
    if (pipe2(w.wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
    w.pid = getpid();
    w.url = url;
    w.address = address;
    w.timeout_ms = redis_timeout_ms();
    redis_cache().reset(false);
    if (pthread_create(&w.thread, nullptr, watch_main, nullptr) != 0) {
        close(w.wake[0]);
        close(w.wake[1]);
        w.wake[0] = w.wake[1] = -1;
        return;
    }
    w.running = true;
}

void redis_watch_lock() { watch().mu.lock(); }
void redis_watch_unlock() { watch().mu.unlock(); }

// In a forked child: the thread was not copied; its pipe is the parent's.
void redis_watch_forget() {
    Watch &w = watch();
    if (w.wake[0] >= 0) close(w.wake[0]);
    if (w.wake[1] >= 0) close(w.wake[1]);
    w.wake[0] = w.wake[1] = -1;
    if (w.session_fd >= 0) close(w.session_fd);
    w.session_fd = -1;
    w.running = false;
    w.stopping = false;  // a stop the parent was making is not the child's
    w.exiting = false;
    // Threads of the parent that waited on it do not exist here, but the
    // copy still counts them: a notify could wait for them for ever. The
    // child starts with a fresh one (the copy holds no resource to free).
    new (&w.stopped) std::condition_variable;
    w.pid = 0;
}

}  // namespace orvex
