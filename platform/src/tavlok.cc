// Allocator: the C allocator with a header recording the block's type, so
// tests can count live blocks per type name and force allocation failure.
#include <errno.h>
#include <stdlib.h>

#include <climits>
#include <cstddef>

#include "orvex_platform.h"
#include "platform_internal.h"

namespace orvex {
namespace {

constexpr const char *kFailAfterEnv = "ORVEX_TAVLOK_FAIL_AFTER";
constexpr size_t kMaxTypes = 128;
constexpr size_t kTypeNameLen = 64;
constexpr uint32_t kLiveMagic = 0x7a7b0c11u;
constexpr uint32_t kFreedMagic = 0xdeadb10cu;
constexpr long long kNoFailure = -1;     // budget value: never fail
constexpr long long kBudgetUnread = -2;  // the environment has not been read yet
// Blocks of a null type name, or beyond the table, are counted here.
constexpr const char *kOtherType = "(other)";

// Keeps the user block aligned as malloc's own blocks are.
struct alignas(alignof(std::max_align_t)) BlockHeader {
    uint32_t magic;
    uint32_t type;
};
static_assert(sizeof(BlockHeader) % alignof(std::max_align_t) == 0, "header keeps alignment");

NameRegistry<kMaxTypes, kTypeNameLen> g_types;
std::atomic<size_t> g_live[kMaxTypes];
std::atomic<uint64_t> g_alloc_count{0};
// Allocations still allowed to succeed, or kNoFailure.
std::atomic<long long> g_budget{kBudgetUnread};

// Sets the budget from the environment unless it is set already. Threads
// that race here read the same variable, and only the first store counts:
// no once-control is needed (its wake-up would be a system call in every
// process's first allocation).
void read_budget_env() {
    const char *text = getenv(kFailAfterEnv);
    uint64_t n = 0;
    long long budget = kNoFailure;
    if (text && parse_u64(text, strlen(text), &n) && n <= static_cast<uint64_t>(LLONG_MAX))
        budget = static_cast<long long>(n);
    long long expected = kBudgetUnread;
    g_budget.compare_exchange_strong(expected, budget);
}

// Takes one allocation from the budget; false when the budget is spent.
bool allocation_allowed() {
    long long budget = g_budget.load(std::memory_order_relaxed);
    if (budget == kBudgetUnread) {
        read_budget_env();
        budget = g_budget.load(std::memory_order_relaxed);
    }
    while (budget != kNoFailure) {
        if (budget == 0) return false;
        if (g_budget.compare_exchange_weak(budget, budget - 1, std::memory_order_relaxed))
            return true;
    }
    return true;
}

uint32_t type_index(const char *type_name) {
    size_t index = g_types.find_or_add(type_name ? type_name : kOtherType);
    if (index == decltype(g_types)::kNotFound) index = g_types.find_or_add(kOtherType);
    // The table is full and "(other)" was never added: count under entry 0.
    if (index == decltype(g_types)::kNotFound) index = 0;
    return static_cast<uint32_t>(index);
}

void *finish_block(void *raw, const char *type_name) {
    if (!raw) return nullptr;
    auto *header = static_cast<BlockHeader *>(raw);
    header->magic = kLiveMagic;
    header->type = type_index(type_name);
    g_live[header->type].fetch_add(1, std::memory_order_relaxed);
    g_alloc_count.fetch_add(1, std::memory_order_relaxed);
    return header + 1;
}

}  // namespace
}  // namespace orvex

using namespace orvex;

extern "C" void *__tavlok_calloc(size_t nmemb, size_t size, const char *type_name,
                                 const char *module) {
    (void)module;
    if (size != 0 && nmemb > (SIZE_MAX - sizeof(BlockHeader)) / size) {
        errno = ENOMEM;
        return nullptr;
    }
    if (!allocation_allowed()) {
        errno = ENOMEM;
        return nullptr;
    }
    return finish_block(calloc(1, sizeof(BlockHeader) + nmemb * size), type_name);
}

extern "C" void *__tavlok_malloc(size_t size, const char *type_name, const char *module) {
    (void)module;
    if (size > SIZE_MAX - sizeof(BlockHeader) || !allocation_allowed()) {
        errno = ENOMEM;
        return nullptr;
    }
    return finish_block(malloc(sizeof(BlockHeader) + size), type_name);
}

extern "C" void __tavlok_free(void *ptr) {
    if (!ptr) return;
    auto *header = static_cast<BlockHeader *>(ptr) - 1;
    PLATFORM_ASSERT(header->magic == kLiveMagic);  // not ours, or freed twice
    header->magic = kFreedMagic;
    g_live[header->type].fetch_sub(1, std::memory_order_relaxed);
    free(header);
}

extern "C" size_t tavlok_sim_live(const char *type_name) {
    if (!type_name) return 0;
    const size_t index = g_types.find(type_name);
    return index == decltype(g_types)::kNotFound ? 0
                                                 : g_live[index].load(std::memory_order_relaxed);
}

extern "C" uint64_t tavlok_sim_alloc_count(void) {
    return g_alloc_count.load(std::memory_order_relaxed);
}

extern "C" void tavlok_sim_fail_after(long n) {
    g_budget.store(n < 0 ? kNoFailure : static_cast<long long>(n), std::memory_order_relaxed);
}
