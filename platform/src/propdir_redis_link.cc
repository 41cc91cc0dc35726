// The property store's command connection to Redis; see propdir_redis.h.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "orvex_platform.h"
#include "platform_internal.h"
#include "propdir_redis.h"

namespace orvex {
namespace {

constexpr const char *kTimeoutEnv = "ORVEX_PROPDIR_TIMEOUT_MS";
constexpr int kDefaultTimeoutMs = 200;
constexpr uint64_t kMaxTimeoutMs = 60000;
constexpr int kFirstBackoffMs = 10;
constexpr int kMaxBackoffMs = 1000;
constexpr long kMsPerSecond = 1000;
constexpr long kUsPerMs = 1000;
constexpr size_t kReadChunkBytes = 4096;

struct timeval timeval_of_ms(int ms) {
    return {ms / kMsPerSecond, (ms % kMsPerSecond) * kUsPerMs};
}

// Registered once; the id is then only read, by any thread.
uint16_t trace_module() {
    static trace_module_reg_t reg;
    static const uint16_t id = [] {
        uint16_t registered = 0;
        trace_register_module("propdir", &registered, &reg);
        return registered;
    }();
    return id;
}

bool errstr_is(const redisContext *c, int err) { return strcmp(c->errstr, strerror(err)) == 0; }

// Waits until the socket is ready for `events`: 0, ETIMEDOUT at the
// deadline, EIO when the socket failed.
int wait_socket(int fd, short events, RedisDeadline deadline) {
    for (;;) {
        struct pollfd p = {fd, events, 0};
        const int n = poll(&p, 1, redis_ms_left(deadline));
        if (n > 0) return (p.revents & events) ? 0 : EIO;
        if (n == 0) return ETIMEDOUT;
        if (errno != EINTR) return EIO;
    }
}

// Reads until the reply is whole. The socket's own timeout bounds each
// read only: a server that trickles its reply would hold the call without
// the deadline, and one that sends without end would fill the memory
// without the byte bound.
int receive_reply(redisContext *c, RedisDeadline deadline, redisReply **out) {
    size_t taken = 0;
    for (;;) {
        void *reply = nullptr;
        if (redisGetReplyFromReader(c, &reply) != REDIS_OK) return redis_context_errno(c);
        if (reply) {
            *out = static_cast<redisReply *>(reply);
            return 0;
        }
        if (const int rc = wait_socket(c->fd, POLLIN, deadline)) return rc;
        char chunk[kReadChunkBytes];
        const ssize_t got = read(c->fd, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return EIO;  // closed by the server, or failed
        taken += static_cast<size_t>(got);
        if (taken > kMaxReplyBytes) {
            redis_trace(TRACE_LEVEL_ERROR, "propdir: a reply of the server passes %zu bytes",
                        kMaxReplyBytes);
            return EIO;
        }
        if (redisReaderFeed(c->reader, chunk, static_cast<size_t>(got)) != REDIS_OK) return EIO;
    }
}

// Most elements an array of a reply may declare. The reader sizes an
// array's table from its header alone, before any element arrives; every
// element takes at least four bytes, so more than this could never arrive
// within kMaxReplyBytes anyway.
constexpr int kMaxReplyElements = static_cast<int>(kMaxReplyBytes / 4);

// The reader's own object functions, with arrays bounded.
redisReplyObjectFunctions g_bounded_objects;
void *(*g_create_array)(const redisReadTask *, int) = nullptr;

void *create_bounded_array(const redisReadTask *task, int elements) {
    // No object: the reader fails the reply as out of memory.
    return elements > kMaxReplyElements ? nullptr : g_create_array(task, elements);
}

void bound_arrays(redisContext *c) {
    if (!c->reader->fn || !c->reader->fn->createArray) return;
    static std::once_flag once;
    std::call_once(once, [fn = c->reader->fn] {
        g_bounded_objects = *fn;
        g_create_array = fn->createArray;
        g_bounded_objects.createArray = create_bounded_array;
    });
    c->reader->fn = &g_bounded_objects;
}

int select_db(redisContext *c, int db, int timeout_ms) {
    if (db == 0) return 0;
    const std::string number = std::to_string(db);
    redisReply *reply = nullptr;
    const int rc = redis_run(c, redis_deadline(timeout_ms), {"SELECT", number.c_str()}, &reply);
    if (rc) return rc;
    const bool ok = reply->type == REDIS_REPLY_STATUS;
    freeReplyObject(reply);
    return ok ? 0 : EINVAL;
}

}  // namespace

void redis_trace(int level, const char *fmt, ...) {
    const uint16_t module = trace_module();
    if (!trace_level_enabled(module, level)) return;
    va_list ap;
    va_start(ap, fmt);
    trace_vemit(module, level, fmt, ap);
    va_end(ap);
}

int redis_timeout_ms() {
    const char *text = getenv(kTimeoutEnv);
    uint64_t value = 0;
    if (!text || !parse_u64(text, strlen(text), &value) || value == 0 || value > kMaxTimeoutMs)
        return kDefaultTimeoutMs;
    return static_cast<int>(value);
}

long long redis_now_ms() {
    using std::chrono::milliseconds;
    return std::chrono::duration_cast<milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

RedisDeadline redis_deadline(int timeout_ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
}

int redis_ms_left(RedisDeadline deadline) {
    using std::chrono::milliseconds;
    const auto left =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    return static_cast<int>(std::clamp<long long>(left, 0, kMaxTimeoutMs));
}

int redis_send(redisContext *c, RedisDeadline deadline) {
    for (int done = 0; !done;) {
        if (const int rc = wait_socket(c->fd, POLLOUT, deadline)) return rc;
        if (redisBufferWrite(c, &done) != REDIS_OK) return redis_context_errno(c);
    }
    return 0;
}

int redis_exchange(redisContext *c, RedisDeadline deadline, int argc, const char **argv,
                   const size_t *lens, redisReply **out) {
    *out = nullptr;
    if (redisAppendCommandArgv(c, argc, argv, lens) != REDIS_OK) return redis_context_errno(c);
    const int rc = redis_send(c, deadline);
    return rc ? rc : receive_reply(c, deadline, out);
}

namespace {

// A command of C strings in the form the client sends: words and lengths.
struct CommandWords {
    explicit CommandWords(std::initializer_list<const char *> words) : argv(words) {
        for (const char *w : words) lens.push_back(strlen(w));
    }
    int argc() const { return static_cast<int>(argv.size()); }
    std::vector<const char *> argv;
    std::vector<size_t> lens;
};

}  // namespace

int redis_run(redisContext *c, RedisDeadline deadline, std::initializer_list<const char *> words,
              redisReply **out) {
    CommandWords w(words);
    return redis_exchange(c, deadline, w.argc(), w.argv.data(), w.lens.data(), out);
}

bool redis_strings_only(const redisReply *reply) {
    if (reply->type != REDIS_REPLY_ARRAY) return false;
    for (size_t i = 0; i < reply->elements; ++i)
        if (reply->element[i]->type != REDIS_REPLY_STRING) return false;
    return true;
}

int redis_context_errno(const redisContext *c) {
    if (!c || c->err != REDIS_ERR_IO) return EIO;
    if (errstr_is(c, ECONNREFUSED) || errstr_is(c, ENOENT)) return ECONNREFUSED;
    // A socket timeout surfaces as EAGAIN from the read or write.
    if (errstr_is(c, ETIMEDOUT) || errstr_is(c, EAGAIN) || errstr_is(c, EINPROGRESS))
        return ETIMEDOUT;
    return EIO;
}

redisContext *redis_connect(const RedisUrl &address, int timeout_ms, int *err) {
    const struct timeval tv = timeval_of_ms(timeout_ms);
    redisContext *c = address.is_unix ? redisConnectUnixWithTimeout(address.path, tv)
                                      : redisConnectWithTimeout(address.host, address.port, tv);
    if (!c) {
        *err = ENOMEM;
        return nullptr;
    }
    int rc = c->err ? redis_context_errno(c) : 0;
    // The client library opens its socket without close-on-exec: a program
    // this process runs must not inherit a connection to the store.
    if (!rc && fcntl(c->fd, F_SETFD, FD_CLOEXEC) != 0) rc = errno;
    if (!rc) bound_arrays(c);
    if (!rc && redisSetTimeout(c, tv) != REDIS_OK) rc = redis_context_errno(c);
    if (!rc) rc = select_db(c, address.db, timeout_ms);
    if (rc) {
        redisFree(c);
        *err = rc;
        return nullptr;
    }
    return c;
}

bool RedisLink::take_turn(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mu_);
    if (!idle_.wait_until(lock, deadline, [this] { return !busy_; })) return false;
    busy_ = true;
    return true;
}

void RedisLink::end_turn() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        busy_ = false;
    }
    idle_.notify_one();
}

void RedisLink::drop_in_turn() {
    if (ctx_) redisFree(ctx_);
    ctx_ = nullptr;
}

int RedisLink::connect_in_turn(const std::string &url, const RedisUrl &address, int budget_ms) {
    if (ctx_ && url_ == url) return 0;
    drop_in_turn();
    if (url_ != url) {
        url_ = url;
        backoff_ms_ = 0;
    }
    if (backoff_ms_ && redis_now_ms() < retry_at_ms_) return last_error_;
    int err = 0;
    ctx_ = redis_connect(address, budget_ms, &err);
    if (ctx_) {
        backoff_ms_ = 0;
        return 0;
    }
    backoff_ms_ = backoff_ms_ ? std::min(backoff_ms_ * 2, kMaxBackoffMs) : kFirstBackoffMs;
    retry_at_ms_ = redis_now_ms() + backoff_ms_;
    last_error_ = err;
    return err;
}

int RedisLink::command(const std::string &url, const RedisUrl &address, int argc, const char **argv,
                       const size_t *lens, redisReply **out) {
    return command_within(url, address, redis_timeout_ms(), argc, argv, lens, out);
}

int RedisLink::command_within(const std::string &url, const RedisUrl &address, int timeout_ms,
                              int argc, const char **argv, const size_t *lens, redisReply **out) {
    const RedisDeadline deadline = redis_deadline(timeout_ms);
    if (!take_turn(deadline)) return ETIMEDOUT;  // other threads' calls took the time
    const int budget_ms = std::max(redis_ms_left(deadline), 1);
    int rc = connect_in_turn(url, address, budget_ms);
    const struct timeval tv = timeval_of_ms(budget_ms);
    if (!rc && redisSetTimeout(ctx_, tv) != REDIS_OK) {
        rc = redis_context_errno(ctx_);
        drop_in_turn();
    }
    if (!rc) {
        rc = redis_exchange(ctx_, deadline, argc, argv, lens, out);
        // The connection may hold a late reply: it is never reused.
        if (rc) drop_in_turn();
    }
    end_turn();
    return rc;
}

int RedisLink::command(const std::string &url, const RedisUrl &address,
                       std::initializer_list<const char *> words, int timeout_ms,
                       redisReply **out) {
    CommandWords w(words);
    return command_within(url, address, timeout_ms, w.argc(), w.argv.data(), w.lens.data(), out);
}

void RedisLink::abandon() {
    if (ctx_ && ctx_->fd >= 0) close(ctx_->fd);
    ctx_ = nullptr;  // the rest of it stays with the old state, unfreed
}

namespace {
// Never destroyed: threads may still use them while the process exits.
std::atomic<RedisLink *> g_link{new RedisLink};
}  // namespace

RedisLink &redis_link() { return *g_link.load(std::memory_order_acquire); }

namespace {
// Made in the parent before a fork, so that the child's handler allocates
// nothing: another thread of the parent may hold the allocator's lock at
// the moment of the fork, and the child has no thread to release it.
RedisLink *g_spare_link = nullptr;
HashCache *g_spare_cache = nullptr;

template <typename T>
T *take_spare(T *&spare) {
    T *taken = spare != nullptr ? spare : new T;
    spare = nullptr;
    return taken;
}
}  // namespace

void redis_fork_prepare_spares() {
    if (g_spare_link == nullptr) g_spare_link = new RedisLink;
    if (g_spare_cache == nullptr) g_spare_cache = new HashCache;
}

void redis_link_renew() {
    // The old state may be mid-command in a parent's thread: left as it
    // is, reachable for leak checkers through `retired`.
    static RedisLink *retired = nullptr;
    retired = g_link.exchange(take_spare(g_spare_link), std::memory_order_acq_rel);
    retired->abandon();
}

namespace {
std::atomic<HashCache *> g_cache{new HashCache};
}  // namespace

HashCache &redis_cache() { return *g_cache.load(std::memory_order_acquire); }

void redis_cache_renew() {
    // The old cache is left as it is: its lock may be held for good. It
    // stays reachable for leak checkers through `retired`.
    static HashCache *retired = nullptr;
    retired = g_cache.exchange(take_spare(g_spare_cache), std::memory_order_acq_rel);
    (void)retired;
}

}  // namespace orvex

extern "C" void propdir_sim_drop_cache(void) { orvex::redis_cache().drop_all(); }
