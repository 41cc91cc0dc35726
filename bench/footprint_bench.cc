// Resident memory the library adds to a process, measured from a plain C
// program (footprint_probe.c), so that it includes what a C caller pays:
// the probe loads the library, starts it up with a 60 KiB services file
// and looks up every entry once; a bare build of the same program without
// the library gives what any C process holds. Figures: the difference of
// their resident sets, the library's pages at load and after use, and the
// heap the library holds; median (min..max) over fresh processes. Per
// extra thread (in processes forked from this one after its start-up): a
// thread that creates a handle and looks up a service, against a thread
// that does nothing (so the thread's own stack is not counted, but the
// stack the library's calls touch is). Printed in KiB.
#include <malloc.h>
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
constexpr int kThreadRuns = 7;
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

// What a measured thread does: it uses the C allocator (whose first use
// in a thread sets up the thread's arena), and with the library it
// creates a handle and looks up a service.
void thread_work(bool use_library, size_t i) {
    void *volatile block = malloc(1);
    free(block);
    if (!use_library) return;
    orvex_svcs_handle_t *h = nullptr;
    if (orvex_services_init(&h, nullptr, 0) != 0) abort();
    lookup(h, g.requests[i % g.requests.size()]);
}

// Threads that do the work, then stay alive until measured. One thread
// does it first, unmeasured: a forked process maps the code and copies
// the data pages that the work touches on its first run, which every
// later thread shares.
struct PerThread {
    double rss_kib;     // resident set, whole pages
    double heap_bytes;  // heap in use, every arena
};
PerThread per_thread(bool use_library) {
    std::thread(thread_work, use_library, size_t{0}).join();
    std::mutex mu;
    std::condition_variable cv;
    int ready = 0;
    bool release = false;
    const double before = rss_kib();
    const size_t heap_before = mallinfo2().uordblks;
    std::vector<std::thread> threads;
    for (int i = 0; i < kExtraThreads; ++i)
        threads.emplace_back([&, i] {
            thread_work(use_library, static_cast<size_t>(i));
            std::unique_lock<std::mutex> lock(mu);
            ++ready;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        });
    double after;
    size_t heap_after;
    {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return ready == kExtraThreads; });
        after = rss_kib();
        heap_after = mallinfo2().uordblks;
        release = true;
        cv.notify_all();
    }
    for (auto &t : threads) t.join();
    return PerThread{(after - before) / kExtraThreads,
                     static_cast<double>(heap_after - heap_before) / kExtraThreads};
}

// Per thread, in fresh processes, bare and with the library alternately:
// a process that ran many threads before keeps their stacks resident for
// the next ones, which would hide the stack pages the library's calls
// touch.
struct ThreadFigures {
    Spread bare, with_library, difference, heap_bytes;
};
ThreadFigures thread_figures() {
    std::vector<double> bare, with_library, difference, heap;
    for (int run = 0; run < kThreadRuns; ++run) {
        PerThread got[2] = {};
        for (int use = 0; use < 2; ++use) {
            double out[2] = {0, 0};
            if (!orvex_bench::in_fresh_process(
                    [&](double *figures) {
                        const PerThread t = per_thread(use != 0);
                        figures[0] = t.rss_kib;
                        figures[1] = t.heap_bytes;
                        return true;
                    },
                    out, 2))
                abort();
            got[use] = PerThread{out[0], out[1]};
        }
        bare.push_back(got[0].rss_kib);
        with_library.push_back(got[1].rss_kib);
        difference.push_back(got[1].rss_kib - got[0].rss_kib);
        heap.push_back(got[1].heap_bytes - got[0].heap_bytes);
    }
    return ThreadFigures{spread_of(bare), spread_of(with_library), spread_of(difference),
                         spread_of(heap)};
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
    const ThreadFigures threads = thread_figures();
    printf("Per extra thread (KiB), median (min..max) over %d fresh processes each:\n",
           kThreadRuns);
    printf("  bare thread                        %s\n", shown(threads.bare).c_str());
    printf("  with a handle and a lookup         %s\n", shown(threads.with_library).c_str());
    printf("  heap the library adds, bytes       %s\n", shown(threads.heap_bytes).c_str());

    summary_row("footprint per process (load + start-up + 60 KiB file)", fmt("%.0f KiB", process),
                "", -1);
    // The services image is memory of the process's own: the copy of the
    // file and the records and indexes over it.
    const double file_kib = static_cast<double>(kFileBytes) / kKiB;
    summary_row("heap held by the library / services file (60 KiB)", fmt("%.2fx", heap / file_kib),
                fmt("<= %.1fx", kMaxHeapToFile), heap / file_kib <= kMaxHeapToFile);
    summary_row("footprint per extra thread (handle, thread_data, store context)",
                fmt("%.1f KiB", threads.difference.median) +
                    fmt(" (min %.1f", threads.difference.min) +
                    fmt(", max %.1f)", threads.difference.max),
                "", -1);
    summary_row("heap per extra thread (handle, thread_data, store context)",
                fmt("%.0f bytes", threads.heap_bytes.median), "", -1);
    orvex_bench::remove_tree(g.dir);
    return 0;
}
