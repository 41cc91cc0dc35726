// Cold start of the service directory in fresh processes: start-up
// (orvex_services_init, which loads the services file), the first lookup
// and the second, beside glibc's first and second getservbyname on a
// services database of the same size, for files of 1 to 60 KiB and one
// over 64 KiB. Each process is forked before the library or glibc's
// services database is used; glibc's file is bind-mounted over
// /etc/services in the child's own mount namespace. Figures: medians
// (min..max) over the processes, and ratios of medians.
//
// A forked child inherits what its parent already paid when the libraries
// were loaded (relocations, symbols bound at load), so the bench also
// execs a plain C program (cold_start_probe.c), with the library and bare,
// and reports fork + exec to main for both, their difference (what loading
// the library costs a process) and start-up + first lookup after the exec.
// In the build tree the probe finds the libraries through its run path, so
// the loader's directory search is part of that difference.
#include <netdb.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench_support.h"
#include "orvex_platform.h"
#include "orvex_svcs.h"

namespace {

using orvex_bench::fmt;
using orvex_bench::ServiceRequest;
using orvex_bench::summary_row;

constexpr size_t kKiB = 1024;
constexpr size_t kSizesKiB[] = {1, 4, 16, 60, 70};
constexpr size_t kGoalKiB = 60;
constexpr size_t kLinearFromKiB = 16;
constexpr int kProcesses = 15;
constexpr double kMaxToGlibcFirst = 0.6;
constexpr double kMaxPerByteGrowth = 1.5;  // per-byte load cost, 60 KiB against 16 KiB
constexpr int kPhases = 3;

double now_us() {
    return std::chrono::duration<double, std::micro>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The wall clock, which the exec'd probe reads too: one clock shared by
// both processes (a step of it during a run would show in the maximum).
double wall_us() {
    timeval t{};
    gettimeofday(&t, nullptr);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
}

using orvex_bench::Spread;
using orvex_bench::spread_of;

std::string shown(const Spread &s) {
    char buf[80];
    snprintf(buf, sizeof buf, "%7.1f (%.1f..%.1f)", s.median, s.min, s.max);
    return buf;
}

struct Figures {
    Spread start_first, second, glibc_first, glibc_second;
    bool glibc = false;
};

Figures ours_and_glibc(size_t bytes) {
    std::vector<ServiceRequest> requests;
    const std::string text = orvex_bench::realistic_services_file(bytes, &requests);
    const std::string dir = orvex_bench::setup_services_process(text);
    // The last entry the library serves: a file over 64 KiB is served up to
    // its 65536th byte.
    size_t served = requests.size() - 1;
    while (served > 0) {
        const size_t at = text.find("\n" + requests[served].key + " ");
        if (at != std::string::npos && text.find('\n', at + 1) < orvex_bench::kServedBytes) break;
        --served;
    }
    const ServiceRequest &last = requests[served];
    // glibc's database of the same size: "name port/proto" lines, the one
    // looked up last.
    std::string etc;
    std::string last_name;
    for (int i = 0; etc.size() + 24 < bytes; ++i) {
        char line[64];
        snprintf(line, sizeof line, "svc%05d\t\t%d/tcp\t\t# entry %d\n", i, 10000 + i % 50000, i);
        etc += line;
        last_name = "svc" + std::string(line + 3, 5);
    }
    const std::string etc_path = orvex_bench::write_file(dir + "/services", etc);

    std::vector<double> start_first, second, g_first, g_second;
    Figures f;
    f.glibc = true;
    for (int p = 0; p < kProcesses; ++p) {
        double t[kPhases];
        if (!orvex_bench::in_fresh_process(
                [&](double *out) {
                    orvex_svcs_handle_t *h = nullptr;
                    const double t0 = now_us();
                    if (orvex_services_init(&h, nullptr, 0) != 0) return false;
                    orvex_bench::request_port(h, last);
                    const double t1 = now_us();
                    orvex_bench::request_port(h, last);
                    out[0] = t1 - t0;
                    out[1] = now_us() - t1;
                    return true;
                },
                t, kPhases))
            abort();
        start_first.push_back(t[0]);
        second.push_back(t[1]);
        const bool glibc_ok = orvex_bench::in_fresh_process(
            [&](double *out) {
                if (unshare(CLONE_NEWNS) != 0 ||
                    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                    mount(etc_path.c_str(), "/etc/services", nullptr, MS_BIND, nullptr) != 0)
                    return false;
                const double t0 = now_us();
                if (!getservbyname(last_name.c_str(), "tcp")) return false;
                const double t1 = now_us();
                if (!getservbyname(last_name.c_str(), "tcp")) return false;
                out[0] = t1 - t0;
                out[1] = now_us() - t1;
                return true;
            },
            t, kPhases);
        f.glibc = f.glibc && glibc_ok;
        if (glibc_ok) {
            g_first.push_back(t[0]);
            g_second.push_back(t[1]);
        }
    }
    orvex_bench::remove_tree(dir);
    f.start_first = spread_of(start_first);
    f.second = spread_of(second);
    f.glibc_first = spread_of(g_first);
    f.glibc_second = spread_of(g_second);
    return f;
}

// Time from just before fork to the probe's first mark (its main), and
// from there to its second (start-up + first lookup; the bare probe sends
// it right away); false when the probe failed. The marks are the probe's
// own readings of the shared clock, so the figures do not depend on when
// this process gets to read them (on the probe's CPU or another).
bool exec_probe(const char *probe, const ServiceRequest &r, double *to_main, double *run) {
    const std::string fru = std::to_string(static_cast<int>(r.fru));
    const std::string slot = std::to_string(r.slot);
    const std::string ipct = std::to_string(static_cast<int>(r.ipct));
    const char *argv[] = {probe, r.name.c_str(), fru.c_str(), slot.c_str(), ipct.c_str(), nullptr};
    int fds[2];
    if (pipe(fds) != 0) abort();
    const double t0 = wall_us();
    const pid_t pid = fork();
    if (pid < 0) abort();
    if (pid == 0) {
        if (dup2(fds[1], 3) != 3) _exit(126);
        execv(probe, const_cast<char *const *>(argv));
        _exit(127);
    }
    close(fds[1]);
    double t1 = 0, t2 = 0;
    const bool at_main = read(fds[0], &t1, sizeof t1) == sizeof t1;
    const bool answered = at_main && read(fds[0], &t2, sizeof t2) == sizeof t2;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!answered || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    *to_main = t1 - t0;
    *run = t2 - t1;
    return true;
}

struct ExecFigures {
    Spread with_library, bare, run, total;
};

ExecFigures exec_figures(size_t bytes) {
    std::vector<ServiceRequest> requests;
    const std::string text = orvex_bench::realistic_services_file(bytes, &requests);
    const std::string dir = orvex_bench::setup_services_process(text);
    const ServiceRequest &last = requests.back();  // served: the file is under 64 KiB
    std::vector<double> with_library, bare, run, total;
    for (int p = 0; p < kProcesses; ++p) {
        double to_main = 0, ran = 0;
        if (!exec_probe(ORVEX_COLD_START_PROBE, last, &to_main, &ran)) abort();
        with_library.push_back(to_main);
        run.push_back(ran);
        total.push_back(to_main + ran);
        if (!exec_probe(ORVEX_COLD_START_PROBE_BARE, last, &to_main, &ran)) abort();
        bare.push_back(to_main);
    }
    orvex_bench::remove_tree(dir);
    return ExecFigures{spread_of(with_library), spread_of(bare), spread_of(run), spread_of(total)};
}

}  // namespace

int main() {
    printf("Cold start, µs, median (min..max) over %d fresh processes per figure\n", kProcesses);
    printf("%-8s %-30s %-26s %-30s %s\n", "file", "start-up + first lookup", "second lookup",
           "glibc first getservbyname", "glibc second");
    Figures at_goal{}, at_linear{};
    for (size_t kib : kSizesKiB) {
        const Figures f = ours_and_glibc(kib * kKiB);
        printf("%3zu KiB  %-30s %-26s %-30s %s\n", kib, shown(f.start_first).c_str(),
               shown(f.second).c_str(), f.glibc ? shown(f.glibc_first).c_str() : "unavailable",
               f.glibc ? shown(f.glibc_second).c_str() : "unavailable");
        if (kib == kGoalKiB) at_goal = f;
        if (kib == kLinearFromKiB) at_linear = f;
    }
    if (at_goal.glibc) {
        const double ratio = at_goal.start_first.median / at_goal.glibc_first.median;
        summary_row("cold start: start-up + first lookup / glibc first call, 60 KiB",
                    fmt("%.2fx", ratio), fmt("<= %.1fx", kMaxToGlibcFirst),
                    ratio <= kMaxToGlibcFirst);
    } else {
        summary_row("cold start: start-up + first lookup / glibc first call, 60 KiB",
                    "unavailable (no mount namespace)", "", -1);
    }
    const double growth = (at_goal.start_first.median / static_cast<double>(kGoalKiB)) /
                          (at_linear.start_first.median / static_cast<double>(kLinearFromKiB));
    summary_row("cold start: cost per byte, 60 KiB / 16 KiB file", fmt("%.2fx", growth),
                fmt("<= %.1fx", kMaxPerByteGrowth), growth <= kMaxPerByteGrowth);
    summary_row("cold start: second lookup, 60 KiB", fmt("%.2f us", at_goal.second.median), "", -1);

    printf("\nAfter exec, µs, median (min..max) over %d processes, %zu KiB file\n", kProcesses,
           kGoalKiB);
    const ExecFigures e = exec_figures(kGoalKiB * kKiB);
    printf("  fork + exec to main, with the library  %s\n", shown(e.with_library).c_str());
    printf("  fork + exec to main, bare C program    %s\n", shown(e.bare).c_str());
    printf("  start-up + first lookup after exec     %s\n", shown(e.run).c_str());
    printf("  with the library, exec to first answer %s\n", shown(e.total).c_str());
    summary_row("cold start: loading the library (exec to main, with - bare)",
                fmt("%.1f us", e.with_library.median - e.bare.median), "", -1);
    summary_row("cold start: start-up + first lookup after exec, 60 KiB",
                fmt("%.1f us", e.run.median), "", -1);
    return 0;
}
