// Property store on Redis: a store's object is the hash
// "orvex:<store>:<object>", a property one of its fields (DESIGN.md fixes
// the layout). Reads answer from the per-process cache when it holds the
// hash, else with one HGETALL; a set or delete is one server-side script,
// so it is atomic and checks the object's type and presence in the same
// step.
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "orvex_platform.h"
#include "propdir_backend.h"
#include "propdir_redis.h"

namespace orvex {

struct RedisStore final : PropdirStore {
    std::string url;
    RedisUrl address;
    std::string name;  // "global", or the directory's absolute path
};

namespace {

const RedisStore *redis_of(const PropdirStore *store) {
    return static_cast<const RedisStore *>(store);
}

constexpr const char *kGlobalStoreName = "global";
constexpr const char *kWrongType = "WRONGTYPE";
constexpr const char *kEval = "EVAL";
constexpr int kScriptFirstKey = 3;  // EVAL script numkeys key...

// KEYS[1]: the object; KEYS[2..]: its parents, down to the store itself.
// ARGV: field, value, "1" when the object must exist already, the most
// bytes the object's HGETALL reply may take. An empty field only makes the
// objects. A hash holds the empty field "." exactly while it has no
// property. Returns 1, 0 for a missing object, -1 when the object would
// pass the bound (nothing is written: a reply past it is never read, and
// the object would read EIO for good), an error reply when a key is no
// hash. The reply's size is counted from above: each element takes its
// bytes and 32 more of framing ("$", its length's digits, two CRLFs).
constexpr const char *kSetScript =
    "for i = 1, #KEYS do\n"
    "  local t = redis.call('TYPE', KEYS[i]).ok\n"
    "  if t ~= 'hash' and t ~= 'none' then return redis.error_reply('WRONGTYPE') end\n"
    "end\n"
    "if ARGV[3] == '1' and redis.call('EXISTS', KEYS[1]) == 0 then return 0 end\n"
    "if ARGV[1] ~= '' then\n"
    "  local size = 32 + #ARGV[1] + #ARGV[2] + 64\n"
    "  for _, f in ipairs(redis.call('HKEYS', KEYS[1])) do\n"
    "    if f ~= ARGV[1] then size = size + #f + redis.call('HSTRLEN', KEYS[1], f) + 64 end\n"
    "  end\n"
    "  if size > tonumber(ARGV[4]) then return -1 end\n"
    "  redis.call('HSET', KEYS[1], ARGV[1], ARGV[2])\n"
    "  redis.call('HDEL', KEYS[1], '.')\n"
    "end\n"
    "for i = 1, #KEYS do\n"
    "  if redis.call('EXISTS', KEYS[i]) == 0 then redis.call('HSET', KEYS[i], '.', '') end\n"
    "end\n"
    "return 1\n";

// KEYS[1]: the object; ARGV[1]: the field. An object keeps existing when
// its last property goes, as its directory would.
constexpr const char *kDeleteScript =
    "if redis.call('TYPE', KEYS[1]).ok ~= 'hash' then return 0 end\n"
    "if redis.call('HDEL', KEYS[1], ARGV[1]) == 0 then return 0 end\n"
    "if redis.call('HLEN', KEYS[1]) == 0 then redis.call('HSET', KEYS[1], '.', '') end\n"
    "return 1\n";

// "orvex:<store>:<object>" into *key, reusing its buffer.
void build_key(const PropdirStore *store, const char *object, std::string *key) {
    key->assign(kKeyPrefix).append(redis_of(store)->name).append(1, ':').append(object);
}

std::string object_key(const PropdirStore *store, const char *object) {
    std::string key;
    build_key(store, object, &key);
    return key;
}

// The absolute form of a directory, without "." components, repeated or
// trailing slashes; ".." stays, since the directory need not exist here.
int store_name(const char *path, std::string *out) {
    std::string full;
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return errno;
        full = cwd;
        full += '/';
    }
    full += path;
    out->clear();
    for (size_t i = 0; i < full.size();) {
        const size_t end = std::min(full.find('/', i), full.size());
        const std::string part = full.substr(i, end - i);
        if (!part.empty() && part != ".") out->append(1, '/').append(part);
        i = end + 1;
    }
    if (out->empty()) *out = "/";
    return 0;
}

// The directory of the global store, opened by its path, is the global
// store, as it is for the directory backend: not a store of its own that
// shares none of its properties.
bool names_global_store(const std::string &name) {
    char dir[PATH_MAX];
    std::string global;
    return propdir_global_store_dir(dir, sizeof dir) == 0 && store_name(dir, &global) == 0 &&
           global == name;
}

int call(const PropdirStore *store, int argc, const char **argv, const size_t *lens,
         redisReply **out) {
    const int rc =
        redis_link().command(redis_of(store)->url, redis_of(store)->address, argc, argv, lens, out);
    if (rc) {
        // A script is named by its first key, the object it changes.
        const bool script = strcmp(argv[0], kEval) == 0 && argc > kScriptFirstKey;
        redis_trace(TRACE_LEVEL_ERROR, "propdir: %s %s failed on %s: %s",
                    script ? "script on" : argv[0], script ? argv[kScriptFirstKey] : argv[1],
                    redis_of(store)->url.c_str(), strerror(rc));
    }
    return rc;
}

bool is_wrong_type(const redisReply *reply) {
    return reply->type == REDIS_REPLY_ERROR && strstr(reply->str, kWrongType);
}

// The hash of one object from the server; a key of another type reads as
// an absent object, as a file in place of a directory does.
int fetch_from_server(const PropdirStore *store, const std::string &key,
                      std::shared_ptr<CachedHash> *out) {
    const char *argv[] = {"HGETALL", key.c_str()};
    const size_t lens[] = {strlen(argv[0]), key.size()};
    redisReply *reply = nullptr;
    const int rc = call(store, 2, argv, lens, &reply);
    if (rc) return rc;
    auto hash = std::make_shared<CachedHash>();
    int result = 0;
    if (is_wrong_type(reply)) {
        redis_trace(TRACE_LEVEL_ERROR, "propdir: %s is no hash", key.c_str());
    } else if (!redis_strings_only(reply) || reply->elements % 2 != 0) {
        result = EIO;
    } else {
        for (size_t i = 0; i + 1 < reply->elements; i += 2)
            hash->fields.emplace(
                std::string(reply->element[i]->str, reply->element[i]->len),
                std::string(reply->element[i + 1]->str, reply->element[i + 1]->len));
        hash->exists = reply->elements > 0;
    }
    freeReplyObject(reply);
    if (result == 0) *out = std::move(hash);
    return result;
}

// Calls fn(const CachedHash &) with the object's hash, from the cache
// when it holds it.
template <typename Fn>
int with_hash(const PropdirStore *store, const char *object, Fn fn) {
    thread_local std::string key;
    build_key(store, object, &key);
    HashCache &cache = redis_cache();
    int rc = 0;
    const std::string &url = redis_of(store)->url;
    if (cache.with(url, key, [&](const CachedHash &hash) { rc = fn(hash); })) return rc;
    redis_watch(url, redis_of(store)->address);
    const uint64_t seen = cache.epoch();
    std::shared_ptr<CachedHash> hash;
    rc = fetch_from_server(store, key, &hash);
    if (rc) return rc;
    rc = fn(*hash);
    cache.insert(url, key, std::move(hash), seen);
    return rc;
}

// The keys of an object and of its parents, the store itself last.
std::vector<std::string> keys_with_parents(const PropdirStore *store, const char *object) {
    std::vector<std::string> keys{object_key(store, object)};
    if (strcmp(object, kStoreObject) == 0) return keys;
    std::string parent = object;
    for (size_t slash; (slash = parent.rfind('/')) != std::string::npos;) {
        parent.resize(slash);
        keys.push_back(object_key(store, parent.c_str()));
    }
    keys.push_back(object_key(store, kStoreObject));
    return keys;
}

// Runs a script over `keys` and `args`; its integer result into *result.
int run_script(const PropdirStore *store, const char *script, const std::vector<std::string> &keys,
               const std::vector<std::string> &args, long long *result) {
    std::vector<const char *> argv{kEval, script};
    const std::string key_count = std::to_string(keys.size());
    argv.push_back(key_count.c_str());
    std::vector<size_t> lens{strlen(kEval), strlen(script), key_count.size()};
    for (const auto *list : {&keys, &args})
        for (const std::string &s : *list) {
            argv.push_back(s.data());
            lens.push_back(s.size());
        }
    redisReply *reply = nullptr;
    int rc = call(store, static_cast<int>(argv.size()), argv.data(), lens.data(), &reply);
    if (rc) return rc;
    if (is_wrong_type(reply)) {
        rc = ENOTDIR;
    } else if (reply->type != REDIS_REPLY_INTEGER) {
        redis_trace(TRACE_LEVEL_ERROR, "propdir: script failed on %s: %s",
                    redis_of(store)->url.c_str(),
                    reply->type == REDIS_REPLY_ERROR ? reply->str : "unexpected reply");
        rc = EIO;
    } else {
        *result = reply->integer;
    }
    freeReplyObject(reply);
    // Our own change is seen at once, before its notification arrives.
    for (const std::string &key : keys) redis_cache().drop(key.data(), key.size());
    return rc;
}

// The notification thread's state is held across the fork so that the
// child's copy is whole; the connection and the cache are not: the child
// starts new ones, since threads of the parent may hold their locks.
void after_fork_prepare() {
    redis_watch_lock();  // also keeps forks of two threads from racing on the spares
    redis_fork_prepare_spares();
}

void after_fork_parent() { redis_watch_unlock(); }

// The child has no notification thread: its cache starts empty and off,
// and its first command opens a connection of its own.
void after_fork_child() {
    redis_watch_forget();
    redis_watch_unlock();
    redis_link_renew();
    redis_cache_renew();
}

int redis_set(PropdirStore *store, const char *object, const char *property, const char *value,
              size_t len, SetMode mode) {
    const bool existing = mode == SetMode::kExistingObject;
    const std::vector<std::string> keys = existing
                                              ? std::vector<std::string>{object_key(store, object)}
                                              : keys_with_parents(store, object);
    // An object stays readable: its whole reply within the client's bound.
    const std::string bound = std::to_string(kMaxReplyBytes);
    long long result = 0;
    const int rc =
        run_script(store, kSetScript, keys,
                   {property, std::string(value, len), existing ? "1" : "0", bound}, &result);
    if (rc) return rc;
    return result == 1 ? 0 : result < 0 ? EFBIG : ENOENT;
}

int redis_create_object(PropdirStore *store, const char *object) {
    return redis_set(store, object, "", "", 0, SetMode::kCreateObject);
}

int redis_object_present(PropdirStore *store, const char *object);

// The results of a server that is down, unreachable or slow, as opposed
// to an answer about the store.
bool is_outage(int rc) { return rc == ECONNREFUSED || rc == ETIMEDOUT || rc == EIO; }

int redis_open(const char *url, const char *path, bool create, PropdirStore **out) {
    static std::once_flag fork_handlers;
    std::call_once(fork_handlers,
                   [] { pthread_atfork(after_fork_prepare, after_fork_parent, after_fork_child); });
    RedisUrl address;
    if (parse_redis_url(url, &address) != 0) {
        redis_trace(TRACE_LEVEL_ERROR, "propdir: bad store URL \"%s\"", url);
        return EINVAL;
    }
    std::string name = kGlobalStoreName;
    if (path) {
        if (!*path) return ENOENT;
        const int rc = store_name(path, &name);
        if (rc) return rc;
        if (names_global_store(name)) name = kGlobalStoreName;
        // A key's store name ends at its first ':' and object names may
        // hold one: a store named with ':' would share keys with the
        // objects of another store.
        if (name.find(':') != std::string::npos) {
            redis_trace(TRACE_LEVEL_ERROR,
                        "propdir: store %s: a name with ':' has no keys of its own", name.c_str());
            return EINVAL;
        }
    }
    auto store = std::make_unique<RedisStore>(RedisStore{{}, url, address, std::move(name)});
    if (create) {
        const int rc = redis_create_object(store.get(), kStoreObject);
        if (rc) return rc;
    }
    // A store exists once its own object does, as its directory would.
    const int rc = redis_object_present(store.get(), kStoreObject);
    if (rc && !is_outage(rc)) return rc;
    // An outage must not decide whether the store exists: a process that
    // starts while the server is away gets its context, and each call
    // reports the outage until the server is back.
    if (rc)
        redis_trace(TRACE_LEVEL_WARNING, "propdir: store %s opened unchecked, %s unreachable: %s",
                    store->name.c_str(), url, strerror(rc));
    *out = store.release();
    return 0;
}

void redis_close(PropdirStore *store) { delete redis_of(store); }

int redis_read(PropdirStore *store, const char *object, const char *property, char *buf, size_t len,
               size_t *value_len) {
    return with_hash(store, object, [&](const CachedHash &hash) {
        const auto it = hash.fields.find(property);
        if (it == hash.fields.end()) return ENOENT;
        const std::string &value = it->second;
        if (value.size() > len) return ENOSPC;
        memcpy(buf, value.data(), value.size());
        *value_len = value.size();
        return 0;
    });
}

int redis_property_present(PropdirStore *store, const char *object, const char *property) {
    return with_hash(store, object, [&](const CachedHash &hash) {
        return hash.fields.count(property) ? 0 : ENOENT;
    });
}

int redis_object_present(PropdirStore *store, const char *object) {
    return with_hash(store, object,
                     [](const CachedHash &hash) { return hash.exists ? 0 : ENOENT; });
}

int redis_remove(PropdirStore *store, const char *object, const char *property) {
    long long result = 0;
    const int rc =
        run_script(store, kDeleteScript, {object_key(store, object)}, {property}, &result);
    return rc ? rc : (result == 1 ? 0 : ENOENT);
}

}  // namespace

const PropdirBackend kPropdirRedis = {
    redis_open,           redis_close, redis_read,   redis_property_present,
    redis_object_present, redis_set,   redis_remove, redis_create_object,
};

}  // namespace orvex
