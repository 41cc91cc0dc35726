// Slot geometry and resolution read the attribute store afresh at every
// call, many times per call by design. Reported per operation: attribute
// reads per call and cost per call (in attribute-read units); and the cost
// of one attribute read against a lookup of the same key in an in-memory
// hash map built from the same file, measured in alternating rounds.
// Goal: an attribute read costs at most 3 map lookups.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bench_support.h"
#include "orvex_platform.h"
#include "orvex_svcs.h"

namespace {

using orvex_bench::fmt;
using orvex_bench::summary_row;

constexpr double kMaxReadToMap = 3.0;
constexpr const char *kProbeKey = "PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_CC_PF";

std::string sysroot() { return std::string(ORVEX_EXAMPLES_DIR) + "/single-chassis"; }

// The same file as a plain hash map, keys and values as text.
struct MapStore {
    std::string text;  // owns the key bytes the views point into
    std::unordered_map<std::string_view, uint64_t> map;
};
MapStore g_map;
orvex_svcs_handle_t *g_handle;

void load_map() {
    std::ifstream in(sysroot() + "/etc/orvex/pexa.conf");
    std::stringstream ss;
    ss << in.rdbuf();
    g_map.text = ss.str();
    std::istringstream lines(g_map.text);
    std::string line;
    size_t at = 0;
    while (std::getline(lines, line)) {
        const size_t start = at;
        at += line.size() + 1;
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        g_map.map[std::string_view(g_map.text.data() + start, space)] =
            strtoull(line.c_str() + space + 1, nullptr, 0);
    }
}

void setup() {
    setenv("ORVEX_SYSROOT", sysroot().c_str(), 1);
    setenv("ORVEX_CHASSIS_PATH", (sysroot() + "/tmp/chassis").c_str(), 1);
    setenv("ORVEX_FRU", "rp", 1);
    setenv("ORVEX_FRU_LOCAL", "ORVEX_FRU_FP", 1);
    setenv("ORVEX_SLOT_LOCAL", "1", 1);
    unsetenv("ORVEX_DYNAMIC_LAUNCH");
    unsetenv("ORVEX_PEXA_FILE");
    trace_sim_set_level(TRACE_LEVEL_ERROR);
    if (orvex_services_init(&g_handle, nullptr, 0) != 0) abort();
    load_map();
}

const orvex_loc_t kCc3{ORVEX_FRU_CC, 3, 1, -1, 0};
const orvex_loc_t kRp1{ORVEX_FRU_RP, 1, -1, -1, 0};

void op_global_location_to_absolute() {
    benchmark::DoNotOptimize(orvex_global_location_to_absolute(&kCc3));
}
void op_slot_absolute() { benchmark::DoNotOptimize(orvex_slot_absolute(ORVEX_FRU_CC, 3)); }
void op_resolve_local() {
    orvex_loc_t loc;
    if (orvex_resolve_local(nullptr, &loc) != 0) abort();
    benchmark::DoNotOptimize(loc.slotnum);
}
void op_get_slot_addr() { benchmark::DoNotOptimize(orvex_get_slot_addr(1, kRp1, 0)); }
void op_pexa_read() { benchmark::DoNotOptimize(pexa_get_uint8(nullptr, kProbeKey, 0)); }
void op_map_lookup() {
    const char *key = kProbeKey;  // the caller's text, as the store gets it
    auto it = g_map.map.find(std::string_view(key, strlen(key)));
    benchmark::DoNotOptimize(it == g_map.map.end() ? 0 : it->second);
}

struct Op {
    const char *name;
    void (*fn)();
};
const Op kOps[] = {
    {"orvex_global_location_to_absolute", op_global_location_to_absolute},
    {"orvex_slot_absolute", op_slot_absolute},
    {"orvex_resolve_local (environment)", op_resolve_local},
    {"orvex_get_slot_addr", op_get_slot_addr},
};

void BM_Op(benchmark::State &state) {
    const Op &op = kOps[state.range(0)];
    const uint64_t before = pexa_sim_read_count();
    for (auto _ : state) op.fn();
    state.counters["pexa_reads_per_call"] = static_cast<double>(pexa_sim_read_count() - before) /
                                            static_cast<double>(state.iterations());
    state.SetLabel(op.name);
}
BENCHMARK(BM_Op)->DenseRange(0, sizeof kOps / sizeof kOps[0] - 1);

void BM_PexaRead(benchmark::State &state) {
    for (auto _ : state) op_pexa_read();
}
BENCHMARK(BM_PexaRead);

void BM_UnorderedMapLookup(benchmark::State &state) {
    for (auto _ : state) op_map_lookup();
}
BENCHMARK(BM_UnorderedMapLookup);

double reads_per_call(void (*fn)()) {
    constexpr int kCalls = 1000;
    const uint64_t before = pexa_sim_read_count();
    for (int i = 0; i < kCalls; ++i) fn();
    return static_cast<double>(pexa_sim_read_count() - before) / kCalls;
}

void print_summary() {
    printf("\nAttribute store: %zu keys (%s)\n", g_map.map.size(),
           (sysroot() + "/etc/orvex/pexa.conf").c_str());
    const double read_to_map = orvex_bench::interleaved_ratio(op_pexa_read, op_map_lookup);
    summary_row("pexa read / unordered_map lookup, same key", fmt("%.2fx", read_to_map),
                fmt("<= %.0fx", kMaxReadToMap), read_to_map <= kMaxReadToMap);
    for (const Op &op : kOps) {
        const double reads = reads_per_call(op.fn);
        const double cost = orvex_bench::interleaved_ratio(op.fn, op_pexa_read);
        const std::string figure = std::string(op.name) + ": pexa reads per call; cost / read";
        summary_row(figure.c_str(), fmt("%.0f reads", reads) + fmt("; %.1fx", cost), "", -1);
    }
}

}  // namespace

int main(int argc, char **argv) {
    setup();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    print_summary();
    return 0;
}
