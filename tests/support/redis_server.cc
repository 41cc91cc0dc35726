/*
 * Runs a real redis-server as a child process for one test and talks to it through redis-cli. The
 * constructor tries several ports, and each try forks the server and polls it with PING until it
 * answers, exits or runs out of time. The child's pid is the shared state: a positive value means
 * running, and stopping resets it to -1. The port outlives a stop, so a later start reuses it.
 */
#include "redis_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "orvex_platform.h"

namespace orvex_test {
namespace {

constexpr int kStartAttempts = 5;
constexpr auto kStartWait = std::chrono::seconds(5);
constexpr auto kPollStep = std::chrono::milliseconds(10);

// A port that was free a moment ago; the start retries when another
// process takes it first.
int free_loopback_port() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port stays 0 from the zeroed struct, so the kernel picks a free one and getsockname
    // reads it back.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

bool installed() { return access("/usr/bin/redis-server", X_OK) == 0; }

}  // namespace

bool redis_backend_built() {
    // The dump refuses a null URL with EINVAL where the backend exists.
    return propdir_sim_dump(nullptr, nullptr, nullptr) != EPROTONOSUPPORT;
}

RedisServer::RedisServer(std::vector<std::string> extra) : extra_(std::move(extra)) {
    if (!installed()) return;
    // A failed start leaves the pid at -1, so the loop goes on with a newly chosen port. If no try
    // is answered or exits early, the waits alone add up to 5 x 5 = 25 seconds.
    for (int i = 0; i < kStartAttempts && !running(); ++i) {
        port_ = free_loopback_port();
        if (port_) start();
    }
}

RedisServer::~RedisServer() { stop(); }

bool RedisServer::spawn() {
    const std::string port = std::to_string(port_);
    const std::string socket = socket_path();
    std::vector<const char *> argv = {
        "redis-server", "--port",     port.c_str(), "--bind",       "127.0.0.1", "--unixsocket",
        socket.c_str(), "--save",     "",           "--appendonly", "no",        "--daemonize",
        "no",           "--loglevel", "warning",    "--logfile",    "/dev/null"};
    // Only pointers are stored, so the strings behind them must live until the fork.
    for (const std::string &arg : extra_) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // The server ends with the test process, however that ends (a
        // forked test child leaves by _exit), and holds none of its output.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that died before prctl took effect would send no signal; the changed parent pid
        // reveals that case.
        if (getppid() != parent) _exit(1);
        const int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, STDIN_FILENO);
        dup2(null_fd, STDOUT_FILENO);
        dup2(null_fd, STDERR_FILENO);
        execv("/usr/bin/redis-server", const_cast<char **>(argv.data()));
        _exit(127);
    }
    pid_ = pid;
    return true;
}

bool RedisServer::start() {
    // Already running gives true; a failed fork gives false, as the pid is still unset.
    if (running() || !spawn()) return running();
    const auto deadline = std::chrono::steady_clock::now() + kStartWait;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) break;  // exited: port taken
        if (answers_ping()) return true;
        std::this_thread::sleep_for(kPollStep);
    }
    stop();
    return false;
}

void RedisServer::stop() {
    if (pid_ <= 0) return;
    // A paused server would not act on SIGTERM until continued, and the waitpid below would block.
    kill(pid_, SIGCONT);
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

void RedisServer::pause() {
    if (pid_ > 0) kill(pid_, SIGSTOP);
}

void RedisServer::resume() {
    if (pid_ > 0) kill(pid_, SIGCONT);
}

// The comparison relies on cli() trimming the newline; a refused connection yields no PONG, since
// stderr is dropped.
bool RedisServer::answers_ping() const { return cli("PING") == "PONG"; }

std::string RedisServer::cli(const std::string &args) const {
    // The shell parses this line, so arguments with spaces need their own quotes.
    const std::string command =
        "redis-cli -h 127.0.0.1 -p " + std::to_string(port_) + " " + args + " 2>/dev/null";
    FILE *p = popen(command.c_str(), "r");
    if (!p) return "";
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace orvex_test
