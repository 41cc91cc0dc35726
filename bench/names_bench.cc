// Name conversions: hot paths of every resolution and service lookup, each
// beside a string-keyed hash lookup of the same text measured in the same
// run (the floor of a conversion of text to code). Process types are a
// hashed table, the short tables (transports, FRU forms) are scanned; none
// allocates.
#include <string>
#include <unordered_map>

#include "bench_support.h"

namespace {

using orvex_bench::fmt;
using orvex_bench::summary_row;

constexpr int kReps = 9;

// Process-type lookup by row position: the first row, the last row, and a
// name in no row; then a transport name (matched ignoring case) and the
// FRU form tried after the shorter ones. The baseline looks up each text.
const char *const kTexts[] = {"OPROC_ZEPD_RP", "OPROC_TOPOD", "OPROC_NOT_A_PROCESS", "Native",
                              "bootstrap-plane"};
const char *const kOwnerCases[] = {"first row", "last row", "no row"};
constexpr int kTransport = 3;
constexpr int kFruLong = 4;

// The baseline: a hash table of every process-type name and the two other
// texts, asked for the same text held as a std::string (built once, as the
// service directory's benchmark holds its keys).
const std::unordered_map<std::string, int> &baseline_table() {
    static const std::unordered_map<std::string, int> table = [] {
        std::unordered_map<std::string, int> t;
        const std::vector<std::string> names = orvex_bench::process_type_names();
        for (size_t i = 0; i < names.size(); ++i) t.emplace(names[i], static_cast<int>(i));
        t.emplace(kTexts[kTransport], -2);
        t.emplace(kTexts[kFruLong], -3);
        return t;
    }();
    return table;
}

void spread(benchmark::internal::Benchmark *b) { orvex_bench::with_spread(b, kReps); }

int baseline_lookup(const std::string &text) {
    const auto &table = baseline_table();
    const auto it = table.find(text);
    return it == table.end() ? -1 : it->second;
}

void BM_OwnerStringToProct(benchmark::State &state) {
    const char *name = kTexts[state.range(0)];
    for (auto _ : state) {
        int err = 0;
        benchmark::DoNotOptimize(orvex_owner_string_to_proct(name, &err));
    }
}
BENCHMARK(BM_OwnerStringToProct)->DenseRange(0, 2)->Apply(spread);

void BM_HashLookup(benchmark::State &state) {
    const std::string name = kTexts[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(baseline_lookup(name));
}
BENCHMARK(BM_HashLookup)->DenseRange(0, kFruLong)->Apply(spread);

void BM_StringToIpctIgnoringCase(benchmark::State &state) {
    for (auto _ : state) {
        int err = 0;
        benchmark::DoNotOptimize(orvex_string_to_ipct(kTexts[kTransport], &err));
    }
}
BENCHMARK(BM_StringToIpctIgnoringCase)->Apply(spread);

void BM_StringToFruLongName(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(orvex_string_to_fru(kTexts[kFruLong]));
}
BENCHMARK(BM_StringToFruLongName)->Apply(spread);

void BM_FruToText(benchmark::State &state) {
    orvex_fru_t fru = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvex_fru_to_shortstring(fru, nullptr));
        fru = (fru + 1) % ORVEX_FRU_COUNT;
    }
}
BENCHMARK(BM_FruToText)->Apply(spread);

}  // namespace

int main(int argc, char **argv) {
    baseline_table();  // built before any timing
    return orvex_bench::run_benchmarks(argc, argv, [](const orvex_bench::RecordingReporter &r) {
        for (int i = 0; i < 3; ++i) {
            const std::string arg = "/" + std::to_string(i);
            const double ratio = r.ns("BM_OwnerStringToProct" + arg) / r.ns("BM_HashLookup" + arg);
            const std::string figure =
                std::string("owner name to process type / hash lookup, ") + kOwnerCases[i];
            summary_row(figure.c_str(), fmt("%.2fx", ratio), "", -1);
        }
        const std::string transport = "/" + std::to_string(kTransport);
        const std::string fru = "/" + std::to_string(kFruLong);
        summary_row(
            "transport name ignoring case / hash lookup",
            fmt("%.2fx", r.ns("BM_StringToIpctIgnoringCase") / r.ns("BM_HashLookup" + transport)),
            "", -1);
        summary_row("FRU long name to code / hash lookup",
                    fmt("%.2fx", r.ns("BM_StringToFruLongName") / r.ns("BM_HashLookup" + fru)), "",
                    -1);
        summary_row("FRU code to short name", r.spread("BM_FruToText"), "", -1);
    });
}
