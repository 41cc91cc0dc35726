// Cost of recording a port in the dynamic port file of test runs. Every
// recording replaces the file whole (temporary file beside it, fsync,
// rename over it, fsync of the directory), so that a writer killed at any
// moment leaves the old file or the new one. Figures, each the min, median
// and max of ratios of alternating rounds in this process:
// - a recording / a lookup by name, on a file of 100 services;
// - the replacement's steps with the directory's fsync / without it: the
//   fsync that makes the rename durable is kept when it is cheap;
// - a replacement / the single in-place write it took before (informative:
//   what atomicity costs).
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "orvex_platform.h"
#include "orvex_svcs.h"

namespace {

using orvex_bench::fmt;
using orvex_bench::summary_row;

constexpr int kServices = 100;
constexpr int kRounds = 15;
constexpr int kOpsPerRound = 20;
constexpr double kMaxDirectorySync = 1.5;  // with / without, median

using orvex_bench::Spread;

// Ratios of `op` to `reference`, each timed over kOpsPerRound calls in
// alternating rounds, so that both see the same load of the machine.
Spread interleaved(const std::function<void()> &op, const std::function<void()> &reference) {
    using clock = std::chrono::steady_clock;
    auto time_of = [](const std::function<void()> &f) {
        const auto t0 = clock::now();
        for (int i = 0; i < kOpsPerRound; ++i) f();
        return std::chrono::duration<double>(clock::now() - t0).count();
    };
    std::vector<double> ratios;
    for (int r = 0; r < kRounds; ++r) {
        const double a = time_of(op);
        ratios.push_back(a / time_of(reference));
    }
    return orvex_bench::spread_of(ratios);
}

std::string spread_text(const Spread &s) {
    return fmt("%.2fx", s.median) + fmt(" (min %.2fx", s.min) + fmt(", max %.2fx)", s.max);
}

struct World {
    std::string dir, ports, lines;
    int dir_fd = -1;
    uint16_t next_port = 1;
};
World g_world;

std::string service_name(int i) { return "bench" + std::to_string(i) + "__ripc"; }

void setup() {
    g_world.dir = orvex_bench::setup_services_process(
        "bench0__ripc ripc 65535 : OPROC_NRD fixed fp : benchmark : :\n");
    char line[96];
    for (int i = 0; i < kServices; ++i) {
        snprintf(line, sizeof line, "%s %5d\n", service_name(i).c_str(), 40000 + i);
        g_world.lines += line;
    }
    g_world.ports = orvex_bench::write_file(g_world.dir + "/dynamic.ports", g_world.lines);
    g_world.dir_fd = open(g_world.dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (g_world.dir_fd < 0) abort();
    setenv("ORVEX_DYNAMIC_LAUNCH", "1", 1);
    setenv("ORVEX_SRVCONF_PORT_DYNAMIC", g_world.ports.c_str(), 1);
    orvex_svcs_handle_t *h = nullptr;
    if (orvex_services_init(&h, nullptr, 0) != 0) abort();
}

void record_middle_service() {
    orvex_svc_port_t rec{};
    snprintf(rec.portname, sizeof rec.portname, "%s", service_name(kServices / 2).c_str());
    rec.port = g_world.next_port++;
    if (g_world.next_port == 0) g_world.next_port = 1;
    if (orvex_sid_set_port(&rec) != 0) abort();
}

void look_up_last_service() {
    const std::string name = service_name(kServices - 1);
    if (orvex_parse_gen_port_dynamic_entry(g_world.ports.c_str(), name.c_str()) == 0) abort();
}

// The replacement's own steps, outside the library, with and without the
// directory's fsync.
void replace_file(bool sync_directory) {
    const std::string temp = g_world.ports + ".tmp";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, g_world.lines.data(), g_world.lines.size()) < 0 || fsync(fd) != 0)
        abort();
    close(fd);
    if (rename(temp.c_str(), g_world.ports.c_str()) != 0) abort();
    if (sync_directory && fsync(g_world.dir_fd) != 0) abort();
}

// What a recording did before: one write of the port column in place.
void overwrite_in_place() {
    const int fd = open(g_world.ports.c_str(), O_RDWR);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) abort();
    const std::string line_start = service_name(kServices / 2) + " ";
    const off_t column = static_cast<off_t>(g_world.lines.find(line_start) + line_start.size());
    if (pwrite(fd, "40050\n", 6, column) != 6) abort();
    close(fd);
}

void BM_Record(benchmark::State &state) {
    for (auto _ : state) record_middle_service();
}
void BM_LookUp(benchmark::State &state) {
    for (auto _ : state) look_up_last_service();
}
BENCHMARK(BM_Record);
BENCHMARK(BM_LookUp);

void summary(const orvex_bench::RecordingReporter &) {
    const Spread record = interleaved(record_middle_service, look_up_last_service);
    summary_row("recording / lookup by name, 100 services", spread_text(record), "", -1);
    const Spread dir_sync = interleaved([] { replace_file(true); }, [] { replace_file(false); });
    summary_row("replacement with / without the directory's fsync", spread_text(dir_sync),
                fmt("<= %.1fx", kMaxDirectorySync), dir_sync.median <= kMaxDirectorySync);
    const Spread atomic = interleaved([] { replace_file(true); }, overwrite_in_place);
    summary_row("replacement / in-place overwrite of the port column", spread_text(atomic), "", -1);
}

}  // namespace

int main(int argc, char **argv) {
    setup();
    const int rc = orvex_bench::run_benchmarks(argc, argv, summary);
    close(g_world.dir_fd);
    orvex_bench::remove_tree(g_world.dir);
    return rc;
}
