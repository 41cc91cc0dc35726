// Load time of the attribute file at the first read of a process, by the
// number of keys. Each load runs in a fresh child process (the file is
// parsed once per process), which times its own first read; fork and
// exit are not counted. Reported: per-key cost at each size, and the
// ratio of per-key cost at 160k keys to 10k keys, measured in alternating
// rounds (min / median / max). Goal: the load is linear, the median ratio
// at most 2x.
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "orvex_platform.h"

namespace {

using orvex_bench::fmt;
using orvex_bench::summary_row;

constexpr int kKeyCounts[] = {10000, 40000, 160000, 320000};
constexpr int kSmallKeys = 10000;
constexpr int kLargeKeys = 160000;
constexpr double kMaxPerKeyGrowth = 2.0;
constexpr int kRatioRounds = 7;

std::string g_dir;
std::map<int, std::string> g_files;  // key count -> attribute file

std::string key_name(int i) {
    char name[48];
    snprintf(name, sizeof name, "PEXAKEY_CHASSIS_ATTRS_BENCH_%07d", i);
    return name;
}

// Keys of the width real ones have, numbers as values, in file order.
std::string attribute_file(int keys) {
    std::string text = "# generated attribute file of the load benchmark\n";
    text.reserve(static_cast<size_t>(keys) * 48);
    for (int i = 0; i < keys; ++i) text += key_name(i) + " " + std::to_string(i % 256) + "\n";
    return orvex_bench::write_file(g_dir + "/pexa." + std::to_string(keys) + ".conf", text);
}

// Seconds that a fresh process takes for its first read of the file of
// `keys` keys; aborts when the child fails or reads a wrong value.
double load_seconds(int keys) {
    double seconds = 0;
    const bool ok = orvex_bench::in_fresh_process(
        [&](double *out) {
            setenv("ORVEX_PEXA_FILE", g_files[keys].c_str(), 1);
            const std::string last = key_name(keys - 1);
            const auto t0 = std::chrono::steady_clock::now();
            const uint8_t value = pexa_get_uint8(nullptr, last.c_str(), 0);
            out[0] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            return value == (keys - 1) % 256;
        },
        &seconds, 1);
    if (!ok) abort();
    return seconds;
}

void BM_Load(benchmark::State &state) {
    const int keys = static_cast<int>(state.range(0));
    for (auto _ : state) state.SetIterationTime(load_seconds(keys));
    state.counters["keys"] = keys;
}

double per_key_ns(const orvex_bench::RecordingReporter &r, int keys) {
    const std::string name = "BM_Load/keys:" + std::to_string(keys) + "/manual_time";
    return r.ns(name) / keys;
}

void summary(const orvex_bench::RecordingReporter &r) {
    const double base = per_key_ns(r, kSmallKeys);
    printf("\nPer-key load cost (median of the runs above):\n");
    for (int keys : kKeyCounts)
        printf("  %7d keys  %7.1f ns/key  %5.2fx the 10k cost\n", keys, per_key_ns(r, keys),
               base > 0 ? per_key_ns(r, keys) / base : 0);
    for (int keys : kKeyCounts) {
        if (keys == kSmallKeys) continue;
        const std::string figure = "per-key load cost, " + std::to_string(keys / 1000) + "k / " +
                                   std::to_string(kSmallKeys / 1000) + "k keys (runs)";
        summary_row(figure.c_str(), fmt("%.2fx", base > 0 ? per_key_ns(r, keys) / base : 0), "",
                    -1);
    }
    // Alternating rounds, so that both sizes see the same machine load.
    std::vector<double> ratios;
    for (int round = 0; round < kRatioRounds; ++round) {
        const double small = load_seconds(kSmallKeys) / kSmallKeys;
        const double large = load_seconds(kLargeKeys) / kLargeKeys;
        ratios.push_back(large / small);
    }
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios[ratios.size() / 2];
    printf(
        "\nPer-key cost 160k / 10k keys over %d alternating rounds: min %.2fx  median %.2fx  "
        "max %.2fx  (goal <= %.1fx) %s\n",
        kRatioRounds, ratios.front(), median, ratios.back(), kMaxPerKeyGrowth,
        median <= kMaxPerKeyGrowth ? "met" : "MISSED");
    summary_row("per-key load cost, 160k / 10k keys (median of alternating rounds)",
                fmt("%.2fx", median) + fmt(" (min %.2fx", ratios.front()) +
                    fmt(", max %.2fx)", ratios.back()),
                fmt("<= %.1fx", kMaxPerKeyGrowth), median <= kMaxPerKeyGrowth);
    // An absolute time on a shared machine: for orientation only.
    summary_row("load of 160k keys at a process's first read",
                fmt("%.0f ms", per_key_ns(r, kLargeKeys) * kLargeKeys / 1e6), "", -1);
}

}  // namespace

int main(int argc, char **argv) {
    g_dir = orvex_bench::make_scratch_dir();
    for (int keys : kKeyCounts) {
        g_files[keys] = attribute_file(keys);
        benchmark::RegisterBenchmark("BM_Load", BM_Load)
            ->ArgName("keys")
            ->Arg(keys)
            ->UseManualTime();
    }
    const int rc = orvex_bench::run_benchmarks(argc, argv, summary);
    orvex_bench::remove_tree(g_dir);
    return rc;
}
