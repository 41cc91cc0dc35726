// Resident memory the library adds to a process, measured from a plain C
// program (footprint_probe.c), so that it includes what a C caller pays:
// the probe loads the library, starts it up with a 60 KiB services file
// and looks up every entry once; a bare build of the same program without
// the library gives what any C process holds. Figures: the difference of
// their resident sets, the library's pages at load and after use, and the
// heap the library holds; median (min..max) over fresh processes. Per
// extra thread (in this process): a thread that creates a handle and looks
// up a service, against a thread that does nothing (so the thread's own
// stack is not counted). Printed in KiB.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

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
constexpr int kProbeRuns = 7;

// VmRSS of the process, in KiB.
double rss_kib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return strtod(line.c_str() + 6, nullptr);
    return 0;
}

struct World {
    std::string dir, request_file;
    std::vector<orvex_bench::ServiceRequest> requests;
};
World g;

void setup_files() {
    std::vector<orvex_bench::ServiceRequest> requests;
    const std::string text = orvex_bench::realistic_services_file(kFileBytes, &requests);
    for (const auto &r : requests) g.requests.push_back(r);
    g.dir = orvex_bench::setup_services_process(text);
    std::string lines;
    for (const auto &r : g.requests)
        lines += r.name + " " + std::to_string(r.fru) + " " + std::to_string(r.slot) + " " +
                 std::to_string(r.ipct) + "\n";
    g.request_file = orvex_bench::write_file(g.dir + "/requests", lines);
}

// The "key value" lines of one run of `probe` (a fresh process with this
// process's environment); aborts when it fails.
std::vector<std::pair<std::string, double>> run_probe(const char *probe) {
    int fds[2];
    if (pipe(fds) != 0) abort();
    const pid_t pid = fork();
    if (pid < 0) abort();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl(probe, probe, g.request_file.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "%s failed (status %d)\n", probe, status);
        abort();
    }
    std::vector<std::pair<std::string, double>> values;
    std::istringstream in(out);
    std::string key;
    double value;
    while (in >> key >> value) values.emplace_back(key, value);
    return values;
}

using orvex_bench::Spread;
using orvex_bench::spread_of;

// Median, min and max of each probe value over kProbeRuns fresh processes.
std::string shown(const Spread &s) {
    return fmt("%.1f", s.median) + fmt(" (%.1f", s.min) + fmt("..%.1f)", s.max);
}

struct ProbeFigures {
    Spread rss, libs_at_load, libs, heap;
};

ProbeFigures probe_figures(const char *probe) {
    std::vector<double> rss, libs_at_load, libs, heap;
    for (int i = 0; i < kProbeRuns; ++i)
        for (const auto &kv : run_probe(probe)) {
            if (kv.first == "rss") rss.push_back(kv.second);
            if (kv.first == "libs_at_load") libs_at_load.push_back(kv.second);
            if (kv.first == "libs") libs.push_back(kv.second);
            if (kv.first == "heap") heap.push_back(kv.second);
        }
    if (rss.size() != kProbeRuns || heap.size() != kProbeRuns) abort();
    return ProbeFigures{spread_of(rss), spread_of(libs_at_load), spread_of(libs), spread_of(heap)};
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
    setup_files();
    const ProbeFigures with = probe_figures(ORVEX_FOOTPRINT_PROBE);
    const ProbeFigures bare = probe_figures(ORVEX_FOOTPRINT_PROBE_BARE);
    const double process = with.rss.median - bare.rss.median;
    const double heap = with.heap.median;

    printf(
        "Resident memory (KiB) of a plain C program, %zu-byte services file, %zu entries,\n"
        "median (min..max) over %d fresh processes:\n",
        static_cast<size_t>(kFileBytes), g.requests.size(), kProbeRuns);
    printf("  resident set, with the library     %s\n", shown(with.rss).c_str());
    printf("  resident set, bare C program       %s\n", shown(bare.rss).c_str());
    printf("  library pages at load              %s\n", shown(with.libs_at_load).c_str());
    printf("  library pages after use            %s\n", shown(with.libs).c_str());
    printf("  heap held by the library           %s\n", shown(with.heap).c_str());
    printf("  total per process (difference)     %.1f\n", process);

    // Threads of a process whose start-up is done, as in the probe.
    orvex_svcs_handle_t *h = nullptr;
    if (orvex_services_init(&h, nullptr, 0) != 0) abort();
    for (const auto &r : g.requests) lookup(h, r);
    const double bare_thread = rss_per_thread_kib(false);
    const double with_library = rss_per_thread_kib(true);
    printf("  per extra thread: bare %.1f, with a handle and a lookup %.1f\n", bare_thread,
           with_library);

    summary_row("footprint per process (load + start-up + 60 KiB file)", fmt("%.0f KiB", process),
                "", -1);
    // The services image is memory of the process's own: the copy of the
    // file and the records and indexes over it.
    const double file_kib = static_cast<double>(kFileBytes) / kKiB;
    summary_row("heap held by the library / services file (60 KiB)", fmt("%.2fx", heap / file_kib),
                fmt("<= %.1fx", kMaxHeapToFile), heap / file_kib <= kMaxHeapToFile);
    summary_row("footprint per extra thread (handle, thread_data, store context)",
                fmt("%.1f KiB", with_library - bare_thread), "", -1);
    orvex_bench::remove_tree(g.dir);
    return 0;
}
