// Service lookups (a realistic mix of entries) from 1, 2, 4 and 8 threads
// at once, each thread with its own handle: with no lock on the lookup
// path, throughput grows with the threads (up to the cores the machine has
// free) and the CPU time per lookup stays flat. Reported: the throughput
// ratios and the CPU time per lookup beside them.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "orvex_platform.h"
#include "orvex_svcs.h"

namespace {

using orvex_bench::fmt;
using orvex_bench::summary_row;

constexpr size_t kFileBytes = 16 * 1024;
constexpr int kMaxThreads = 8;
// Below this many cores the 8-thread figure says more about the machine
// than about the library, and no goal is applied.
constexpr long kCoresForGoal = 8;
constexpr double kMinScaling = 4.0;

std::vector<orvex_bench::ServiceRequest> g_requests;
std::string g_dir;

void setup() {
    g_dir = orvex_bench::setup_services_process(
        orvex_bench::realistic_services_file(kFileBytes, &g_requests));
}

// The calling thread's own handle, created on its first lookup.
orvex_svcs_handle_t *thread_handle() {
    thread_local orvex_svcs_handle_t *handle = nullptr;
    if (!handle && orvex_services_init(&handle, nullptr, 0) != 0) abort();
    return handle;
}

void BM_LookupPerThread(benchmark::State &state) {
    orvex_svcs_handle_t *h = thread_handle();
    size_t i = static_cast<size_t>(state.thread_index());
    for (auto _ : state)
        benchmark::DoNotOptimize(orvex_bench::request_port(h, g_requests[i++ % g_requests.size()]));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_LookupPerThread)->ThreadRange(1, kMaxThreads)->UseRealTime();

void print_summary(const orvex_bench::RecordingReporter &r) {
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    const double one = r.counter("BM_LookupPerThread/real_time/threads:1", "items_per_second");
    printf("\nThroughput relative to one thread (%ld cores online):\n", cores);
    for (int t = 2; t <= kMaxThreads; t *= 2) {
        const std::string run = "BM_LookupPerThread/real_time/threads:" + std::to_string(t);
        const double ratio = one > 0 ? r.counter(run, "items_per_second") / one : 0;
        printf("  %d threads: %.2fx the throughput, CPU time per lookup %.1f ns (1 thread: %.1f)\n",
               t, ratio, r.cpu_ns(run), r.cpu_ns("BM_LookupPerThread/real_time/threads:1"));
        const std::string figure =
            "lookup throughput, " + std::to_string(t) + " threads / 1 thread";
        if (t == kMaxThreads && cores >= kCoresForGoal)
            summary_row(figure.c_str(), fmt("%.1fx", ratio), fmt(">= %.0fx", kMinScaling),
                        ratio >= kMinScaling);
        else
            summary_row(figure.c_str(), fmt("%.1fx", ratio), "", -1);
    }
    const std::string most = "BM_LookupPerThread/real_time/threads:" + std::to_string(kMaxThreads);
    summary_row("CPU time per lookup, 8 threads / 1 thread",
                fmt("%.2fx", r.cpu_ns(most) / r.cpu_ns("BM_LookupPerThread/real_time/threads:1")),
                "", -1);
}

}  // namespace

int main(int argc, char **argv) {
    setup();
    const int rc = orvex_bench::run_benchmarks(argc, argv, print_summary);
    orvex_bench::remove_tree(g_dir);
    return rc;
}
