// Warm service lookups on a realistic 60 KiB services file: by name
// (orvex_get_sid_ext + orvex_sid_get_port) for the first, middle and last
// entry, a missing key and the mix of every entry, each against a
// string-keyed hash lookup of the same key; by port against a direct
// table. Every figure is a ratio of medians of the same run, with min and
// max beside. Then the heap allocations on the path (platform allocator
// and C allocator) and the traces formatted with debug traces off.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_support.h"
#include "orvex_platform.h"
#include "orvex_svcs.h"

// ---- Counting C allocator: every malloc-family call while counting. ----

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void __libc_free(void *);

namespace {
std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_c_allocs{0};
void count_alloc() {
    if (g_counting.load(std::memory_order_relaxed))
        g_c_allocs.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" void *malloc(size_t n) {
    count_alloc();
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t n, size_t size) {
    count_alloc();
    return __libc_calloc(n, size);
}
extern "C" void *realloc(void *p, size_t n) {
    count_alloc();
    return __libc_realloc(p, n);
}
extern "C" void free(void *p) { __libc_free(p); }

namespace {

using orvex_bench::ServiceRequest;

constexpr size_t kFileBytes = 60 * 1024;
constexpr int kCountedLookups = 10000;
constexpr int kRepetitions = 9;
// Goals, each a ratio of medians measured in the same run.
constexpr double kMaxToHash = 7.0;         // by name, against a string-keyed hash lookup
constexpr double kMaxToDirectTable = 8.0;  // by port, against a direct table

struct World {
    std::string dir;
    std::vector<ServiceRequest> requests;  // one per entry, first to last
    orvex_svcs_handle_t *handle = nullptr;
    // Baselines over the same keys and ports.
    std::unordered_map<std::string, uint16_t> by_key;
    std::vector<uint16_t> direct;  // port -> entry index
};
World g;

enum Position { kFirst, kMiddle, kLast, kMissing, kMix };
const char *const kPositionNames[] = {"first", "middle", "last", "missing", "mix"};

void setup_process() {
    g.dir = orvex_bench::setup_services_process(
        orvex_bench::realistic_services_file(kFileBytes, &g.requests));
    if (orvex_services_init(&g.handle, nullptr, 0) != 0) abort();
    g.direct.assign(UINT16_MAX + 1u, 0);
    for (size_t i = 0; i < g.requests.size(); ++i) {
        g.by_key[g.requests[i].key] = static_cast<uint16_t>(i);
        if (g.requests[i].port) g.direct[g.requests[i].port] = static_cast<uint16_t>(i);
    }
}

// The requests a position cycles through: one entry, or every entry in
// file order (the realistic mix of FRU types, transports, placements and
// owners).
std::vector<const ServiceRequest *> requests_at(int position) {
    static const ServiceRequest missing{
        "nosuchsvc", ORVEX_FRU_FP, 1, ORVEX_IPCT_RIPC, "nosuchsvc-fp__ripc", 0, ""};
    const std::vector<ServiceRequest> &r = g.requests;
    switch (position) {
        case kFirst: return {&r.front()};
        case kMiddle: return {&r[r.size() / 2]};
        case kLast: return {&r.back()};
        case kMissing: return {&missing};
        default: break;
    }
    std::vector<const ServiceRequest *> all;
    for (const ServiceRequest &q : r) all.push_back(&q);
    return all;
}

// A missing service stops at the identifier: there is no port to ask.
uint16_t library_lookup(const ServiceRequest &r) {
    if (r.word.empty()) {
        const orvex_loc_t loc = {r.fru, static_cast<int16_t>(r.slot), 0, -1, 0};
        int err = 0;
        return static_cast<uint16_t>(
            orvex_get_sid_ext(&loc, r.name.c_str(), r.ipct, -1, g.handle, &err) & 1u);
    }
    return orvex_bench::request_port(g.handle, r).port;
}

void BM_Lookup(benchmark::State &state, int position) {
    const std::vector<const ServiceRequest *> rs = requests_at(position);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(library_lookup(*rs[i++ % rs.size()]));
}

// The floor: a string-keyed hash lookup of the same key.
void BM_HashLookup(benchmark::State &state, int position) {
    const std::vector<const ServiceRequest *> rs = requests_at(position);
    size_t i = 0;
    for (auto _ : state) {
        const auto it = g.by_key.find(rs[i++ % rs.size()]->key);
        benchmark::DoNotOptimize(it == g.by_key.end() ? 0 : it->second);
    }
}

// Reverse lookups of every numbered entry's port, and the direct table.
std::vector<const ServiceRequest *> numbered_requests() {
    std::vector<const ServiceRequest *> out;
    for (const ServiceRequest &r : g.requests)
        if (r.port) out.push_back(&r);
    return out;
}

void BM_ByPort(benchmark::State &state) {
    const std::vector<const ServiceRequest *> rs = numbered_requests();
    size_t i = 0;
    char name[64];
    for (auto _ : state) {
        const ServiceRequest &r = *rs[i++ % rs.size()];
        if (orvex_port_get_service_name(name, sizeof name, r.fru, r.port, nullptr) != 0) abort();
        benchmark::DoNotOptimize(name[0]);
    }
}

void BM_DirectTable(benchmark::State &state) {
    const std::vector<const ServiceRequest *> rs = numbered_requests();
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(g.direct[rs[i++ % rs.size()]->port]);
}

void register_benchmarks() {
    for (int p = kFirst; p <= kMix; ++p) {
        const std::string at = kPositionNames[p];
        orvex_bench::with_spread(
            benchmark::RegisterBenchmark(("BM_Lookup/" + at).c_str(), BM_Lookup, p), kRepetitions);
        orvex_bench::with_spread(
            benchmark::RegisterBenchmark(("BM_HashLookup/" + at).c_str(), BM_HashLookup, p),
            kRepetitions);
    }
    orvex_bench::with_spread(benchmark::RegisterBenchmark("BM_ByPort", BM_ByPort), kRepetitions);
    orvex_bench::with_spread(benchmark::RegisterBenchmark("BM_DirectTable", BM_DirectTable),
                             kRepetitions);
}

// ---- Figures after the runs. ----

std::atomic<int> g_traces{0};
void count_trace(const char *, int, const char *, void *) { g_traces.fetch_add(1); }

struct PathCounts {
    double tavlok_per_lookup, c_per_lookup, traces_per_lookup;
};

PathCounts count_path(int level) {
    trace_sim_set_level(level);
    setenv("ORVEX_TRACE_FILE", "/dev/null", 1);
    trace_sim_set_capture(count_trace, nullptr);
    const std::vector<const ServiceRequest *> rs = requests_at(kMix);
    library_lookup(*rs.back());  // warm: nothing left to set up on first use
    g_traces = 0;
    g_c_allocs = 0;
    const uint64_t tavlok_before = tavlok_sim_alloc_count();
    g_counting = true;
    for (int i = 0; i < kCountedLookups; ++i)
        library_lookup(*rs[static_cast<size_t>(i) % rs.size()]);
    g_counting = false;
    const double n = kCountedLookups;
    const PathCounts counts{static_cast<double>(tavlok_sim_alloc_count() - tavlok_before) / n,
                            static_cast<double>(g_c_allocs.load()) / n, g_traces.load() / n};
    trace_sim_set_capture(nullptr, nullptr);
    trace_sim_set_level(TRACE_LEVEL_ERROR);
    return counts;
}

bool print_goal(const char *figure, double value, double goal) {
    const bool met = value <= goal;
    printf("  %-44s %6.2fx  (goal <= %.0fx)  %s\n", figure, value, goal, met ? "ok" : "MISSED");
    return met;
}

void print_figures(const orvex_bench::RecordingReporter &r) {
    printf(
        "\nServices file: %zu entries in about %zu bytes (every FRU type, transport, placement;"
        " owners from the whole process-type table)\n",
        g.requests.size(), kFileBytes);
    printf("Medians (min..max) over %d repetitions, ns per lookup:\n", kRepetitions);
    for (const char *p : kPositionNames) {
        const std::string lib = std::string("BM_Lookup/") + p,
                          hash = std::string("BM_HashLookup/") + p;
        printf("  %-8s library %-28s hash %s\n", p, r.spread(lib).c_str(), r.spread(hash).c_str());
    }
    printf("  by port  library %-28s table %s\n", r.spread("BM_ByPort").c_str(),
           r.spread("BM_DirectTable").c_str());
    printf("Goals (ratios of medians of the same run):\n");
    for (const char *p : kPositionNames) {
        const std::string figure = std::string("by name / hash lookup, ") + p;
        print_goal(figure.c_str(),
                   r.ns(std::string("BM_Lookup/") + p) / r.ns(std::string("BM_HashLookup/") + p),
                   kMaxToHash);
    }
    print_goal("by port / direct table", r.ns("BM_ByPort") / r.ns("BM_DirectTable"),
               kMaxToDirectTable);
    const PathCounts quiet = count_path(TRACE_LEVEL_ERROR);
    const PathCounts loud = count_path(TRACE_LEVEL_DEBUG);
    const bool no_alloc = quiet.tavlok_per_lookup == 0 && quiet.c_per_lookup == 0 &&
                          loud.tavlok_per_lookup == 0 && loud.c_per_lookup == 0;
    orvex_bench::summary_row(
        "allocations per lookup (traces off and on)",
        orvex_bench::fmt("%.2f", quiet.tavlok_per_lookup + quiet.c_per_lookup +
                                     loud.tavlok_per_lookup + loud.c_per_lookup),
        "0", no_alloc);
    orvex_bench::summary_row("traces formatted per lookup, debug disabled",
                             orvex_bench::fmt("%.2f", quiet.traces_per_lookup), "0",
                             quiet.traces_per_lookup == 0);
    orvex_bench::summary_row("traces per lookup, debug enabled",
                             orvex_bench::fmt("%.2f", loud.traces_per_lookup), "", -1);
}

}  // namespace

int main(int argc, char **argv) {
    setup_process();
    register_benchmarks();
    const int rc = orvex_bench::run_benchmarks(argc, argv, print_figures);
    orvex_bench::remove_tree(g.dir);
    return rc;
}
