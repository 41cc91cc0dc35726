// Helpers of the benchmark programs: a scratch directory, generated
// services files of a given size, a reporter that keeps each run's time
// (the median when repetitions are asked for), and the summary rows that
// scripts/bench.sh gathers into one table of ratios.
//
// The machine is shared and noisy: programs compare runs of one process
// with each other and print ratios, never absolute times, as their
// figures.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "orvex_platform.h"
#include "orvex_svcs.h"

namespace orvex_bench {

inline std::string make_scratch_dir() {
    const char *tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvex_bench_XXXXXX";
    if (!mkdtemp(&tmpl[0])) abort();
    return tmpl;
}

inline std::string write_file(const std::string &path, const std::string &content) {
    FILE *f = fopen(path.c_str(), "w");
    if (!f || fwrite(content.data(), 1, content.size(), f) != content.size()) abort();
    fclose(f);
    return path;
}

inline void remove_tree(const std::string &dir) {
    const std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", dir.c_str());
}

// A services file of about `bytes` bytes: FP entries over RIPC with a
// fixed port each, service names svc00000, svc00001, ... in file order.
// `names` receives the names, first to last.
inline std::string services_file_of_size(size_t bytes, std::vector<std::string> *names) {
    std::string text = "# generated services file of the benchmarks\n";
    char line[160];
    for (int i = 0;; ++i) {
        snprintf(line, sizeof line,
                 "svc%05d-fp__ripc ripc %d : OPROC_NRD fixed fp : generated entry %d : :\n", i,
                 10000 + i, i);
        if (!names->empty() && text.size() + strlen(line) > bytes) break;
        text += line;
        char name[32];
        snprintf(name, sizeof name, "svc%05d", i);
        names->push_back(name);
    }
    return text;
}

// Makes this process's world a scratch directory holding the services file
// `text`, an attribute file with the slot reservations the lookups read,
// and an empty global property store; returns the directory. Debug traces
// stay off.
inline std::string setup_services_process(const std::string &text) {
    const std::string dir = make_scratch_dir();
    setenv("ORVEX_SRVCONF_PATH", write_file(dir + "/global.service.conf", text).c_str(), 1);
    setenv("ORVEX_PEXA_FILE",
           write_file(dir + "/pexa.conf",
                      "PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_RP_PF 2\n"
                      "PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_FP_PF 2\n")
               .c_str(),
           1);
    const std::string store = dir + "/propdir";
    if (mkdir(store.c_str(), 0700) != 0) abort();
    setenv("ORVEX_PROPDIR_GLOBAL", store.c_str(), 1);
    unsetenv("ORVEX_DYNAMIC_LAUNCH");
    trace_sim_set_level(TRACE_LEVEL_ERROR);
    return dir;
}

// The lookup the benchmarks time: orvex_get_sid_ext + orvex_sid_get_port
// of `name` over RIPC on FP `slot`; aborts when it fails.
inline uint16_t fp_ripc_port(orvex_svcs_handle_t *h, const char *name, int slot = 0) {
    const orvex_loc_t fp = {ORVEX_FRU_FP, static_cast<int16_t>(slot), 0, -1, 0};
    int err = 0;
    const orvex_sid_t sid = orvex_get_sid_ext(&fp, name, ORVEX_IPCT_RIPC, -1, h, &err);
    orvex_svc_port_t port;
    if (err || orvex_sid_get_port(h, sid, &port) != 0) abort();
    return port.port;
}

// Port the entry of `svc<i>` carries in the generated files.
inline unsigned generated_port(size_t i) { return 10000u + static_cast<unsigned>(i); }

// Keeps the adjusted real time per run name; with repetitions only the
// median aggregate is kept, under the plain run name.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.error_occurred) continue;
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median") continue;
            const std::string name = run.run_name.str();
            if (!aggregate && medians_.count(name)) continue;
            ns_[name] = run.GetAdjustedRealTime();
            for (const auto &c : run.counters) counters_[name][c.first] = c.second.value;
            if (aggregate) medians_[name] = true;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Nanoseconds per iteration (time unit of the runs: ns), 0 when absent.
    double ns(const std::string &name) const {
        auto it = ns_.find(name);
        return it == ns_.end() ? 0.0 : it->second;
    }
    double counter(const std::string &name, const std::string &counter) const {
        auto it = counters_.find(name);
        if (it == counters_.end()) return 0.0;
        auto c = it->second.find(counter);
        return c == it->second.end() ? 0.0 : c->second;
    }

private:
    std::map<std::string, double> ns_;
    std::map<std::string, std::map<std::string, double>> counters_;
    std::map<std::string, bool> medians_;
};

// Cost of `op` in units of `reference`, measured in alternating rounds so
// that both see the same machine load; the median of the rounds' ratios.
inline double interleaved_ratio(const std::function<void()> &op,
                                const std::function<void()> &reference, int rounds = 15) {
    using clock = std::chrono::steady_clock;
    constexpr auto kRoundTime = std::chrono::milliseconds(2);
    auto iterations_for = [&](const std::function<void()> &f) {
        size_t n = 1;
        for (;;) {
            const auto t0 = clock::now();
            for (size_t i = 0; i < n; ++i) f();
            if (clock::now() - t0 >= kRoundTime) return n;
            n *= 2;
        }
    };
    auto time_of = [](const std::function<void()> &f, size_t n) {
        const auto t0 = clock::now();
        for (size_t i = 0; i < n; ++i) f();
        return std::chrono::duration<double>(clock::now() - t0).count() / static_cast<double>(n);
    };
    const size_t n_op = iterations_for(op), n_ref = iterations_for(reference);
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) {
        const double a = time_of(op, n_op);
        const double b = time_of(reference, n_ref);
        ratios.push_back(a / b);
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

// Runs the registered benchmarks, keeping their times, then `summary`.
inline int run_benchmarks(int argc, char **argv,
                          const std::function<void(const RecordingReporter &)> &summary) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    summary(reporter);
    return 0;
}

// One row of the summary table: "summary|<figure>|<value>|<goal>|<verdict>".
// `goal_met` < 0 means the figure has no goal.
inline void summary_row(const char *figure, const std::string &value, const std::string &goal,
                        int goal_met) {
    const char *verdict = goal_met < 0 ? "-" : goal_met ? "ok" : "MISSED";
    printf("summary|%s|%s|%s|%s\n", figure, value.c_str(), goal.c_str(), verdict);
}

// One number printed with `format`; the format is a literal at every call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
inline std::string fmt(const char *format, double v) {
    char buf[64];
    snprintf(buf, sizeof buf, format, v);
    return buf;
}
#pragma GCC diagnostic pop

}  // namespace orvex_bench
