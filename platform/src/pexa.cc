// Attribute store: "KEY VALUE" lines parsed once per process into an
// immutable open-addressing hash table. Readers load the current table
// through an atomic pointer and never lock; pexa_sim_set and
// pexa_sim_reload publish a new table. Replaced tables stay alive (chained
// from the current one) because a reader may still be probing them; they
// are small and replaced only by tests and tools.
//
// The file is read without blocking, only when it is a regular file, and
// up to kMaxFileSize. A missing file is an empty store (every key absent);
// one that exists but cannot be read stops the process at its first read
// with a fatal trace, since an empty store would pass for a platform
// without slots or features. pexa_sim_reload answers the same causes as
// errno values instead.
#include <errno.h>
#include <stdlib.h>

#include "orvex_platform.h"
#include "platform_internal.h"
#include "regular_file.h"

namespace orvex {
namespace {

constexpr const char *kPexaFileEnv = "ORVEX_PEXA_FILE";
constexpr const char *kDefaultPexaFile = "/etc/orvex/pexa.conf";
constexpr const char *kTrueText = "true";
constexpr const char *kFalseText = "false";
constexpr const char kCommentMark = '#';
constexpr const char *kStringTypeName = "BYTE";
constexpr const char *kModuleName = "pexa";
constexpr size_t kMinSlots = 16;
// Real attribute files hold a few hundred keys in some KiB; a file past
// this bound is not one (a device, a runaway writer) and is refused.
constexpr size_t kMaxFileSize = 16u << 20;
constexpr size_t kErrorTextMax = 128;
constexpr size_t kPathMax = 4096;
constexpr size_t kCacheLine = 64;
constexpr size_t kReadShards = 64;

enum class Kind : uint8_t { kNumber, kBoolean, kText };

struct Entry {
    uint64_t hash;
    const char *key;  // nullptr: empty slot
    size_t key_len;
    const char *text;  // the value as written (every kind), NUL-terminated
    uint64_t number;   // numbers, and 1/0 for booleans
    Kind kind;
};

struct Snapshot {
    Entry *slots;
    size_t mask;  // slot count - 1; the count is a power of two, at most half full
    const Snapshot *older;
    // The file text that keys and values of a loaded table point into; held
    // here so that it stays referenced even when no entry points into it.
    const char *file_text;
};

// MurmurHash64A over the key's bytes: word-at-a-time, so a lookup costs
// about what a std::unordered_map<std::string> lookup costs.
uint64_t hash_key(const char *key, size_t len) {
    constexpr uint64_t kMul = 0xc6a4a7935bd1e995ull;
    constexpr int kShift = 47;
    constexpr uint64_t kSeed = 0x8445d61a4e774912ull;
    constexpr size_t kWord = sizeof(uint64_t);
    constexpr unsigned kBitsPerByte = 8;
    uint64_t h = kSeed ^ (len * kMul);
    const size_t words = len / kWord;
    for (size_t i = 0; i < words; ++i) {
        uint64_t k;
        memcpy(&k, key + i * kWord, kWord);
        k *= kMul;
        k ^= k >> kShift;
        k *= kMul;
        h ^= k;
        h *= kMul;
    }
    const size_t tail = len % kWord;
    if (tail) {
        uint64_t k = 0;
        for (size_t i = 0; i < tail; ++i)
            k |= static_cast<uint64_t>(static_cast<unsigned char>(key[words * kWord + i]))
                 << (kBitsPerByte * i);
        h ^= k;
        h *= kMul;
    }
    h ^= h >> kShift;
    h *= kMul;
    h ^= h >> kShift;
    return h;
}

// On a cache line of its own: every read loads it.
alignas(kCacheLine) std::atomic<const Snapshot *> g_current{nullptr};
pthread_once_t g_load_once = PTHREAD_ONCE_INIT;
std::mutex g_write_mu;  // serialises publishers
// Reads are counted in per-thread shards, each on its own cache line, so
// that threads reading at once never write a shared line on the read path.
struct alignas(kCacheLine) ReadShard {
    std::atomic<uint64_t> count{0};
};
ReadShard g_read_shards[kReadShards];
std::atomic<size_t> g_next_shard{0};

void count_read() {
    thread_local const size_t shard =
        g_next_shard.fetch_add(1, std::memory_order_relaxed) % kReadShards;
    g_read_shards[shard].count.fetch_add(1, std::memory_order_relaxed);
}

const Entry *find_in(const Snapshot *store, const char *key) {
    const size_t len = strlen(key);
    const uint64_t hash = hash_key(key, len);
    // The mask fits size_t, so the masked hash does too (also with a 32-bit size_t).
    for (size_t i = static_cast<size_t>(hash & store->mask);; i = (i + 1) & store->mask) {
        const Entry &e = store->slots[i];
        if (!e.key) return nullptr;
        if (e.hash == hash && e.key_len == len && memcmp(e.key, key, len) == 0) return &e;
    }
}

// ---- Building a table ----

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool same_key(const Entry &a, const Entry &b) {
    return a.hash == b.hash && a.key_len == b.key_len && memcmp(a.key, b.key, a.key_len) == 0;
}

// An open-addressing table under construction, kept at most half full by
// doubling, so that building it costs linear time in the entries put.
// put() replaces an entry of the same key: the last line of a key wins.
class TableBuilder {
public:
    TableBuilder() = default;
    TableBuilder(const TableBuilder &) = delete;
    TableBuilder &operator=(const TableBuilder &) = delete;
    ~TableBuilder() { free(slots_); }

    // False once memory has run out; the table is then unusable.
    bool put(const Entry &e) {
        if (failed_ || ((count_ + 1) * 2 > slot_count() && !grow())) return false;
        Entry &slot = probe(slots_, mask_, e);
        if (!slot.key) ++count_;
        slot = e;
        return true;
    }

    // Every entry of `store` except those of `skip_key` (may be nullptr).
    bool put_all(const Snapshot *store, const char *skip_key, size_t skip_len) {
        for (size_t i = 0; i <= store->mask; ++i) {
            const Entry &e = store->slots[i];
            if (!e.key) continue;
            if (skip_key && e.key_len == skip_len && memcmp(e.key, skip_key, skip_len) == 0)
                continue;
            if (!put(e)) return false;
        }
        return true;
    }

    // Hands the table to a new snapshot chained to `older`; nullptr when
    // memory ran out (now or before).
    const Snapshot *publish(const Snapshot *older, const char *file_text) {
        if (!slots_ && !failed_) grow();
        auto *store = failed_ ? nullptr : static_cast<Snapshot *>(malloc(sizeof(Snapshot)));
        if (!store) return nullptr;
        *store = {slots_, mask_, older, file_text};
        slots_ = nullptr;
        mask_ = 0;
        count_ = 0;
        return store;
    }

private:
    size_t slot_count() const { return slots_ ? mask_ + 1 : 0; }

    // The slot of e's key in a table of mask + 1 slots: its entry or the
    // empty slot where it belongs.
    static Entry &probe(Entry *slots, size_t mask, const Entry &e) {
        // The mask fits size_t, so the masked hash does too (also with a 32-bit size_t).
        size_t at = static_cast<size_t>(e.hash & mask);
        while (slots[at].key && !same_key(slots[at], e)) at = (at + 1) & mask;
        return slots[at];
    }

    bool grow() {
        const size_t old_count = slot_count();
        const size_t new_count = old_count ? old_count * 2 : kMinSlots;
        auto *bigger = new_count > SIZE_MAX / sizeof(Entry)
                           ? nullptr
                           : static_cast<Entry *>(calloc(new_count, sizeof(Entry)));
        if (!bigger) {
            failed_ = true;
            return false;
        }
        for (size_t i = 0; i < old_count; ++i)
            if (slots_[i].key) probe(bigger, new_count - 1, slots_[i]) = slots_[i];
        free(slots_);
        slots_ = bigger;
        mask_ = new_count - 1;
        return true;
    }

    Entry *slots_ = nullptr;
    size_t mask_ = 0;
    size_t count_ = 0;
    bool failed_ = false;
};

Entry make_entry(const char *key, size_t key_len, const char *text) {
    Entry e{};
    e.key = key;
    e.key_len = key_len;
    e.hash = hash_key(key, key_len);
    e.text = text;
    e.kind = Kind::kText;
    if (strcmp(text, kTrueText) == 0 || strcmp(text, kFalseText) == 0) {
        e.kind = Kind::kBoolean;
        e.number = strcmp(text, kTrueText) == 0;
    } else if (parse_u64(text, strlen(text), &e.number)) {
        e.kind = Kind::kNumber;
    }
    return e;
}

// Splits one line in place into key and value; false for blank lines and
// comments.
bool split_line(char *line, char **key, size_t *key_len, char **value) {
    while (is_blank(*line)) ++line;
    if (*line == '\0' || *line == kCommentMark) return false;
    char *end = line;
    while (*end && !is_blank(*end)) ++end;
    *key = line;
    *key_len = static_cast<size_t>(end - line);
    char *text = end;
    while (is_blank(*text)) ++text;
    size_t text_len = strlen(text);
    while (text_len > 0 && is_blank(text[text_len - 1])) --text_len;
    text[text_len] = '\0';
    (*key)[*key_len] = '\0';  // after the value was found: it may end the line
    *value = text;
    return true;
}

uint16_t trace_module() {
    static uint16_t id;
    if (!__atomic_load_n(&id, __ATOMIC_ACQUIRE)) trace_register_module(kModuleName, &id, nullptr);
    return __atomic_load_n(&id, __ATOMIC_ACQUIRE);
}

// A NUL byte inside a line would cut it short as a C string, so such a
// line is skipped whole, with a warning, rather than read as a shorter
// key or value.
void warn_nul_line(const char *path, size_t line_number) {
    trace_emit(trace_module(), TRACE_LEVEL_WARNING,
               "Attribute file %s:%zu holds a NUL byte: line skipped", path, line_number);
}

// Parses the `size` bytes of `data` (another process's writing: they may
// hold NUL bytes) line by line, in place. False when memory ran out.
bool parse_into(const char *path, char *data, size_t size, TableBuilder *table) {
    char *const end = data + size;
    size_t line_number = 0;
    for (char *line = data; line < end;) {
        ++line_number;
        char *line_end = static_cast<char *>(memchr(line, '\n', static_cast<size_t>(end - line)));
        if (!line_end) line_end = end;  // the last line, with no newline
        char *next = line_end < end ? line_end + 1 : end;
        const size_t line_len = static_cast<size_t>(line_end - line);
        if (memchr(line, '\0', line_len)) {
            warn_nul_line(path, line_number);
            line = next;
            continue;
        }
        *line_end = '\0';  // the newline, or the NUL after the data
        char *key;
        size_t key_len;
        char *value;
        if (split_line(line, &key, &key_len, &value) &&
            !table->put(make_entry(key, key_len, value)))
            return false;
        line = next;
    }
    return true;
}

int resolve_path(char *buf, size_t len) {
    const char *path = getenv(kPexaFileEnv);
    if (!path || !*path) return platform_fixed_path(kDefaultPexaFile, buf, len);
    const size_t path_len = strnlen(path, len);
    if (path_len == len) return ENAMETOOLONG;
    memcpy(buf, path, path_len + 1);
    return 0;
}

// The file does not exist: every key then reads as absent.
bool is_missing(int err) { return err == ENOENT || err == ENOTDIR; }

// The attribute file as it is now, read and parsed but not yet published.
struct LoadedFile {
    char path[kPathMax] = "";
    char *text = nullptr;  // owned until published; entries point into it
    TableBuilder table;
    LoadedFile() = default;
    LoadedFile(const LoadedFile &) = delete;
    LoadedFile &operator=(const LoadedFile &) = delete;
    ~LoadedFile() { free(text); }
};

// 0, a missing file included (an empty table), or why the file that
// exists cannot be read: not a regular file (EINVAL), too large (EFBIG),
// out of memory, or the errno of open or read.
int read_file(LoadedFile *file) {
    int err = resolve_path(file->path, sizeof file->path);
    if (err) return err;
    size_t size = 0;
    err = read_regular_file(file->path, kMaxFileSize, &file->text, &size);
    if (is_missing(err)) return 0;
    if (err) return err;
    return parse_into(file->path, file->text, size, &file->table) ? 0 : ENOMEM;
}

// Publishes the loaded table as the current one; ENOMEM leaves the
// current table in place. The caller holds g_write_mu, or is the once
// routine that publishes the first table.
int publish_file(LoadedFile *file) {
    const Snapshot *next =
        file->table.publish(g_current.load(std::memory_order_acquire), file->text);
    if (!next) return ENOMEM;
    file->text = nullptr;  // the snapshot holds it now
    g_current.store(next, std::memory_order_release);
    return 0;
}

// An attribute file that exists but cannot be read would make every
// attribute read as absent: the process would run as a platform without
// slots or features. It stops instead, naming the file and the cause.
[[noreturn]] void stop_unreadable(const char *path, int err) {
    char buf[kErrorTextMax];
    trace_emit(trace_module(), TRACE_LEVEL_FATAL, "Cannot load attribute file %s: %s", path,
               regular_file_error_text(err, buf, sizeof buf));
    abort();
}

void load_once() {
    LoadedFile file;
    int err = read_file(&file);
    if (!err) err = publish_file(&file);
    if (err) stop_unreadable(file.path, err);
}

const Snapshot *current_store() {
    const Snapshot *store = g_current.load(std::memory_order_acquire);
    if (store) return store;
    pthread_once(&g_load_once, load_once);
    return g_current.load(std::memory_order_acquire);
}

const Entry *lookup(const char *key) {
    if (!key) return nullptr;
    count_read();
    return find_in(current_store(), key);
}

uint64_t read_number(const char *key) {
    const Entry *e = lookup(key);
    return e && e->kind != Kind::kText ? e->number : 0;
}

int read_boolean(const char *key) { return read_number(key) != 0; }

// A number beyond the width it is read at reads as 0, as an absent key
// does, with a warning: its low bits would pass for a plausible value
// (300 read as 44), while callers take 0 for "none".
uint64_t read_within(const char *key, uint64_t max, const char *type) {
    const uint64_t number = read_number(key);
    if (number <= max) return number;
    trace_emit(trace_module(), TRACE_LEVEL_WARNING,
               "Attribute %s = %llu is out of range for %s: read as 0", key,
               static_cast<unsigned long long>(number), type);
    return 0;
}

uint8_t read_uint8(const char *key) {
    return static_cast<uint8_t>(read_within(key, UINT8_MAX, "uint8"));
}

bool valid_key(const char *key) {
    if (!key || !*key) return false;
    for (const char *p = key; *p; ++p)
        if (is_blank(*p)) return false;
    return true;
}

// A heap copy of `text` with surrounding blanks dropped, as a file value.
char *trimmed_copy(const char *text) {
    while (is_blank(*text)) ++text;
    size_t len = strlen(text);
    while (len > 0 && is_blank(text[len - 1])) --len;
    auto *copy = static_cast<char *>(malloc(len + 1));
    if (!copy) return nullptr;
    memcpy(copy, text, len);
    copy[len] = '\0';
    return copy;
}

}  // namespace
}  // namespace orvex

using namespace orvex;

// `store` and `flags` select nothing: there is one store, the local one.
extern "C" uint8_t pexa_get_uint8(const void *store, const char *key, int flags) {
    (void)store;
    (void)flags;
    return read_uint8(key);
}

extern "C" uint32_t pexa_get_uint32(const void *store, const char *key, int flags) {
    (void)store;
    (void)flags;
    return static_cast<uint32_t>(read_within(key, UINT32_MAX, "uint32"));
}

extern "C" int pexa_get_boolean(const void *store, const char *key, int flags) {
    (void)store;
    (void)flags;
    return read_boolean(key);
}

extern "C" uint8_t pexa_get_uint8_local_chassis(const char *key, int flags) {
    (void)flags;
    return read_uint8(key);
}

extern "C" int pexa_get_boolean_local_chassis(const char *key, int flags) {
    (void)flags;
    return read_boolean(key);
}

extern "C" char *pexa_get_string_local_chassis(const char *key, int flags, int options,
                                               uint8_t *failed) {
    (void)flags;
    (void)options;
    const Entry *e = lookup(key);
    char *copy = nullptr;
    if (e) {
        const size_t len = strlen(e->text);
        copy = static_cast<char *>(__tavlok_malloc(len + 1, kStringTypeName, kModuleName));
        if (copy) memcpy(copy, e->text, len + 1);
    }
    if (failed) *failed = copy ? 0 : 1;
    return copy;
}

// The bounds are compared whole with the value, not cut to 8 bits: a high
// bound of 256 admits every value rather than wrapping to 0. An absent
// bound reads as 0 like any other absent key.
extern "C" int pexa_range_check_uint8(const void *store, const char *low_key, const char *high_key,
                                      uint8_t value) {
    (void)store;
    const uint64_t low = read_number(low_key);
    const uint64_t high = read_number(high_key);
    return low <= value && value <= high;
}

extern "C" int pexa_sim_set(const char *key, const char *text) {
    if (!valid_key(key)) return EINVAL;
    current_store();  // the file comes first, the override on top
    const size_t key_len = strlen(key);
    char *key_copy = text ? trimmed_copy(key) : nullptr;
    char *text_copy = text ? trimmed_copy(text) : nullptr;
    if (text && (!key_copy || !text_copy)) {
        free(key_copy);
        free(text_copy);
        return ENOMEM;
    }
    std::lock_guard<std::mutex> lock(g_write_mu);
    const Snapshot *store = g_current.load(std::memory_order_acquire);
    TableBuilder table;
    bool built = table.put_all(store, key, key_len);
    if (built && text) built = table.put(make_entry(key_copy, key_len, text_copy));
    const Snapshot *next = built ? table.publish(store, nullptr) : nullptr;
    if (!next) {
        free(key_copy);
        free(text_copy);
        return ENOMEM;
    }
    g_current.store(next, std::memory_order_release);
    return 0;
}

// Rereads the file; values set by pexa_sim_set are dropped. The file is
// read before the lock is taken. A file that cannot be read leaves the
// current table in place and answers why (see read_file).
extern "C" int pexa_sim_reload(void) {
    current_store();
    LoadedFile file;
    const int err = read_file(&file);
    if (err) return err;
    std::lock_guard<std::mutex> lock(g_write_mu);
    return publish_file(&file);
}

extern "C" uint64_t pexa_sim_read_count(void) {
    uint64_t total = 0;
    for (const ReadShard &shard : g_read_shards)
        total += shard.count.load(std::memory_order_relaxed);
    return total;
}
