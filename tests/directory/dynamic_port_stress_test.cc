// Stress of the dynamic port file shared by the processes of a test run:
// several processes record and read ports at once, through both readers,
// under the file's advisory locks. Afterwards every line must be whole,
// every name present exactly once and every port the last one recorded
// for it; while running, a reader must never see a port that was not
// recorded for the name it asked about. A second run kills writers at
// random moments while they record.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "orvex_svcs.h"
#include "test_support.h"

namespace {

using orvex_test::read_file;
using orvex_test::ScopedEnv;
using orvex_test::TempDir;

constexpr int kProcesses = 8;
constexpr int kRecordsPerProcess = 150;
constexpr int kOwnNames = 6;             // names only one process records
constexpr int kSharedNames = 3;          // names every process records
constexpr int kRecordsPerWriter = 4000;  // keeps ports of all writers distinct and below 65536
constexpr int kDeadlineSeconds = 120;
constexpr size_t kPortColumns = 5;
static_assert(kProcesses * kRecordsPerWriter < 65535, "ports stay within 16 bits");
static_assert(kRecordsPerProcess < kRecordsPerWriter, "ports identify writer and step");

// Port recorded by `writer` at step `step`: never 0, unique per (writer,
// step), and decodable by the readers.
uint16_t port_of(int writer, int step) {
    return static_cast<uint16_t>(1 + writer * kRecordsPerWriter + step);
}

void decode(uint16_t port, int *writer, int *step) {
    *writer = (port - 1) / kRecordsPerWriter;
    *step = (port - 1) % kRecordsPerWriter;
}

std::string own_name(int writer, int slot) {
    return "stress-p" + std::to_string(writer) + "-s" + std::to_string(slot) + "__ripc";
}

std::string shared_name(int slot) { return "stress-shared" + std::to_string(slot) + "__ripc"; }

// Step k of a writer records its own name k % kOwnNames and the shared
// name k % kSharedNames.
bool own_port_plausible(uint16_t port, int writer, int slot) {
    int w, k;
    decode(port, &w, &k);
    return w == writer && k < kRecordsPerProcess && k % kOwnNames == slot;
}

bool shared_port_plausible(uint16_t port, int slot) {
    int w, k;
    decode(port, &w, &k);
    return w < kProcesses && k < kRecordsPerProcess && k % kSharedNames == slot;
}

int record(const std::string &name, uint16_t port) {
    orvex_svc_port_t rec{};
    snprintf(rec.portname, sizeof rec.portname, "%s", name.c_str());
    rec.port = port;
    return orvex_sid_set_port(&rec);
}

// Body of one writer process; returns the exit status (0: all checks held).
int run_writer(int writer, const std::string &path) {
    orvex_svcs_handle_t *h = nullptr;
    if (orvex_services_init(&h, nullptr, 0) != 0) return 10;
    for (int k = 0; k < kRecordsPerProcess; ++k) {
        const int slot = k % kOwnNames;
        const std::string mine = own_name(writer, slot);
        const uint16_t port = port_of(writer, k);
        if (record(mine, port) != 0) return 11;
        // Only this process writes `mine`: both readers must see it now.
        if (orvex_parse_gen_port_dynamic_entry(path.c_str(), mine.c_str()) != port) return 12;
        const char *back = orvex_parse_gen_port_dynamic_entry2(path.c_str(), port);
        if (!back || mine != back) return 13;

        const int shared = k % kSharedNames;
        if (record(shared_name(shared), port) != 0) return 14;
        const uint16_t seen_shared =
            orvex_parse_gen_port_dynamic_entry(path.c_str(), shared_name(shared).c_str());
        if (!shared_port_plausible(seen_shared, shared)) return 15;

        // Another writer's name: not recorded yet (0) or one of its ports.
        const int other = (writer + 1 + k) % kProcesses;
        const int other_slot = k % kOwnNames;
        const uint16_t seen =
            orvex_parse_gen_port_dynamic_entry(path.c_str(), own_name(other, other_slot).c_str());
        if (seen != 0 && !own_port_plausible(seen, other, other_slot)) return 16;
    }
    return 0;
}

// Waits for all children until the deadline; kills the rest after it.
std::vector<int> wait_all(const std::vector<pid_t> &pids, int seconds = kDeadlineSeconds) {
    std::vector<int> status(pids.size(), -1);
    const time_t deadline = time(nullptr) + seconds;
    size_t done = 0;
    while (done < pids.size() && time(nullptr) < deadline) {
        for (size_t i = 0; i < pids.size(); ++i) {
            if (status[i] != -1) continue;
            int st = 0;
            if (waitpid(pids[i], &st, WNOHANG) == pids[i]) {
                status[i] = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                ++done;
            }
        }
        usleep(10000);
    }
    for (size_t i = 0; i < pids.size(); ++i)
        if (status[i] == -1) {
            kill(pids[i], SIGKILL);
            waitpid(pids[i], nullptr, 0);
        }
    return status;
}

class DynamicPortStressTest : public ::testing::Test {
protected:
    DynamicPortStressTest()
        : path_(dir_.write("dynamic.ports", "")),
          sysroot_("ORVEX_SYSROOT", (std::string(ORVEX_EXAMPLES_DIR) + "/single-chassis").c_str()),
          conf_("ORVEX_SRVCONF_PATH", nullptr),
          dynamic_("ORVEX_DYNAMIC_LAUNCH", "1"),
          file_("ORVEX_SRVCONF_PORT_DYNAMIC", path_.c_str()),
          base_("ORVEX_SRVCONF_PORT_BASE", "40000"),
          range_("ORVEX_SRVCONF_PORT_RANGE", "1000") {}

    TempDir dir_;
    std::string path_;
    ScopedEnv sysroot_, conf_, dynamic_, file_, base_, range_;
};

TEST_F(DynamicPortStressTest, ConcurrentRecordersLoseAndTearNoLine) {
    std::vector<pid_t> pids;
    for (int w = 0; w < kProcesses; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0) << strerror(errno);
        if (pid == 0) _exit(run_writer(w, path_));
        pids.push_back(pid);
    }
    const std::vector<int> status = wait_all(pids);
    for (int w = 0; w < kProcesses; ++w)
        EXPECT_EQ(status[w], 0) << "writer " << w << " (10 init, 11/14 record, 12/13 own port "
                                << "not read back, 15/16 implausible port, -1 timed out)";

    // Whole lines only, each name once.
    std::map<std::string, uint16_t> final_ports;
    std::istringstream in(read_file(path_));
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        ASSERT_NE(space, std::string::npos) << "torn line '" << line << "'";
        ASSERT_EQ(line.size(), space + 1 + kPortColumns) << "torn line '" << line << "'";
        const std::string name = line.substr(0, space);
        const std::string digits = line.substr(space + 1);
        ASSERT_EQ(digits.find_first_not_of(" 0123456789"), std::string::npos) << line;
        EXPECT_EQ(final_ports.count(name), 0u) << "name recorded twice: " << name;
        final_ports[name] = static_cast<uint16_t>(std::stoul(digits));
    }
    EXPECT_EQ(final_ports.size(), static_cast<size_t>(kProcesses * kOwnNames + kSharedNames));

    // An own name ends with its writer's last port for it; a shared one
    // with one of the ports recorded for it.
    for (int w = 0; w < kProcesses; ++w)
        for (int slot = 0; slot < kOwnNames; ++slot) {
            int last = slot;
            while (last + kOwnNames < kRecordsPerProcess) last += kOwnNames;
            EXPECT_EQ(final_ports[own_name(w, slot)], port_of(w, last)) << own_name(w, slot);
        }
    for (int slot = 0; slot < kSharedNames; ++slot)
        EXPECT_TRUE(shared_port_plausible(final_ports[shared_name(slot)], slot))
            << shared_name(slot) << " " << final_ports[shared_name(slot)];
}

// ---- Writers killed at random while they record. ----
//
// Writers record their own names in loops, each recording with a port
// above the name's previous one, and now and then replace one of the
// foreign lines ("padN 1") the file starts with: the change that once moved
// the rest of the file behind the new line. A killer SIGKILLs random
// writers at random moments and starts them again. Readers check every
// answer against what the writers have recorded: a name answers only a
// port recorded for it, none older than its last recording that returned,
// and the whole file holds whole lines of known names, each once.

constexpr int kKillWriters = 4;
constexpr int kKillNames = 4;  // own names per writer
constexpr int kKillReaders = 3;
constexpr int kStepsPerName = 3500;
constexpr int kPadLines = 200;
constexpr uint32_t kPadPortBase = 60000;
constexpr uint32_t kPadForeignPort = 1;
constexpr uint32_t kOwnPortBase = kPadForeignPort + 1;
constexpr int kOwnPerPad = 4;  // own recordings between two pad recordings
constexpr int kLookupsPerScan = 16;
constexpr auto kKillPhase = std::chrono::seconds(6);
constexpr int kMaxKillDelayUs = 15000;
constexpr int kSettleSeconds = 20;
constexpr unsigned kDefaultSeed = 20261224;
static_assert(kOwnPortBase + kKillWriters * kKillNames * kStepsPerName < kPadPortBase,
              "own ports lie between the pads' foreign port and their recorded ones");
static_assert(kPadPortBase + kPadLines < 65536, "pad ports within 16 bits");

// One name's recordings, in memory all the processes share.
struct Recorded {
    std::atomic<uint32_t> committed;  // port of its last recording that returned 0
    std::atomic<uint32_t> attempt;    // port of its latest recording begun
};

struct Board {
    Recorded own[kKillWriters][kKillNames];
    Recorded pad[kPadLines];
    std::atomic<bool> stop;
    std::atomic<uint32_t> recordings, lookups, scans, lines_checked, lost, torn, wrong;
    std::atomic<bool> failed;
    char first_failure[256];
};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "atomics shared between processes");

// What a name of the file may answer.
struct Expected {
    Recorded *recorded;
    uint32_t first, last;  // ports recorded for it
    uint32_t initial;      // its port before any recording (0: no line)
};

enum class Verdict { kGood, kLost, kWrong };

uint32_t own_port(int writer, int name, int step) {
    return kOwnPortBase +
           static_cast<uint32_t>((writer * kKillNames + name) * kStepsPerName + step);
}
std::string kill_name(int writer, int name) {
    return "kill-w" + std::to_string(writer) + "-n" + std::to_string(name) + "__ripc";
}
std::string pad_name(int pad) { return "pad" + std::to_string(pad); }

std::map<std::string, Expected> expectations(Board *board) {
    std::map<std::string, Expected> out;
    for (int w = 0; w < kKillWriters; ++w)
        for (int n = 0; n < kKillNames; ++n)
            out[kill_name(w, n)] = {&board->own[w][n], own_port(w, n, 0),
                                    own_port(w, n, kStepsPerName - 1), 0};
    for (int p = 0; p < kPadLines; ++p)
        out[pad_name(p)] = {&board->pad[p], kPadPortBase + static_cast<uint32_t>(p),
                            kPadPortBase + static_cast<uint32_t>(p), kPadForeignPort};
    return out;
}

// `port` answered for a name between reading `committed` (before) and
// `attempt` (after): ports only grow, so the file's port lay between them.
Verdict judge(const Expected &e, uint32_t committed, uint32_t attempt, uint32_t port) {
    const bool recorded = port >= e.first && port <= e.last;
    if (recorded && port >= committed && port <= attempt) return Verdict::kGood;
    if (port == e.initial && committed == 0) return Verdict::kGood;
    if (port == 0 && e.initial != 0) return Verdict::kLost;  // its line is gone
    if (committed != 0 && (port == e.initial || port == 0 || (recorded && port < committed)))
        return Verdict::kLost;
    return Verdict::kWrong;
}

void note_failure(Board *board, const std::string &what) {
    bool expected = false;
    if (board->failed.compare_exchange_strong(expected, true))
        snprintf(board->first_failure, sizeof board->first_failure, "%s", what.c_str());
}

void count(Board *board, Verdict v, const std::string &what) {
    if (v == Verdict::kGood) return;
    (v == Verdict::kLost ? board->lost : board->wrong)++;
    note_failure(board, what);
}

// A line as the library writes it ("<name> %5d"), or a pad line as the
// file began ("padN 1"); the name and port of it, or false when torn.
bool parse_line(const std::string &line, std::string *name, uint32_t *port) {
    const size_t space = line.find(' ');
    if (space == std::string::npos || space == 0) return false;
    *name = line.substr(0, space);
    const std::string digits = line.substr(space + 1);
    const bool own_form =
        digits.size() == kPortColumns && digits.find_first_not_of(' ') != std::string::npos &&
        digits.find_first_not_of("0123456789", digits.find_first_not_of(' ')) == std::string::npos;
    const bool pad_form = digits == std::to_string(kPadForeignPort) && name->rfind("pad", 0) == 0;
    if (!own_form && !pad_form) return false;
    *port = static_cast<uint32_t>(std::stoul(digits));
    return true;
}

// Checks one snapshot of the whole file; committed values read before it,
// attempts after it.
void check_whole_file(Board *board, const std::map<std::string, Expected> &names,
                      const std::string &path) {
    std::map<const Recorded *, uint32_t> committed;
    for (const auto &entry : names)
        committed[entry.second.recorded] = entry.second.recorded->committed;
    const std::string text = read_file(path);
    std::map<std::string, uint32_t> seen;
    std::istringstream in(text);
    std::string line, name;
    uint32_t port = 0;
    while (std::getline(in, line)) {
        board->lines_checked++;
        if (!parse_line(line, &name, &port) || seen.count(name)) {
            board->torn++;
            note_failure(board, "torn or repeated line '" + line + "'");
        } else if (!names.count(name)) {
            board->wrong++;
            note_failure(board, "forged line '" + line + "'");
        } else {
            seen[name] = port;
        }
    }
    if (!text.empty() && text.back() != '\n') {
        board->torn++;
        note_failure(board, "file ends inside a line");
    }
    for (const auto &entry : names) {
        const Expected &e = entry.second;
        const auto it = seen.find(entry.first);
        const uint32_t answer = it == seen.end() ? 0 : it->second;
        count(board, judge(e, committed[e.recorded], e.recorded->attempt, answer),
              "file gives " + entry.first + " port " + std::to_string(answer));
    }
    board->scans++;
}

void check_lookup(Board *board, const std::string &path, const std::string &name,
                  const Expected &e) {
    const uint32_t committed = e.recorded->committed;
    const uint32_t port = orvex_parse_gen_port_dynamic_entry(path.c_str(), name.c_str());
    const uint32_t attempt = e.recorded->attempt;
    board->lookups++;
    count(board, judge(e, committed, attempt, port),
          name + " answered port " + std::to_string(port));
    if (port == 0 || port == e.initial) return;
    // The port may have moved on since: then no name, never another one.
    const std::string back =
        orvex_parse_gen_port_dynamic_entry2(path.c_str(), static_cast<int>(port));
    if (!back.empty() && back != name) {
        board->wrong++;
        note_failure(board, "port " + std::to_string(port) + " answered " + back + ", not " + name);
    }
}

int run_kill_reader(Board *board, const std::string &path, unsigned seed) {
    const std::map<std::string, Expected> names = expectations(board);
    std::vector<std::string> keys;
    for (const auto &entry : names) keys.push_back(entry.first);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<size_t> pick(0, keys.size() - 1);
    for (int i = 0; !board->stop; ++i) {
        if (i % kLookupsPerScan == 0) {
            check_whole_file(board, names, path);
        } else {
            const std::string &name = keys[pick(rng)];
            check_lookup(board, path, name, names.at(name));
        }
    }
    return 0;
}

bool record_tracked(Board *board, Recorded &r, const std::string &name, uint32_t port) {
    r.attempt = port;
    if (record(name, static_cast<uint16_t>(port)) != 0) return false;
    r.committed = port;
    board->recordings++;
    return true;
}

// A (re)started writer goes on above the ports its predecessors began.
int run_kill_writer(Board *board, int writer) {
    int step[kKillNames];
    for (int n = 0; n < kKillNames; ++n) {
        const uint32_t begun = board->own[writer][n].attempt;
        step[n] = begun == 0 ? 0 : static_cast<int>(begun - own_port(writer, n, 0)) + 1;
    }
    int pad = writer;  // this writer's pads: writer, writer + kKillWriters, ...
    for (int i = 0; !board->stop; ++i) {
        const int n = i % kKillNames;
        if (step[n] >= kStepsPerName) return 0;  // its ports are spent
        if (!record_tracked(board, board->own[writer][n], kill_name(writer, n),
                            own_port(writer, n, step[n]++)))
            return 1;
        while (pad < kPadLines && board->pad[pad].committed != 0) pad += kKillWriters;
        if (i % kOwnPerPad == 0 && pad < kPadLines &&
            !record_tracked(board, board->pad[pad], pad_name(pad),
                            kPadPortBase + static_cast<uint32_t>(pad)))
            return 2;
    }
    return 0;
}

pid_t start(const std::function<int()> &body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    return pid;
}

// Whether `pid` holds an exclusive flock on the file with inode `inode`
// (the writers' lock: it is then amid a replacement of the file).
bool holds_write_lock(pid_t pid, ino_t inode) {
    std::istringstream locks(read_file("/proc/locks"));
    const std::string holder = " FLOCK  ADVISORY  WRITE " + std::to_string(pid) + " ";
    const std::string file = ":" + std::to_string(inode) + " ";
    std::string line;
    while (std::getline(locks, line))
        if (line.find(holder) != std::string::npos && line.find(file) != std::string::npos)
            return true;
    return false;
}

// Stops the writer, notes whether it was amid a replacement, kills it.
bool kill_writer(pid_t pid, ino_t lock_inode) {
    kill(pid, SIGSTOP);
    int status = 0;
    waitpid(pid, &status, WUNTRACED);
    const bool amid = WIFSTOPPED(status) && holds_write_lock(pid, lock_inode);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return amid;
}

unsigned stress_seed() {
    const char *text = getenv("ORVEX_STRESS_SEED");
    return text ? static_cast<unsigned>(strtoul(text, nullptr, 10)) : kDefaultSeed;
}

// A child forked while another thread records a port, and that lives on
// without running another program, holds no writers' lock: it once shared
// the lock file's open description, and every later recording on the host
// waited for the child to exit. (The bound tells "waits for the child"
// from "does not"; it measures no speed.)
TEST_F(DynamicPortStressTest, ChildForkedAmidARecordingHoldsNoLock) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer does not follow a fork of a threaded process";
#endif
    constexpr auto kChildLife = std::chrono::seconds(8);
    constexpr auto kBound = std::chrono::seconds(4);
    orvex_svcs_handle_t *h = nullptr;
    ASSERT_EQ(orvex_services_init(&h, nullptr, 0), 0);
    std::atomic<bool> stop{false};
    std::thread recorder([&stop] {
        orvex_svcs_handle_t *mine = nullptr;
        if (orvex_services_init(&mine, nullptr, 0) != 0) return;
        for (uint16_t i = 0; !stop.load(); ++i) record("busy__ripc", 41000 + i % 100);
    });
    int waited = 0;
    for (int i = 0; i < 5 && waited == 0; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            std::this_thread::sleep_for(kChildLife);
            _exit(0);
        }
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(record("main__ripc", static_cast<uint16_t>(42000 + i)), 0);
        if (std::chrono::steady_clock::now() - start >= kBound) ++waited;
        if (child > 0) kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    stop = true;
    recorder.join();
    EXPECT_EQ(waited, 0) << "a recording waited for a forked child";
}

TEST_F(DynamicPortStressTest, KilledWritersNeverTearOrForgeALine) {
    const unsigned seed = stress_seed();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (ORVEX_STRESS_SEED repeats its kill schedule)");
    std::string pads;
    for (int p = 0; p < kPadLines; ++p)
        pads += pad_name(p) + " " + std::to_string(kPadForeignPort) + "\n";
    dir_.write("dynamic.ports", pads);

    void *shared =
        mmap(nullptr, sizeof(Board), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED) << strerror(errno);
    Board *board = new (shared) Board();

    // The writers' lock file, made beforehand so that its inode is known.
    const std::string lock_file = dir_.write("dynamic.ports.lock", "");
    struct stat lock_stat;
    ASSERT_EQ(stat(lock_file.c_str(), &lock_stat), 0);
    const ino_t lock_inode = lock_stat.st_ino;

    std::vector<pid_t> writers, readers;
    for (int w = 0; w < kKillWriters; ++w)
        writers.push_back(start([&] { return run_kill_writer(board, w); }));
    for (int r = 0; r < kKillReaders; ++r)
        readers.push_back(start(
            [&] { return run_kill_reader(board, path_, seed + 1 + static_cast<unsigned>(r)); }));

    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delay_us(0, kMaxKillDelayUs), victim(0, kKillWriters - 1);
    unsigned kills = 0, amid = 0;
    const auto end = std::chrono::steady_clock::now() + kKillPhase;
    while (std::chrono::steady_clock::now() < end) {
        usleep(static_cast<useconds_t>(delay_us(rng)));
        const int w = victim(rng);
        if (kill_writer(writers[w], lock_inode)) ++amid;
        ++kills;
        writers[w] = start([&] { return run_kill_writer(board, w); });
    }
    board->stop = true;

    std::vector<pid_t> all = writers;
    all.insert(all.end(), readers.begin(), readers.end());
    const std::vector<int> status = wait_all(all, kSettleSeconds);
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(status[i], 0) << (i < writers.size() ? "writer " : "reader ") << i
                                << " (1/2 a recording failed, -1 did not stop)";
    check_whole_file(board, expectations(board), path_);  // the final file

    printf(
        "kill-stress: seed %u, %d writers, %d readers, %u kills (%u amid a replacement), "
        "%u recordings, %u lookups, %u whole-file checks, %u lines checked, %u lost, "
        "%u torn, %u wrong\n",
        seed, kKillWriters, kKillReaders, kills, amid, board->recordings.load(),
        board->lookups.load(), board->scans.load(), board->lines_checked.load(), board->lost.load(),
        board->torn.load(), board->wrong.load());
    EXPECT_GT(amid, 0u) << "no kill landed amid a replacement";
    EXPECT_EQ(board->lost.load(), 0u) << board->first_failure;
    EXPECT_EQ(board->torn.load(), 0u) << board->first_failure;
    EXPECT_EQ(board->wrong.load(), 0u) << board->first_failure;
    board->~Board();
    munmap(shared, sizeof(Board));
}

}  // namespace
