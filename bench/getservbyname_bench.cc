// Service lookup against what a program would otherwise call: glibc's
// getservbyname for the last service of the machine's /etc/services, and
// orvex_get_sid_ext + orvex_sid_get_port for the last entry of a realistic
// services file (every FRU type, transport, placement mode and owners from
// the whole process-type table) with about as many entries. Goal: at least
// 50 times faster per lookup.
#include <netdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "orvex_platform.h"
#include "orvex_svcs.h"

namespace {

using orvex_bench::fmt;
using orvex_bench::summary_row;

constexpr const char *kEtcServices = "/etc/services";
constexpr double kMinSpeedup = 50.0;
constexpr size_t kMaxFileBytes = 60 * 1024;  // offsets are 16 bits

struct EtcEntry {
    std::string name, proto;
};

// Entries of /etc/services in file order ("name port/proto ...").
std::vector<EtcEntry> etc_services() {
    std::vector<EtcEntry> out;
    std::ifstream in(kEtcServices);
    std::string line;
    while (std::getline(in, line)) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string name, port_proto;
        if (!(words >> name >> port_proto)) continue;
        const size_t slash = port_proto.find('/');
        if (slash == std::string::npos) continue;
        out.push_back({name, port_proto.substr(slash + 1)});
    }
    return out;
}

struct World {
    std::string dir;
    std::vector<EtcEntry> etc;
    std::vector<orvex_bench::ServiceRequest> requests;  // of our file, first to last
    orvex_svcs_handle_t *handle = nullptr;
};
World g;

// Our file with about as many entries as /etc/services (fewer if they
// would not fit 16-bit offsets), the looked-up entry last: the size is
// scaled from a full file's bytes per entry.
std::string services_like_etc(size_t entries) {
    std::vector<orvex_bench::ServiceRequest> full;
    const std::string text = orvex_bench::realistic_services_file(kMaxFileBytes, &full);
    if (full.size() <= entries) {
        g.requests = full;
        return text;
    }
    const size_t bytes = text.size() * entries / full.size();
    return orvex_bench::realistic_services_file(bytes, &g.requests);
}

void setup() {
    g.etc = etc_services();
    if (g.etc.empty()) {
        fprintf(stderr, "%s has no entries: nothing to compare with\n", kEtcServices);
        exit(1);
    }
    g.dir = orvex_bench::setup_services_process(services_like_etc(g.etc.size()));
    if (orvex_services_init(&g.handle, nullptr, 0) != 0) abort();
}

// Arg 0: first entry, 1: last entry.
void BM_OrvexLookup(benchmark::State &state) {
    const orvex_bench::ServiceRequest &r = state.range(0) ? g.requests.back() : g.requests.front();
    for (auto _ : state) benchmark::DoNotOptimize(orvex_bench::request_port(g.handle, r).port);
}
BENCHMARK(BM_OrvexLookup)->ArgName("last")->Arg(0)->Arg(1);

void BM_Getservbyname(benchmark::State &state) {
    const EtcEntry &e = state.range(0) ? g.etc.back() : g.etc.front();
    for (auto _ : state) {
        const servent *s = getservbyname(e.name.c_str(), e.proto.c_str());
        if (!s) {
            state.SkipWithError("getservbyname found nothing");
            break;
        }
        benchmark::DoNotOptimize(s->s_port);
    }
}
BENCHMARK(BM_Getservbyname)->ArgName("last")->Arg(0)->Arg(1);

void print_summary(const orvex_bench::RecordingReporter &r) {
    const double ours = r.ns("BM_OrvexLookup/last:1");
    const double glibc = r.ns("BM_Getservbyname/last:1");
    const double speedup = ours > 0 ? glibc / ours : 0;
    printf("\n%zu entries (/etc/services has %zu); last entry %s vs %s/%s\n", g.requests.size(),
           g.etc.size(), g.requests.back().key.c_str(), g.etc.back().name.c_str(),
           g.etc.back().proto.c_str());
    summary_row("getservbyname / orvex lookup, last entry", fmt("%.0fx", speedup),
                fmt(">= %.0fx", kMinSpeedup), speedup >= kMinSpeedup);
    summary_row("getservbyname last / first entry",
                fmt("%.1fx", glibc / r.ns("BM_Getservbyname/last:0")), "", -1);
    summary_row("orvex lookup last / first entry",
                fmt("%.2fx", ours / r.ns("BM_OrvexLookup/last:0")), "", -1);
}

}  // namespace

int main(int argc, char **argv) {
    setup();
    const int rc = orvex_bench::run_benchmarks(argc, argv, print_summary);
    orvex_bench::remove_tree(g.dir);
    return rc;
}
