// See propdir_cache.h.
#include "propdir_cache.h"

#include <mutex>

namespace orvex {
namespace {

// Bounds the memory of a process that reads many objects; past it the
// cache starts over, which costs only round trips.
constexpr size_t kMaxEntries = 4096;

}  // namespace

void HashCache::insert(const std::string &url, const std::string &key,
                       std::shared_ptr<const CachedHash> hash, uint64_t seen) {
    std::unique_lock<std::shared_mutex> lock(mu_);
    if (!enabled_ || url != url_ || epoch_.load(std::memory_order_relaxed) != seen) return;
    if (entries_.size() >= kMaxEntries) entries_.clear();
    entries_[key] = std::move(hash);
}

void HashCache::drop(const char *key, size_t len) {
    std::unique_lock<std::shared_mutex> lock(mu_);
    epoch_.fetch_add(1, std::memory_order_acq_rel);
    entries_.erase(std::string(key, len));
}

void HashCache::drop_all() {
    std::unique_lock<std::shared_mutex> lock(mu_);
    epoch_.fetch_add(1, std::memory_order_acq_rel);
    entries_.clear();
}

void HashCache::reset(bool enabled, const std::string &url) {
    std::unique_lock<std::shared_mutex> lock(mu_);
    epoch_.fetch_add(1, std::memory_order_acq_rel);
    entries_.clear();
    enabled_ = enabled;
    url_ = enabled ? url : std::string();
}

}  // namespace orvex
