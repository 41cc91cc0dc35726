// Attribute store: "KEY VALUE" lines parsed once per process into an
// immutable open-addressing hash table. Readers load the current table
// through an atomic pointer and never lock; pexa_sim_set and
// pexa_sim_reload publish a new table. Replaced tables stay alive (chained
// from the current one) because a reader may still be probing them; they
// are small and replaced only by tests and tools.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orvex_platform.h"
#include "platform_internal.h"

namespace orvex {
namespace {

constexpr const char *kPexaFileEnv = "ORVEX_PEXA_FILE";
constexpr const char *kDefaultPexaFile = "/etc/orvex/pexa.conf";
constexpr const char *kTrueText = "true";
constexpr const char *kFalseText = "false";
constexpr const char kCommentMark = '#';
constexpr const char *kStringTypeName = "BYTE";
constexpr const char *kModuleName = "pexa";
constexpr uint64_t kByteMask = 0xff;
constexpr size_t kMinSlots = 16;
constexpr size_t kReadChunk = 4096;
// Far above any real attribute file; a larger one is refused unread.
constexpr size_t kPexaFileMax = 16u << 20;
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

Entry g_empty_slot[1];
const Snapshot g_empty_store = {g_empty_slot, 0, nullptr, nullptr};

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

// Growable list of entries; the last entry of a key wins.
struct EntryList {
    Entry *items = nullptr;
    size_t count = 0;
    size_t capacity = 0;
    bool failed = false;

    void add(const Entry &e) {
        for (size_t i = 0; i < count; ++i)
            if (items[i].hash == e.hash && items[i].key_len == e.key_len &&
                memcmp(items[i].key, e.key, e.key_len) == 0) {
                items[i] = e;
                return;
            }
        if (count == capacity) {
            const size_t grown = capacity ? capacity * 2 : kMinSlots;
            auto *bigger = static_cast<Entry *>(realloc(items, grown * sizeof(Entry)));
            if (!bigger) {
                failed = true;
                return;
            }
            items = bigger;
            capacity = grown;
        }
        items[count++] = e;
    }
    void remove(const char *key, size_t key_len) {
        for (size_t i = 0; i < count; ++i)
            if (items[i].key_len == key_len && memcmp(items[i].key, key, key_len) == 0) {
                items[i] = items[--count];
                return;
            }
    }
    ~EntryList() { free(items); }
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

// Publishes a table of `list`; nullptr when memory ran out.
const Snapshot *build_snapshot(const EntryList &list, const Snapshot *older,
                               const char *file_text = nullptr) {
    size_t slots = kMinSlots;
    while (slots < list.count * 2) slots *= 2;
    auto *store = static_cast<Snapshot *>(malloc(sizeof(Snapshot)));
    auto *table = static_cast<Entry *>(calloc(slots, sizeof(Entry)));
    if (!store || !table || list.failed) {
        free(store);
        free(table);
        return nullptr;
    }
    for (size_t i = 0; i < list.count; ++i) {
        size_t at = static_cast<size_t>(list.items[i].hash & (slots - 1));
        while (table[at].key) at = (at + 1) & (slots - 1);
        table[at] = list.items[i];
    }
    *store = {table, slots - 1, older, file_text};
    return store;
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

// Whole file, NUL-terminated, or nullptr when it is missing, unreadable,
// no regular file or longer than kPexaFileMax. The buffer is kept for the
// life of the process: entries point into it.
char *read_whole_file(const char *path) {
    const int fd = open_regular(path, O_RDONLY);
    if (fd < 0) return nullptr;
    char *data = nullptr;
    size_t used = 0;
    size_t capacity = 0;
    for (;;) {
        if (capacity - used < kReadChunk + 1) {
            capacity = capacity * 2 + kReadChunk + 1;
            auto *bigger = static_cast<char *>(realloc(data, capacity));
            if (!bigger) break;
            data = bigger;
        }
        const ssize_t n = read(fd, data + used, capacity - used - 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) {
                data[used] = '\0';
                close(fd);
                return data;
            }
            break;
        }
        used += static_cast<size_t>(n);
        if (used > kPexaFileMax) break;
    }
    free(data);
    close(fd);
    return nullptr;
}

void parse_into(char *data, EntryList *list) {
    for (char *line = data; line && *line;) {
        char *next = strchr(line, '\n');
        if (next) *next++ = '\0';
        char *key;
        size_t key_len;
        char *value;
        if (split_line(line, &key, &key_len, &value)) list->add(make_entry(key, key_len, value));
        line = next;
    }
}

const char *store_path(char *buf, size_t len) {
    const char *path = getenv(kPexaFileEnv);
    if (path && *path) return path;
    return platform_fixed_path(kDefaultPexaFile, buf, len) == 0 ? buf : nullptr;
}

// Table of the file as it is now (empty when the file cannot be read), or
// nullptr when memory ran out.
const Snapshot *load_file(const Snapshot *older) {
    char path_buf[kPathMax];
    const char *path = store_path(path_buf, sizeof path_buf);
    char *data = path ? read_whole_file(path) : nullptr;
    EntryList list;
    if (data) parse_into(data, &list);
    const Snapshot *store = build_snapshot(list, older, data);
    if (!store) free(data);
    return store;
}

void load_once() {
    const Snapshot *store = load_file(nullptr);
    g_current.store(store ? store : &g_empty_store, std::memory_order_release);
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

uint8_t read_uint8(const char *key) { return static_cast<uint8_t>(read_number(key) & kByteMask); }

void copy_entries(const Snapshot *store, EntryList *list) {
    for (size_t i = 0; i <= store->mask; ++i)
        if (store->slots[i].key) list->add(store->slots[i]);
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
    return static_cast<uint32_t>(read_number(key));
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

// The bounds are read as uint8 values, so an absent bound reads as 0 like
// any other absent key.
extern "C" int pexa_range_check_uint8(const void *store, const char *low_key,
                                      const char *high_key, uint8_t value) {
    (void)store;
    const uint8_t low = read_uint8(low_key);
    const uint8_t high = read_uint8(high_key);
    return low <= value && value <= high;
}

extern "C" int pexa_sim_set(const char *key, const char *text) {
    if (!valid_key(key)) return EINVAL;
    current_store();  // the file comes first, the override on top
    std::lock_guard<std::mutex> lock(g_write_mu);
    const Snapshot *store = g_current.load(std::memory_order_acquire);
    EntryList list;
    copy_entries(store, &list);
    const size_t key_len = strlen(key);
    char *key_copy = nullptr;
    char *text_copy = nullptr;
    if (text) {
        key_copy = trimmed_copy(key);
        text_copy = trimmed_copy(text);
        if (key_copy && text_copy) list.add(make_entry(key_copy, key_len, text_copy));
    } else {
        list.remove(key, key_len);
    }
    const Snapshot *next = (!text || (key_copy && text_copy)) ? build_snapshot(list, store)
                                                              : nullptr;
    if (!next) {
        free(key_copy);
        free(text_copy);
        return ENOMEM;
    }
    g_current.store(next, std::memory_order_release);
    return 0;
}

// Rereads the file; values set by pexa_sim_set are dropped.
extern "C" int pexa_sim_reload(void) {
    current_store();
    std::lock_guard<std::mutex> lock(g_write_mu);
    const Snapshot *next = load_file(g_current.load(std::memory_order_acquire));
    if (!next) return ENOMEM;
    g_current.store(next, std::memory_order_release);
    return 0;
}

extern "C" uint64_t pexa_sim_read_count(void) {
    uint64_t total = 0;
    for (const ReadShard &shard : g_read_shards) total += shard.count.load(std::memory_order_relaxed);
    return total;
}
