// Service lookups: orvex_get_sid_ext followed by orvex_sid_get_port, for
// the first and the last entry of a 60 KiB services file generated at
// start-up, against a plain scan of the text for the same request. After
// the runs the program prints the ratios the lookups are held to, the heap
// allocations made on the path (platform allocator and C allocator) and
// the traces formatted on it while debug traces are disabled.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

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
    if (g_counting.load(std::memory_order_relaxed)) g_c_allocs.fetch_add(1, std::memory_order_relaxed);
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

constexpr size_t kFileBytes = 60 * 1024;
constexpr int kSlot = 1;
constexpr int kCountedLookups = 10000;
constexpr double kMaxLastToFirst = 1.5;
constexpr double kMinScanToIndexed = 20.0;

// ---- The simulated process. ----

struct Setup {
    std::string dir;
    std::string text;           // the services file
    std::string first, last;    // service names of its first and last entries
    orvex_svcs_handle_t *handle = nullptr;
};

Setup g_setup;

std::string write_file(const std::string &path, const std::string &content) {
    FILE *f = fopen(path.c_str(), "w");
    if (!f || fwrite(content.data(), 1, content.size(), f) != content.size()) abort();
    fclose(f);
    return path;
}

// Entries of every transport and placement, on every FRU type, until the
// file holds 60 KiB; the first and the last are RIPC entries on FP.
std::string services_text(std::string *first, std::string *last) {
    static const char *const kFrus[] = {"fp", "cc", "fc", "bp"};
    struct Kind {
        const char *transport, *port_prefix, *owner, *placement;
    };
    static const Kind kKinds[] = {{"ripc", "", "OPROC_NRD", "fixed"},
                                  {"lipc", "sock", "OPROC_ZEPD_RP", "per_bay"},
                                  {"cipc", "", "OPROC_ANY", "fixed"},
                                  {"ripc", "", "OPROC_SELF", "per_bay"},
                                  {"mqipc", "q", "OPROC_NRD", "elastic"}};
    std::string text = "# generated services file of the lookup benchmark\n";
    *first = "svc00000";
    text += *first + "-fp__ripc ripc 7000 : OPROC_NRD fixed fp : first entry : :\n";
    char line[160];
    for (int i = 1;; ++i) {
        const char *fru = kFrus[i % 4];
        const Kind &k = kKinds[i % 5];
        snprintf(line, sizeof line,
                 "svc%05d-%s__%s %s %s%d : %s %s %s : generated entry %d : group orvex mode 0660 :\n",
                 i, fru, k.transport, k.transport, k.port_prefix, 7000 + i, k.owner, k.placement,
                 fru, i);
        if (text.size() + strlen(line) + 80 > kFileBytes) break;
        text += line;
    }
    *last = "svczzzzz";
    text += *last + "-fp__ripc ripc 9000 : OPROC_NRD fixed fp : last entry : :\n";
    return text;
}

void setup_process() {
    char tmpl[] = "/tmp/orvex_bench_XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    g_setup.dir = tmpl;
    g_setup.text = services_text(&g_setup.first, &g_setup.last);
    const std::string conf = write_file(g_setup.dir + "/global.service.conf", g_setup.text);
    const std::string pexa = write_file(g_setup.dir + "/pexa.conf",
                                        "PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_RP_PF 2\n"
                                        "PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_FP_PF 2\n"
                                        "PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_CC_PF 6\n"
                                        "PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_FC_PF 4\n"
                                        "PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_BP 2\n"
                                        "PEXAKEY_CHASSIS_ATTRS_MAX_BAYS_PER_FP 1\n");
    const std::string store = g_setup.dir + "/propdir";
    if (mkdir(store.c_str(), 0700) != 0) abort();
    setenv("ORVEX_SRVCONF_PATH", conf.c_str(), 1);
    setenv("ORVEX_PEXA_FILE", pexa.c_str(), 1);
    setenv("ORVEX_PROPDIR_GLOBAL", store.c_str(), 1);
    unsetenv("ORVEX_DYNAMIC_LAUNCH");
    trace_sim_set_level(TRACE_LEVEL_ERROR);
    if (orvex_services_init(&g_setup.handle, nullptr, 0) != 0) abort();
}

void remove_process_files() {
    for (const char *name : {"/global.service.conf", "/pexa.conf"})
        unlink((g_setup.dir + name).c_str());
    rmdir((g_setup.dir + "/propdir").c_str());
    rmdir(g_setup.dir.c_str());
}

const std::string &service(int which) { return which == 0 ? g_setup.first : g_setup.last; }

// ---- The library's lookup. ----

uint16_t indexed_lookup(const char *name) {
    static const orvex_loc_t fp = {ORVEX_FRU_FP, kSlot, 0, -1, 0};
    int err = 0;
    const orvex_sid_t sid = orvex_get_sid_ext(&fp, name, ORVEX_IPCT_RIPC, -1, g_setup.handle, &err);
    orvex_svc_port_t port;
    if (err || orvex_sid_get_port(g_setup.handle, sid, &port) != 0) abort();
    return port.port;
}

void BM_IndexedLookup(benchmark::State &state) {
    const char *name = service(static_cast<int>(state.range(0))).c_str();
    for (auto _ : state) benchmark::DoNotOptimize(indexed_lookup(name));
}
BENCHMARK(BM_IndexedLookup)->Arg(0)->Arg(1)->ArgName("last");

// ---- Baseline: the same request by a plain scan of the text. ----

// Finds the key at a line start with strstr from the start of the text,
// parses the entry there, then (as the port request does) parses it again
// and adds the slot to its port.
uint16_t scan_lookup(const char *text, const char *name) {
    char key[36];
    snprintf(key, sizeof key, "%s-fp__ripc", name);
    const size_t key_len = strlen(key);
    for (const char *p = text; (p = strstr(p, key)) != nullptr; p += key_len) {
        if (p != text && p[-1] != '\n') continue;
        char k[36], transport[36], port[36], colon[36], owner[36], loc[36], fru[36];
        if (sscanf(p, "%35s %35s %35s %35s", k, transport, port, colon) != 4) continue;
        if (strcmp(k, key) != 0 || strcasecmp(transport, "ripc") != 0) continue;
        const char *section = strchr(p, ':');
        if (!section || sscanf(section + 1, "%35s %35s %35s", owner, loc, fru) != 3) continue;
        if (strcmp(fru, "fp") != 0) continue;
        // The port request: the entry at the found offset, parsed again.
        if (sscanf(p, "%35s %35s %35s", k, transport, port) != 3) abort();
        return static_cast<uint16_t>(strtoul(port, nullptr, 10) + kSlot);
    }
    abort();
}

void BM_TextScanBaseline(benchmark::State &state) {
    const char *name = service(static_cast<int>(state.range(0))).c_str();
    const char *text = g_setup.text.c_str();
    for (auto _ : state) benchmark::DoNotOptimize(scan_lookup(text, name));
}
BENCHMARK(BM_TextScanBaseline)->Arg(0)->Arg(1)->ArgName("last");

// The same lookup with debug traces enabled (written to /dev/null): the
// formatting that disabled traces never do.
void BM_IndexedLookupDebugTraces(benchmark::State &state) {
    setenv("ORVEX_TRACE_FILE", "/dev/null", 1);
    trace_sim_set_level(TRACE_LEVEL_DEBUG);
    const char *name = g_setup.last.c_str();
    for (auto _ : state) benchmark::DoNotOptimize(indexed_lookup(name));
    trace_sim_set_level(TRACE_LEVEL_ERROR);
}
BENCHMARK(BM_IndexedLookupDebugTraces);

// ---- Figures after the runs. ----

// Keeps, per benchmark, the median of its repetitions when there are
// several, else its one run.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Iteration && !medians_.count(name))
                ns_[name] = run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                ns_[name] = run.GetAdjustedRealTime();
                medians_[name] = true;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double ns(const std::string &name) const {
        auto it = ns_.find(name);
        return it == ns_.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> ns_;
    std::map<std::string, bool> medians_;
};

std::atomic<int> g_traces{0};
void count_trace(const char *, int, const char *, void *) { g_traces.fetch_add(1); }

struct PathCounts {
    double tavlok_per_lookup, c_per_lookup, traces_per_lookup;
};

PathCounts count_path(int level) {
    trace_sim_set_level(level);
    setenv("ORVEX_TRACE_FILE", "/dev/null", 1);
    trace_sim_set_capture(count_trace, nullptr);
    indexed_lookup(g_setup.last.c_str());  // warm: nothing left to set up on first use
    g_traces = 0;
    g_c_allocs = 0;
    const uint64_t tavlok_before = tavlok_sim_alloc_count();
    g_counting = true;
    for (int i = 0; i < kCountedLookups; ++i) {
        indexed_lookup(g_setup.first.c_str());
        indexed_lookup(g_setup.last.c_str());
    }
    g_counting = false;
    const double n = 2.0 * kCountedLookups;
    const PathCounts counts{static_cast<double>(tavlok_sim_alloc_count() - tavlok_before) / n,
                            static_cast<double>(g_c_allocs.load()) / n, g_traces.load() / n};
    trace_sim_set_capture(nullptr, nullptr);
    trace_sim_set_level(TRACE_LEVEL_ERROR);
    return counts;
}

void print_figures(const RecordingReporter &r) {
    const double first = r.ns("BM_IndexedLookup/last:0");
    const double last = r.ns("BM_IndexedLookup/last:1");
    const double scan_last = r.ns("BM_TextScanBaseline/last:1");
    const double debug = r.ns("BM_IndexedLookupDebugTraces");
    const PathCounts quiet = count_path(TRACE_LEVEL_ERROR);
    const PathCounts loud = count_path(TRACE_LEVEL_DEBUG);
    printf("\nServices file: %zu bytes; lookup = orvex_get_sid_ext + orvex_sid_get_port\n",
           g_setup.text.size());
    printf("  last entry / first entry           %6.2fx  (goal <= %.1fx)  %s\n", last / first,
           kMaxLastToFirst, last / first <= kMaxLastToFirst ? "ok" : "MISSED");
    printf("  text scan / indexed, last entry    %6.1fx  (goal >= %.0fx)  %s\n", scan_last / last,
           kMinScanToIndexed, scan_last / last >= kMinScanToIndexed ? "ok" : "MISSED");
    printf("  allocations per lookup             tavlok %.2f, C allocator %.2f  %s\n",
           quiet.tavlok_per_lookup, quiet.c_per_lookup,
           quiet.tavlok_per_lookup == 0 && quiet.c_per_lookup == 0 ? "ok" : "MISSED");
    printf("  traces formatted, debug disabled   %.2f per lookup  %s\n", quiet.traces_per_lookup,
           quiet.traces_per_lookup == 0 ? "ok" : "MISSED");
    printf("  with debug enabled                 %.2f per lookup, %.1fx the cost\n",
           loud.traces_per_lookup, debug / last);
}

}  // namespace

int main(int argc, char **argv) {
    setup_process();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_figures(reporter);
    remove_process_files();
    return 0;
}
