// The property store on Redis: a cached read against a hash lookup of the
// same key in the same process (goal: at most 10x), an uncached read
// against one PING round trip (goal: one round trip, at most 2x), and the
// time until another process sees a change (median and p99, in round
// trips). The program starts its own redis-server on a free loopback port.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <string>
#include <thread>
#include <unordered_map>

#include "bench_support.h"

namespace {

using orvex_bench::fmt;
using orvex_bench::interleaved_ratio;
using orvex_bench::summary_row;
using Clock = std::chrono::steady_clock;

constexpr const char *kObject = "mastership";
constexpr const char *kProperty = "active-rp";
constexpr double kCachedGoal = 10.0;
constexpr double kUncachedGoal = 2.0;
constexpr int kChangeSamples = 300;

orvex_propdir_ctx_t g_ctx = 0;
int g_ping_fd = -1;

int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        abort();
    close(fd);
    return ntohs(addr.sin_port);
}

int connect_to(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// One PING and its "+PONG" on a raw socket: the round trip itself.
bool ping(int fd) {
    static const char kPing[] = "PING\r\n";
    char reply[8];
    if (write(fd, kPing, sizeof kPing - 1) != static_cast<ssize_t>(sizeof kPing - 1)) return false;
    size_t got = 0;
    while (got < 7) {
        const ssize_t n = read(fd, reply + got, 7 - got);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return memcmp(reply, "+PONG\r\n", 7) == 0;
}

// A server that dies with this process; its port once it answers.
int start_server() {
    const int port = free_port();
    const std::string port_text = std::to_string(port);
    const pid_t parent = getpid();
    if (fork() == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        const int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        execlp("redis-server", "redis-server", "--port", port_text.c_str(), "--bind", "127.0.0.1",
               "--save", "", "--appendonly", "no", "--daemonize", "no",
               static_cast<char *>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 500; ++i) {
        const int fd = connect_to(port);
        if (fd >= 0 && ping(fd)) {
            g_ping_fd = fd;
            return port;
        }
        if (fd >= 0) close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    fprintf(stderr, "redis-server did not start\n");
    exit(1);
}

char g_value[32];

void read_property() {
    if (propdir_property_get_string(g_ctx, kObject, kProperty, g_value, sizeof g_value) != 0)
        abort();
}

void read_uncached() {
    propdir_sim_drop_cache();
    read_property();
}

void set_property(const std::string &value) {
    const size_t len = value.size();
    if (propdir_property_set(g_ctx, kObject, kProperty, value.data(), &len) != 0) abort();
}

void BM_CachedRead(benchmark::State &state) {
    for (auto _ : state) read_property();
}
BENCHMARK(BM_CachedRead);

// The reference: the same key looked up in a std::unordered_map holding
// as many keys as a process's stores have objects (past the size below
// which libstdc++ compares keys instead of hashing them).
constexpr int kReferenceKeys = 64;

struct HashLookup {
    std::unordered_map<std::string, std::string> map;
    std::string key = "orvex:global:mastership";
    HashLookup() {
        for (int i = 0; i < kReferenceKeys; ++i)
            map.emplace("orvex:global:object" + std::to_string(i), "x");
        map.emplace(key, "rp/0/0");
    }
    void operator()() {
        benchmark::DoNotOptimize(key);
        benchmark::ClobberMemory();
        benchmark::DoNotOptimize(map.find(key));
    }
};

void BM_HashLookup(benchmark::State &state) {
    HashLookup lookup;
    for (auto _ : state) lookup();
}
BENCHMARK(BM_HashLookup);

void BM_UncachedRead(benchmark::State &state) {
    for (auto _ : state) read_uncached();
}
BENCHMARK(BM_UncachedRead);

void BM_PingRoundTrip(benchmark::State &state) {
    for (auto _ : state)
        if (!ping(g_ping_fd)) abort();
}
BENCHMARK(BM_PingRoundTrip);

// The reader child: acknowledges each value "v<i>" once a read returns it.
[[noreturn]] void change_reader(int ack_fd) {
    orvex_propdir_ctx_t ctx = 0;
    if (propdir_initialize(nullptr, &ctx) != 0) _exit(1);
    char buf[32];
    for (int i = 0; i < kChangeSamples; ++i) {
        const std::string want = "v" + std::to_string(i);
        while (propdir_property_get_string(ctx, kObject, kProperty, buf, sizeof buf) != 0 ||
               want != buf) {
        }
        if (write(ack_fd, "a", 1) != 1) _exit(1);
    }
    _exit(0);
}

// Seconds from each set until the other process acknowledged the value.
std::vector<double> change_seen_latencies() {
    set_property("start");
    int ack[2];
    if (pipe(ack) != 0) abort();
    const pid_t child = fork();
    if (child == 0) change_reader(ack[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // child subscribed
    std::vector<double> samples;
    for (int i = 0; i < kChangeSamples; ++i) {
        const auto t0 = Clock::now();
        set_property("v" + std::to_string(i));
        char byte;
        if (read(ack[0], &byte, 1) != 1) abort();
        samples.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    waitpid(child, nullptr, 0);
    close(ack[0]);
    close(ack[1]);
    std::sort(samples.begin(), samples.end());
    return samples;
}

double ping_seconds() {
    std::vector<double> samples;
    for (int i = 0; i < kChangeSamples; ++i) {
        const auto t0 = Clock::now();
        if (!ping(g_ping_fd)) abort();
        samples.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

void summary(const orvex_bench::RecordingReporter &) {
    HashLookup lookup;
    const double cached = interleaved_ratio(read_property, [&] { lookup(); });
    summary_row("propdir cached read / hash lookup", fmt("%.1fx", cached), "<= 10x",
                cached <= kCachedGoal);
    const double uncached = interleaved_ratio(read_uncached, [] { ping(g_ping_fd); });
    summary_row("propdir uncached read / PING round trip", fmt("%.2fx", uncached), "<= 2x",
                uncached <= kUncachedGoal);
    const std::vector<double> seen = change_seen_latencies();
    const double rtt = ping_seconds();
    const double median = seen[seen.size() / 2];
    const double p99 = seen[seen.size() * 99 / 100];
    constexpr double kUs = 1e6;
    summary_row("propdir change seen by another process, median",
                fmt("%.1f RTT", median / rtt) + fmt(" (%.0f us)", median * kUs), "-", -1);
    summary_row("propdir change seen by another process, p99",
                fmt("%.1f RTT", p99 / rtt) + fmt(" (%.0f us)", p99 * kUs), "-", -1);
    summary_row("propdir loopback round trip (PING)", fmt("%.0f us", rtt * kUs), "-", -1);
}

}  // namespace

int main(int argc, char **argv) {
    const std::string dir = orvex_bench::make_scratch_dir();
    const int port = start_server();
    const std::string url = "redis://127.0.0.1:" + std::to_string(port);
    setenv("ORVEX_PROPDIR_URL", url.c_str(), 1);
    setenv("ORVEX_PROPDIR_GLOBAL", dir.c_str(), 1);
    trace_sim_set_level(TRACE_LEVEL_ERROR);
    if (propdir_sim_load(dir.c_str(), nullptr) != 0 || propdir_initialize(nullptr, &g_ctx) != 0)
        abort();
    set_property("rp/0/0");
    // Wait until the notification thread is subscribed and reads are cached.
    for (int i = 0; i < 200; ++i) {
        read_property();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int rc = orvex_bench::run_benchmarks(argc, argv, summary);
    propdir_terminate(g_ctx);
    orvex_bench::remove_tree(dir);
    return rc;
}
