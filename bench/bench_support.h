// Helpers of the benchmark programs: a scratch directory, realistic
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
#include <sys/wait.h>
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

// Bytes of a services file the library serves (16-bit offsets).
constexpr size_t kServedBytes = 65536;

// A request a realistic services file answers: the service, where it is
// asked for, and the entry that answers it.
struct ServiceRequest {
    std::string name;
    orvex_fru_t fru;
    int slot;
    orvex_ipct_t ipct;
    std::string key;   // the entry key
    unsigned port;     // the entry's port number (numbered transports), else 0
    std::string word;  // the entry's port word
};

// Names of the whole process-type table, read from the table itself
// (src/common/proct_table.cc, rows `{code, "NAME"}`), so that owners are
// drawn from every row, not one.
inline std::vector<std::string> process_type_names() {
    FILE *f = fopen(ORVEX_PROCT_TABLE_SOURCE, "r");
    if (!f) abort();
    std::vector<std::string> names;
    char line[256];
    while (fgets(line, sizeof line, f)) {
        // Several rows share a line: read each of them.
        for (const char *row = strchr(line, '{'); row; row = strchr(row + 1, '{')) {
            unsigned code = 0;
            char name[128];
            if (sscanf(row, "{%u, \"%127[A-Z0-9_]\"}", &code, name) == 2 && code == names.size())
                names.push_back(name);
        }
    }
    fclose(f);
    // Every row, in code order: a table read short would be a smaller mix.
    if (names.size() != OPROC_COUNT) abort();
    return names;
}

// A services file of about `bytes` bytes whose entries mix every FRU type,
// every transport, every placement mode and owners from the whole
// process-type table; `requests` receives one request per entry, first to
// last. Every request is answerable from slot 1 bay 0.
inline std::string realistic_services_file(size_t bytes, std::vector<ServiceRequest> *requests) {
    static const std::vector<std::string> owners = process_type_names();
    static const struct {
        orvex_fru_t fru;
        const char *name;
    } kFrus[] = {{ORVEX_FRU_RP, "rp"},
                 {ORVEX_FRU_FP, "fp"},
                 {ORVEX_FRU_CC, "cc"},
                 {ORVEX_FRU_FC, "fc"},
                 {ORVEX_FRU_BP, "bp"}};
    static const struct {
        orvex_ipct_t ipct;
        const char *name;
        bool numbered;
    } kTransports[] = {
        {ORVEX_IPCT_RIPC, "ripc", true},           {ORVEX_IPCT_LIPC, "lipc", false},
        {ORVEX_IPCT_CIPC, "cipc", true},           {ORVEX_IPCT_MQIPC, "mqipc", false},
        {ORVEX_IPCT_WEBSOCKET, "websocket", true}, {ORVEX_IPCT_RIPC, "ripc", true},
        {ORVEX_IPCT_LIPC, "lipc", false}};
    static const char *const kPlacements[] = {"fixed", "per_bay", "elastic", "fixed"};
    std::string text = "# generated services file: every FRU type, transport and placement\n";
    char line[256];
    for (size_t i = 0;; ++i) {
        const auto &fru = kFrus[i % 5];
        const auto &t = kTransports[i % 7];
        const char *placement = kPlacements[i % 4];
        char service[32], word[32], key[64];
        snprintf(service, sizeof service, "svc%05zu", i);
        const unsigned port = t.numbered ? 10000u + static_cast<unsigned>(i) : 0u;
        if (t.numbered)
            snprintf(word, sizeof word, "%u", port);
        else
            snprintf(word, sizeof word, "ep%05zu", i);
        if (fru.fru == ORVEX_FRU_RP)
            snprintf(key, sizeof key, "%s__%s", service, t.name);
        else
            snprintf(key, sizeof key, "%s-%s__%s", service, fru.name, t.name);
        snprintf(line, sizeof line, "%s %s %s : %s %s %s : entry %zu : group orvex mode 0660 :\n",
                 key, t.name, word, owners[i % owners.size()].c_str(), placement, fru.name, i);
        if (!requests->empty() && text.size() + strlen(line) > bytes) break;
        text += line;
        requests->push_back({service, fru.fru, 1, t.ipct, key, port, word});
    }
    return text;
}

// orvex_get_sid_ext + orvex_sid_get_port of `r`; aborts when it fails.
inline orvex_svc_port_t request_port(orvex_svcs_handle_t *h, const ServiceRequest &r) {
    const orvex_loc_t loc = {r.fru, static_cast<int16_t>(r.slot), 0, -1, 0};
    int err = 0;
    const orvex_sid_t sid = orvex_get_sid_ext(&loc, r.name.c_str(), r.ipct, -1, h, &err);
    orvex_svc_port_t port;
    if (err || orvex_sid_get_port(h, sid, &port) != 0) abort();
    return port;
}

// Adds min and max over the repetitions to a benchmark's aggregates.
inline benchmark::internal::Benchmark *with_spread(benchmark::internal::Benchmark *b, int reps) {
    return b->Repetitions(reps)
        ->ComputeStatistics(
            "min",
            [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double> &v) {
            return *std::max_element(v.begin(), v.end());
        });
}

// Keeps the adjusted real time per run name; with repetitions only the
// median aggregate is kept, under the plain run name.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.error_occurred) continue;
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            // Runs are known by their name without the repetitions' suffix.
            std::string name = run.run_name.str();
            const size_t reps = name.find("/repeats:");
            if (reps != std::string::npos) name.resize(reps);
            if (aggregate && (run.aggregate_name == "min" || run.aggregate_name == "max"))
                spread_[name][run.aggregate_name] = run.GetAdjustedRealTime();
            if (aggregate && run.aggregate_name != "median") continue;
            if (!aggregate && medians_.count(name)) continue;
            ns_[name] = run.GetAdjustedRealTime();
            cpu_[name] = run.GetAdjustedCPUTime();
            for (const auto &c : run.counters) counters_[name][c.first] = c.second.value;
            if (aggregate) medians_[name] = true;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // No benchmark ran (a listing, or a filter that matched none).
    bool empty() const { return ns_.empty(); }
    // Nanoseconds per iteration (time unit of the runs: ns), 0 when absent.
    double ns(const std::string &name) const {
        auto it = ns_.find(name);
        return it == ns_.end() ? 0.0 : it->second;
    }
    // "median (min..max)" of a run with spread statistics, else its time.
    std::string spread(const std::string &name) const {
        char buf[96];
        auto it = spread_.find(name);
        if (it == spread_.end() || it->second.size() < 2) {
            snprintf(buf, sizeof buf, "%.1f ns", ns(name));
        } else {
            snprintf(buf, sizeof buf, "%.1f ns (%.1f..%.1f)", ns(name), it->second.at("min"),
                     it->second.at("max"));
        }
        return buf;
    }
    // CPU time per iteration (the median with repetitions), 0 when absent.
    double cpu_ns(const std::string &name) const {
        auto it = cpu_.find(name);
        return it == cpu_.end() ? 0.0 : it->second;
    }
    double counter(const std::string &name, const std::string &counter) const {
        auto it = counters_.find(name);
        if (it == counters_.end()) return 0.0;
        auto c = it->second.find(counter);
        return c == it->second.end() ? 0.0 : c->second;
    }

private:
    std::map<std::string, double> ns_;
    std::map<std::string, double> cpu_;
    std::map<std::string, std::map<std::string, double>> spread_;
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

// Runs the registered benchmarks, keeping their times, then `summary`:
// without runs there is no figure to judge, and none is printed.
inline int run_benchmarks(int argc, char **argv,
                          const std::function<void(const RecordingReporter &)> &summary) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!reporter.empty()) summary(reporter);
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

// Median, min and max of a set of figures (all 0 for none).
struct Spread {
    double median, min, max;
};
inline Spread spread_of(std::vector<double> v) {
    if (v.empty()) return Spread{0, 0, 0};
    std::sort(v.begin(), v.end());
    return Spread{v[v.size() / 2], v.front(), v.back()};
}

// Runs `child` in a fresh process (a process's first calls are what cold
// figures measure); the child fills `count` figures, which come back
// through a pipe. False when the child failed or sent fewer.
template <class Child>
bool in_fresh_process(Child child, double *figures, size_t count) {
    int fds[2];
    if (pipe(fds) != 0) abort();
    const pid_t pid = fork();
    if (pid < 0) abort();
    const ssize_t bytes = static_cast<ssize_t>(sizeof(double) * count);
    if (pid == 0) {
        close(fds[0]);
        std::vector<double> mine(count, 0.0);
        const int ok = child(mine.data()) ? 0 : 1;
        if (write(fds[1], mine.data(), sizeof(double) * count) != bytes) _exit(2);
        _exit(ok);
    }
    close(fds[1]);
    const bool read_all = read(fds[0], figures, sizeof(double) * count) == bytes;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return read_all && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace orvex_bench
