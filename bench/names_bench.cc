// Name conversions: hot paths of every resolution and service lookup.
// Each conversion is a scan of a constant table with no allocation.
#include <benchmark/benchmark.h>

#include "orvex_svcs.h"

namespace {

// Process-type lookup by row position: first row, last row, and a name in
// no row (the whole table is compared).
void BM_OwnerStringToProct(benchmark::State &state) {
    static const char *const kNames[] = {"OPROC_ZEPD_RP", "OPROC_TOPOD", "OPROC_NOT_A_PROCESS"};
    const char *name = kNames[state.range(0)];
    for (auto _ : state) {
        int err = 0;
        benchmark::DoNotOptimize(orvex_owner_string_to_proct(name, &err));
    }
}
BENCHMARK(BM_OwnerStringToProct)->DenseRange(0, 2);

void BM_StringToIpctIgnoringCase(benchmark::State &state) {
    for (auto _ : state) {
        int err = 0;
        benchmark::DoNotOptimize(orvex_string_to_ipct("Native", &err));
    }
}
BENCHMARK(BM_StringToIpctIgnoringCase);

// The slowest FRU form: enumeration and short names are tried first.
void BM_StringToFruLongName(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(orvex_string_to_fru("bootstrap-plane"));
}
BENCHMARK(BM_StringToFruLongName);

void BM_FruToText(benchmark::State &state) {
    orvex_fru_t fru = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvex_fru_to_shortstring(fru, nullptr));
        fru = (fru + 1) % ORVEX_FRU_COUNT;
    }
}
BENCHMARK(BM_FruToText);

}  // namespace

BENCHMARK_MAIN();
