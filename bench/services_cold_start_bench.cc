// Cold start of the service directory in fresh processes: start-up
// (orvex_services_init, which loads the services file), the first lookup
// and the second, beside glibc's first and second getservbyname on a
// services database of the same size, for files of 1 to 60 KiB and one
// over 64 KiB. Each process is forked before the library or glibc's
// services database is used; glibc's file is bind-mounted over
// /etc/services in the child's own mount namespace. Figures: medians
// (min..max) over the processes, and ratios of medians.
#include <netdb.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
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
    return 0;
}
