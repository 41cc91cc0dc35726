// Helpers shared by the platform components. Nothing here is exported.
#pragma once

#include <pthread.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <mutex>

namespace orvex {

// $ORVEX_SYSROOT without trailing slashes and its length ("" and 0 when
// unset): fixed paths are taken under it.
const char *platform_sysroot(size_t *len);

// Unsigned number of `len` bytes, decimal or 0x/0X hex, nothing else;
// false on junk, an empty text or overflow of 64 bits.
bool parse_u64(const char *text, size_t len, uint64_t *out);

// vsnprintf into buf (size > 0), always NUL-terminated, cut when long.
// The format comes from the caller (trace calls, message descriptors), so
// it cannot be a literal here; callers check it with their own attributes.
void format_message(char *buf, size_t size, const char *fmt, va_list ap);

// Length to write of a line that snprintf formatted into `line` (size
// bytes) with result `n`: a cut line still ends in a newline; 0 when
// formatting failed.
size_t finished_line_length(char *line, size_t size, int n);

// Opens `path` with `flags` (and `mode` when creating) without blocking
// (O_NONBLOCK|O_CLOEXEC are added), so a FIFO or a device in its place
// cannot hang the caller, and keeps it only when it is a regular file.
// The descriptor, or -errno; -EINVAL when the path is no regular file.
int open_regular(const char *path, int flags, unsigned mode = 0);

// Where a facility's lines go: the file named by the environment variable
// `env_name` (read at every line), else stderr.
struct OutputTarget {
    const char *env_name;
    std::atomic<bool> noticed{false};  // the stderr fallback has been explained
};

// Appends `line` (newline included) with one write(2) to the target's
// file, or to stderr when the variable is unset or empty. One write keeps
// lines of concurrent writers (threads or processes) whole. Never blocks
// on the file: only a regular file or the null device is written; a FIFO,
// another device, or a file that cannot be opened sends the line to
// stderr, with a one-time notice there naming the variable and the cause.
// errno is left as it was.
void write_line(OutputTarget *target, const char *line, size_t len);

// Append-only table of names, each given a stable index from 0. Lookups
// are lock-free: an entry is complete before the published count covers
// it; additions take a mutex. Names longer than kNameLen - 1 are cut, so
// names sharing such a prefix share an entry.
template <size_t kCapacity, size_t kNameLen>
class NameRegistry {
public:
    static constexpr size_t kNotFound = static_cast<size_t>(-1);

    size_t find(const char *name) const {
        const size_t len = strnlen(name, kNameLen - 1);
        const size_t count = count_.load(std::memory_order_acquire);
        for (size_t i = 0; i < count; ++i)
            if (entries_[i].len == len && memcmp(entries_[i].name, name, len) == 0) return i;
        return kNotFound;
    }

    // kNotFound when the table is full.
    size_t find_or_add(const char *name) {
        size_t index = find(name);
        if (index != kNotFound) return index;
        std::lock_guard<std::mutex> lock(mu_);
        index = find(name);
        if (index != kNotFound) return index;
        const size_t count = count_.load(std::memory_order_relaxed);
        if (count == kCapacity) return kNotFound;
        Entry &entry = entries_[count];
        entry.len = strnlen(name, kNameLen - 1);
        memcpy(entry.name, name, entry.len);
        entry.name[entry.len] = '\0';
        count_.store(count + 1, std::memory_order_release);
        return count;
    }

    // Name of a published entry, or nullptr.
    const char *name_at(size_t index) const {
        return index < count_.load(std::memory_order_acquire) ? entries_[index].name : nullptr;
    }

private:
    struct Entry {
        char name[kNameLen];
        size_t len;
    };
    // Count and lock ahead of the table: the first additions of a process
    // then touch one page of it, not also the one at its far end.
    std::atomic<size_t> count_{0};
    std::mutex mu_;
    Entry entries_[kCapacity] = {};
};

// A test hook (function and user pointer). Calls hold a read lock, so once
// set() returns no call of the previous hook is still running and its user
// object may be destroyed. Hooks may emit further traces (read locks nest).
template <typename Fn>
class HookSlot {
public:
    void set(Fn fn, void *user) {
        pthread_rwlock_wrlock(&lock_);
        fn_ = fn;
        user_ = user;
        pthread_rwlock_unlock(&lock_);
    }

    template <typename... Args>
    void call(Args... args) {
        pthread_rwlock_rdlock(&lock_);
        if (fn_) fn_(args..., user_);
        pthread_rwlock_unlock(&lock_);
    }

private:
    pthread_rwlock_t lock_ = PTHREAD_RWLOCK_INITIALIZER;
    Fn fn_ = nullptr;
    void *user_ = nullptr;
};

// Formatted messages are cut to this size (NUL included).
constexpr size_t kMessageMax = 1024;

}  // namespace orvex
