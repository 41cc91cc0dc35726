// See propdir_cache.h.
#include "propdir_cache.h"

#include <mutex>

namespace orvex {
namespace {

// Bound the memory of a process that reads many objects, or large ones;
// past a bound the cache starts over, which costs only round trips. A
// value may take MiBs, so the entries are bounded by their bytes as well
// as by their number, and an object larger than kMaxEntryBytes (the
// store's values are short texts) is always read from the server.
constexpr size_t kMaxEntries = 4096;
constexpr size_t kMaxBytes = size_t{4} << 20;
constexpr size_t kMaxEntryBytes = size_t{64} << 10;
// What the containers add to each string held, roughly.
constexpr size_t kOverheadBytes = 64;

size_t bytes_of(const std::string &key, const CachedHash &hash) {
    size_t bytes = key.size() + kOverheadBytes;
    for (const auto &field : hash.fields)
        bytes += field.first.size() + field.second.size() + 2 * kOverheadBytes;
    return bytes;
}

}  // namespace

void HashCache::insert(const std::string &url, const std::string &key,
                       std::shared_ptr<const CachedHash> hash, uint64_t seen) {
    const size_t bytes = bytes_of(key, *hash);
    if (bytes > kMaxEntryBytes) return;
    std::unique_lock<std::shared_mutex> lock(mu_);
    if (!enabled_ || url != url_ || epoch_.load(std::memory_order_relaxed) != seen) return;
    erase_locked(key);
    if (entries_.size() >= kMaxEntries || bytes_ + bytes > kMaxBytes) clear_locked();
    entries_.emplace(key, Entry{std::move(hash), bytes});
    bytes_ += bytes;
}

void HashCache::erase_locked(const std::string &key) {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return;
    bytes_ -= it->second.bytes;
    entries_.erase(it);
}

void HashCache::clear_locked() {
    entries_.clear();
    bytes_ = 0;
}

void HashCache::drop(const char *key, size_t len) {
    std::unique_lock<std::shared_mutex> lock(mu_);
    epoch_.fetch_add(1, std::memory_order_acq_rel);
    erase_locked(std::string(key, len));
}

void HashCache::drop_all() {
    std::unique_lock<std::shared_mutex> lock(mu_);
    epoch_.fetch_add(1, std::memory_order_acq_rel);
    clear_locked();
}

void HashCache::reset(bool enabled, const std::string &url) {
    std::unique_lock<std::shared_mutex> lock(mu_);
    epoch_.fetch_add(1, std::memory_order_acq_rel);
    clear_locked();
    enabled_ = enabled;
    url_ = enabled ? url : std::string();
}

}  // namespace orvex
