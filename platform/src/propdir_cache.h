// Per-process cache of the property store's hashes read so far. Entries
// are dropped by keyspace notifications (by another thread); the epoch
// makes a read that raced with a drop stay out of the cache, so an entry
// is never older than the last notification received.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace orvex {

// One object's hash as the server held it; `exists` false for a key that
// was absent (absence is cached too: creation notifies like a change).
struct CachedHash {
    bool exists = false;
    std::unordered_map<std::string, std::string> fields;
};

// The cache mirrors one server (and database), the one whose notifications
// the process follows: stores on any other are always read from their
// server, never answered with the mirrored server's entries.
class HashCache {
public:
    // Calls fn(const CachedHash &) under the read lock when `key` of the
    // server at `url` is cached and the cache is on; false otherwise.
    template <typename Fn>
    bool with(const std::string &url, const std::string &key, Fn fn) const {
        std::shared_lock<std::shared_mutex> lock(mu_);
        if (!enabled_ || url != url_) return false;
        const auto it = entries_.find(key);
        if (it == entries_.end()) return false;
        fn(*it->second.hash);
        return true;
    }
    // Read before asking the server; give it back to insert().
    uint64_t epoch() const { return epoch_.load(std::memory_order_acquire); }
    // Keeps `hash` of the server at `url` unless the cache mirrors another,
    // something was dropped since `seen` was read, or the hash is too large
    // to keep (the cache is bounded in bytes as well as in entries).
    void insert(const std::string &url, const std::string &key,
                std::shared_ptr<const CachedHash> hash, uint64_t seen);
    void drop(const char *key, size_t len);
    void drop_all();
    // Empties the cache and turns it off (every read goes to the server),
    // or on for the server at `url`.
    void reset(bool enabled, const std::string &url = std::string());

private:
    struct Entry {
        std::shared_ptr<const CachedHash> hash;
        size_t bytes;  // what it holds, as the bounds count it
    };
    void erase_locked(const std::string &key);
    void clear_locked();

    mutable std::shared_mutex mu_;
    std::unordered_map<std::string, Entry> entries_;
    size_t bytes_ = 0;  // of all entries
    std::atomic<uint64_t> epoch_{0};
    bool enabled_ = false;
    std::string url_;  // of the server mirrored while enabled
};

}  // namespace orvex
