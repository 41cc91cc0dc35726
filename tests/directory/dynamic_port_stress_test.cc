// Stress of the dynamic port file shared by the processes of a test run:
// several processes record and read ports at once, through both readers,
// under the file's advisory locks. Afterwards every line must be whole,
// every name present exactly once and every port the last one recorded
// for it; while running, a reader must never see a port that was not
// recorded for the name it asked about.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvex_svcs.h"
#include "test_support.h"

namespace {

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
std::vector<int> wait_all(const std::vector<pid_t> &pids) {
    std::vector<int> status(pids.size(), -1);
    const time_t deadline = time(nullptr) + kDeadlineSeconds;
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
    std::istringstream in(orvex_test::read_file(path_));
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

}  // namespace
