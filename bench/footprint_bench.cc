// Resident memory the library adds to a process: at load (its pages that
// relocation touched) plus the growth of the process's resident set over
// start-up with a 60 KiB services file mapped and every entry looked up
// once; with, as parts of it, the library pages touched, the mapped file
// and the heap the library holds (which may lie in pages that were already
// resident). Per extra thread: a thread that creates a handle and looks up
// a service, against a thread that does nothing (so the thread's own stack
// is not counted). Printed in KiB.
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "orvex_platform.h"
#include "orvex_svcs.h"

namespace {

using orvex_bench::fmt;
using orvex_bench::summary_row;

constexpr size_t kFileBytes = 60 * 1024;
constexpr int kExtraThreads = 16;
constexpr double kKiB = 1024.0;
constexpr double kMaxHeapToFile = 1.5;

// VmRSS of the process, in KiB.
double rss_kib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return strtod(line.c_str() + 6, nullptr);
    return 0;
}

// Sum of Rss (KiB) of the mappings whose path contains any of `parts`.
double mapped_rss_kib(const std::vector<std::string> &parts) {
    std::ifstream in("/proc/self/smaps");
    std::string line;
    bool counting = false;
    double total = 0;
    while (std::getline(in, line)) {
        // A mapping's header line starts with its address range.
        const size_t dash = line.find('-');
        if (dash != std::string::npos && dash > 0 &&
            isxdigit(static_cast<unsigned char>(line[0])) && line.find(':') > dash &&
            line.compare(0, 4, "Rss:") != 0) {
            counting = false;
            for (const auto &p : parts)
                if (line.find(p) != std::string::npos) counting = true;
            continue;
        }
        if (counting && line.compare(0, 4, "Rss:") == 0) total += strtod(line.c_str() + 4, nullptr);
    }
    return total;
}

double heap_kib() { return static_cast<double>(mallinfo2().uordblks) / kKiB; }

const std::vector<std::string> kLibraries = {"liborvex_svcs.so", "liborvex_platform.so"};

struct World {
    std::string dir, conf;
    std::vector<orvex_bench::ServiceRequest> requests;
};
World g;

void setup_files() {
    std::vector<orvex_bench::ServiceRequest> requests;
    const std::string text = orvex_bench::realistic_services_file(kFileBytes, &requests);
    for (const auto &r : requests) g.requests.push_back(r);
    g.dir = orvex_bench::setup_services_process(text);
    g.conf = g.dir + "/global.service.conf";
}

void lookup(orvex_svcs_handle_t *h, const orvex_bench::ServiceRequest &r) {
    benchmark::DoNotOptimize(orvex_bench::request_port(h, r));
}

// Threads that do `work`, then stay alive until measured.
double rss_per_thread_kib(bool use_library) {
    std::mutex mu;
    std::condition_variable cv;
    int ready = 0;
    bool release = false;
    const double before = rss_kib();
    std::vector<std::thread> threads;
    for (int i = 0; i < kExtraThreads; ++i)
        threads.emplace_back([&, i] {
            if (use_library) {
                orvex_svcs_handle_t *h = nullptr;
                if (orvex_services_init(&h, nullptr, 0) != 0) abort();
                lookup(h, g.requests[static_cast<size_t>(i) % g.requests.size()]);
            }
            std::unique_lock<std::mutex> lock(mu);
            ++ready;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        });
    double after;
    {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return ready == kExtraThreads; });
        after = rss_kib();
        release = true;
        cv.notify_all();
    }
    for (auto &t : threads) t.join();
    return (after - before) / kExtraThreads;
}

}  // namespace

int main() {
    const double at_load = mapped_rss_kib(kLibraries);
    setup_files();

    const double rss0 = rss_kib(), heap0 = heap_kib(), libs0 = mapped_rss_kib(kLibraries);
    orvex_svcs_handle_t *h = nullptr;
    if (orvex_services_init(&h, nullptr, 0) != 0) abort();
    for (const auto &r : g.requests) lookup(h, r);
    const double rss1 = rss_kib(), heap1 = heap_kib(), libs1 = mapped_rss_kib(kLibraries);
    const double file = mapped_rss_kib({g.conf});

    const double process = rss1 - rss0 + at_load;
    const double heap = heap1 - heap0;
    const double libs = libs1 - libs0;
    printf("Resident memory added by the library (KiB), %zu-byte services file, %zu entries:\n",
           static_cast<size_t>(kFileBytes), g.requests.size());
    printf("  library pages at load            %8.1f\n", at_load);
    printf("  resident set growth over use     %8.1f, of which:\n", rss1 - rss0);
    printf("    library pages touched          %8.1f\n", libs);
    printf("    mapped services file           %8.1f\n", file);
    printf("    heap held by the library       %8.1f\n", heap);
    printf("  total per process                %8.1f\n", process);

    const double bare = rss_per_thread_kib(false);
    const double with_library = rss_per_thread_kib(true);
    printf("  per extra thread: bare %.1f, with a handle and a lookup %.1f\n", bare, with_library);

    summary_row("footprint per process (load + start-up + 60 KiB file)", fmt("%.0f KiB", process),
                "", -1);
    // The services image is memory of the process's own: the copy of the
    // file and the records and indexes over it.
    const double file_kib = static_cast<double>(kFileBytes) / kKiB;
    summary_row("heap held by the library / services file (60 KiB)", fmt("%.2fx", heap / file_kib),
                fmt("<= %.1fx", kMaxHeapToFile), heap / file_kib <= kMaxHeapToFile);
    summary_row("footprint per extra thread (handle, thread_data, store context)",
                fmt("%.1f KiB", with_library - bare), "", -1);
    orvex_bench::remove_tree(g.dir);
    return 0;
}
