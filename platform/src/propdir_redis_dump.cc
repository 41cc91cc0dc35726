// Lists every store, object and property on a Redis server in key order,
// for orvexctl store dump.
#include <errno.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "orvex_platform.h"
#include "propdir_redis.h"

namespace orvex {
namespace {

// Walks a Redis server in two passes over one connection of its own, apart from the process's
// shared link and cache. The first pass collects every key under the store's prefix with SCAN,
// then sorts them and removes repeats. The second reads each key with HGETALL and hands its
// properties to the caller's callback, sorted by name. The callback runs only after the whole scan
// has succeeded, and the first error in either pass ends the dump.
constexpr const char *kScanCount = "1000";
constexpr const char *kObjectMarker = ".";

// The deadline starts anew for each command, so the timeout bounds one exchange and not the whole
// dump.
int command(redisContext *c, std::initializer_list<const char *> words, redisReply **reply) {
    return redis_run(c, redis_deadline(redis_timeout_ms()), words, reply);
}

// Bounds of a dump's scan: a server whose cursor never comes back to "0"
// must not hold the dump for ever, nor fill the process with keys. Far
// beyond any property store: a round examines about kScanCount keys.
constexpr int kMaxScanRounds = 1 << 16;
constexpr size_t kMaxDumpKeys = size_t{1} << 20;

int scan_keys(redisContext *c, std::vector<std::string> *keys) {
    const std::string pattern = std::string(kKeyPrefix) + "*";
    std::string cursor = "0";
    int rounds = 0;
    do {
        // Checked before each request, so the list can pass the key limit by what one reply
        // brings.
        if (++rounds > kMaxScanRounds || keys->size() > kMaxDumpKeys) {
            redis_trace(TRACE_LEVEL_ERROR,
                        "propdir: the server's scan of a store dump passes %d rounds or %zu keys",
                        kMaxScanRounds, kMaxDumpKeys);
            return EIO;
        }
        redisReply *reply = nullptr;
        const int rc = command(
            c, {"SCAN", cursor.c_str(), "MATCH", pattern.c_str(), "COUNT", kScanCount}, &reply);
        if (rc) return rc;
        const bool ok = reply->type == REDIS_REPLY_ARRAY && reply->elements == 2 &&
                        reply->element[0]->type == REDIS_REPLY_STRING &&
                        redis_strings_only(reply->element[1]);
        if (ok) {
            // Copied out because the reply that owns the text is freed before the next round sends
            // the cursor back.
            cursor.assign(reply->element[0]->str, reply->element[0]->len);
            const redisReply *found = reply->element[1];
            for (size_t i = 0; i < found->elements; ++i)
                keys->emplace_back(found->element[i]->str, found->element[i]->len);
        }
        freeReplyObject(reply);
        if (!ok) return EIO;
    } while (cursor != "0");
    // SCAN may return a key more than once; sorting puts repeats side by side, which std::unique
    // needs.
    std::sort(keys->begin(), keys->end());
    keys->erase(std::unique(keys->begin(), keys->end()), keys->end());
    return 0;
}

// "orvex:<store>:<object>": store names are "global" or paths without
// ':', so the object starts after the second ':'.
bool split_key(const std::string &key, std::string *store, std::string *object) {
    const size_t start = strlen(kKeyPrefix);
    // For "orvex:global:a:b" the search starts at 6 and finds the colon at 12: store "global",
    // object "a:b", later colons included.
    const size_t colon = key.find(':', start);
    if (colon == std::string::npos) return false;
    *store = key.substr(start, colon - start);
    *object = key.substr(colon + 1);
    return !store->empty() && !object->empty();
}

int dump_key(redisContext *c, const std::string &key, propdir_sim_dump_fn fn, void *user) {
    std::string store, object;
    if (!split_key(key, &store, &object)) return 0;
    redisReply *reply = nullptr;
    if (const int rc = command(c, {"HGETALL", key.c_str()}, &reply)) return rc;
    // Another reply type, such as the error for a key that holds no hash, is passed over below
    // without failing the dump.
    if (reply->type == REDIS_REPLY_ARRAY && !redis_strings_only(reply)) {
        freeReplyObject(reply);
        return EIO;
    }
    if (reply->type == REDIS_REPLY_ARRAY) {
        std::vector<std::pair<std::string, std::string>> fields;
        // HGETALL answers with a flat list of name, value, name, value.
        for (size_t i = 0; i + 1 < reply->elements; i += 2)
            fields.emplace_back(
                std::string(reply->element[i]->str, reply->element[i]->len),
                std::string(reply->element[i + 1]->str, reply->element[i + 1]->len));
        std::sort(fields.begin(), fields.end());
        bool any = false;
        for (const auto &[name, value] : fields) {
            if (name == kObjectMarker) continue;
            fn(store.c_str(), object.c_str(), name.c_str(), value.data(), value.size(), user);
            any = true;
        }
        // An object with no property besides the marker is still reported, once, with a null name.
        if (!any) fn(store.c_str(), object.c_str(), nullptr, nullptr, 0, user);
    }
    freeReplyObject(reply);
    return 0;
}

}  // namespace
}  // namespace orvex

using namespace orvex;

extern "C" int propdir_sim_dump(const char *url, propdir_sim_dump_fn fn, void *user) {
    RedisUrl address;
    if (!fn || parse_redis_url(url, &address) != 0) return EINVAL;
    int rc = 0;
    redisContext *c = redis_connect(address, redis_timeout_ms(), &rc);
    if (!c) return rc;
    std::vector<std::string> keys;
    rc = scan_keys(c, &keys);
    // Objects reported before a failure stay reported; the caller learns of it from the return
    // value.
    for (size_t i = 0; !rc && i < keys.size(); ++i) rc = dump_key(c, keys[i], fn, user);
    redisFree(c);
    return rc;
}
