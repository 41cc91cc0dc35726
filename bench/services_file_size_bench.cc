// Cost of the service lookups across services files of 1, 16 and 60 KiB
// and across entry positions (first, middle, last): the lookup by name
// (orvex_get_sid_ext + orvex_sid_get_port) should be flat in both, and so
// should the reverse lookup (orvex_port_get_service_name): it answers from
// an index built at load, and its traces come from the records stored with
// the entries, not from a walk of the lines; its growth with the file size
// is the curve reported. The files are the realistic mix (every FRU type,
// transport, placement mode and owners from the whole process-type table).
// Each position cycles through a window of consecutive entries that holds
// every FRU type and transport (the whole file when it is smaller), so
// positions and sizes compare the same mix; the reverse lookup asks for
// each entry's port number, or its endpoint name when it has none.
//
// A process reads its services file into memory once for its life, so each
// file size runs in a child process of its own. Across children, costs are
// compared only as multiples of a fixed calibration loop timed in
// alternating rounds with them in the same child, which cancels most of the
// machine's noise.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_support.h"
#include "orvex_platform.h"
#include "orvex_svcs.h"

namespace {

using orvex_bench::fmt;
using orvex_bench::summary_row;

constexpr int kSizesKiB[] = {1, 16, 60};
constexpr int kSizeCount = sizeof kSizesKiB / sizeof kSizesKiB[0];
constexpr int kPositions = 3;   // first, middle, last
constexpr size_t kWindow = 35;  // entries per position: 5 FRU types x 7 transports
constexpr size_t kCalibrationBytes = 4096;
constexpr double kMaxForwardSpread = 1.5;   // slowest / fastest forward lookup
constexpr double kMaxReverseGrowth = 20.0;  // reverse, 60 KiB / 1 KiB, last entry

// Results of the children, in a mapping shared with the parent.
struct Results {
    double forward[kSizeCount][kPositions];  // in calibration units
    double reverse[kSizeCount][kPositions];
    size_t entries[kSizeCount];
    size_t bytes[kSizeCount];
};
Results *g_results;

using orvex_bench::ServiceRequest;

// State of a child.
std::vector<ServiceRequest> g_requests;
orvex_svcs_handle_t *g_handle;
std::vector<char> g_calibration_buffer(kCalibrationBytes, 'a');

// The next request of the window at `position`, cycling.
const ServiceRequest &request_at(int position) {
    static size_t turn[kPositions];
    const size_t n = g_requests.size();
    const size_t w = std::min(kWindow, n);
    const size_t first = position == 0 ? 0 : position == 1 ? (n - w) / 2 : n - w;
    return g_requests[first + turn[position]++ % w];
}

void forward_lookup(int position) {
    benchmark::DoNotOptimize(orvex_bench::request_port(g_handle, request_at(position)).port);
}

void reverse_lookup(int position) {
    const ServiceRequest &r = request_at(position);
    char name[64];
    const char *portname = r.port ? nullptr : r.word.c_str();
    if (orvex_port_get_service_name(name, sizeof name, r.fru, r.port, portname) != 0) abort();
    benchmark::DoNotOptimize(name[0]);
}

// Fixed work that does not depend on the library or the file.
void calibration() {
    benchmark::DoNotOptimize(memchr(g_calibration_buffer.data(), 'b', kCalibrationBytes));
}

void BM_Forward(benchmark::State &state) {
    for (auto _ : state) forward_lookup(static_cast<int>(state.range(1)));
}

void BM_Reverse(benchmark::State &state) {
    for (auto _ : state) reverse_lookup(static_cast<int>(state.range(1)));
}

void BM_Calibration(benchmark::State &state) {
    for (auto _ : state) calibration();
}

void register_benchmarks() {
    for (int kib : kSizesKiB)
        for (int pos = 0; pos < kPositions; ++pos) {
            benchmark::RegisterBenchmark("BM_Forward", BM_Forward)
                ->ArgNames({"kib", "pos"})
                ->Args({kib, pos});
            benchmark::RegisterBenchmark("BM_Reverse", BM_Reverse)
                ->ArgNames({"kib", "pos"})
                ->Args({kib, pos});
        }
    benchmark::RegisterBenchmark("BM_Calibration", BM_Calibration);
}

std::string setup_child(int size_index) {
    const size_t bytes = static_cast<size_t>(kSizesKiB[size_index]) * 1024;
    const std::string text = orvex_bench::realistic_services_file(bytes, &g_requests);
    const std::string dir = orvex_bench::setup_services_process(text);
    if (orvex_services_init(&g_handle, nullptr, 0) != 0) abort();
    g_results->entries[size_index] = g_requests.size();
    g_results->bytes[size_index] = text.size();
    return dir;
}

void run_child(int size_index) {
    const std::string dir = setup_child(size_index);
    const std::string kib = std::to_string(kSizesKiB[size_index]);
    benchmark::RunSpecifiedBenchmarks(nullptr, "kib:" + kib + "/|BM_Calibration");
    for (int pos = 0; pos < kPositions; ++pos) {
        g_results->forward[size_index][pos] =
            orvex_bench::interleaved_ratio([pos] { forward_lookup(pos); }, calibration);
        g_results->reverse[size_index][pos] =
            orvex_bench::interleaved_ratio([pos] { reverse_lookup(pos); }, calibration);
    }
    orvex_bench::remove_tree(dir);
}

void print_summary() {
    printf("\nFile sizes and entries:");
    for (int s = 0; s < kSizeCount; ++s)
        printf("  %zu bytes / %zu entries", g_results->bytes[s], g_results->entries[s]);
    printf("\n\nCost in calibration units (first / middle / last entry):\n");
    double fastest = 0, slowest = 0;
    for (int s = 0; s < kSizeCount; ++s) {
        printf("  %2d KiB  forward", kSizesKiB[s]);
        for (int p = 0; p < kPositions; ++p) {
            const double v = g_results->forward[s][p];
            printf(" %8.3f", v);
            fastest = fastest == 0 || v < fastest ? v : fastest;
            slowest = v > slowest ? v : slowest;
        }
        printf("   reverse");
        for (int p = 0; p < kPositions; ++p) printf(" %8.3f", g_results->reverse[s][p]);
        printf("\n");
    }
    const double spread = fastest > 0 ? slowest / fastest : 0;
    summary_row("lookup by name, slowest / fastest of 1-60 KiB x first-last", fmt("%.2fx", spread),
                fmt("<= %.1fx", kMaxForwardSpread), spread > 0 && spread <= kMaxForwardSpread);
    const int last = kPositions - 1;
    const double r1 = g_results->reverse[0][last];
    for (int s = 1; s < kSizeCount; ++s) {
        const double growth = r1 > 0 ? g_results->reverse[s][last] / r1 : 0;
        const std::string figure =
            "reverse lookup, last entry, " + std::to_string(kSizesKiB[s]) + " KiB / 1 KiB";
        const double size_ratio =
            static_cast<double>(g_results->bytes[s]) / static_cast<double>(g_results->bytes[0]);
        if (s == kSizeCount - 1)
            summary_row(figure.c_str(), fmt("%.1fx", growth) + fmt(" (file %.0fx)", size_ratio),
                        fmt("< %.0fx", kMaxReverseGrowth), growth < kMaxReverseGrowth);
        else
            summary_row(figure.c_str(), fmt("%.1fx", growth) + fmt(" (file %.0fx)", size_ratio), "",
                        -1);
    }
    const double *r60 = g_results->reverse[kSizeCount - 1];
    const double mid_to_last = r60[1] > 0 ? r60[last] / r60[1] : 0;
    summary_row("reverse lookup, 60 KiB, last / middle entry", fmt("%.2fx", mid_to_last),
                "(2x when linear in position)", -1);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    register_benchmarks();
    void *shared =
        mmap(nullptr, sizeof(Results), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) abort();
    g_results = static_cast<Results *>(shared);
    memset(g_results, 0, sizeof *g_results);
    for (int s = 0; s < kSizeCount; ++s) {
        fflush(stdout);
        const pid_t pid = fork();
        if (pid < 0) abort();
        if (pid == 0) {
            run_child(s);
            fflush(stdout);
            _exit(0);
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            fprintf(stderr, "child for %d KiB failed\n", kSizesKiB[s]);
            return 1;
        }
    }
    print_summary();
    return 0;
}
