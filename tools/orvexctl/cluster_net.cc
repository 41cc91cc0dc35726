#include "cluster_net.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "child_input.h"
#include "orvexctl.h"

extern char **environ;

namespace orvexctl {
namespace {

constexpr const char *kIpProgram = "ip";
// Where iproute2 keeps the handles of named namespaces.
constexpr const char *kNetnsDir = "/run/netns";
constexpr const char *kProcDir = "/proc";
constexpr const char *kProcNetNs = "/ns/net";
// How long a stopped program may take to exit before SIGKILL, and how
// often `down` looks.
constexpr int kStopGraceMs = 1000;
constexpr int kStopPollMs = 20;
constexpr useconds_t kMicrosPerMs = 1000;
// ip processes that run batches at the same time.
constexpr size_t kParallelBatches = 8;
// Most of ip's error text that is kept for the error line.
constexpr size_t kMaxMessage = 4096;

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string joined(const std::vector<std::string> &args) {
    std::string out = kIpProgram;
    for (const std::string &a : args) out += " " + a;
    return out;
}

std::vector<char *> argv_of(std::vector<std::string> &words) {
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

// Reads what the child wrote until the pipe or file ends, keeping at most
// kMaxMessage bytes.
std::string drain(int fd) {
    std::string out;
    char buf[512];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (out.size() < kMaxMessage) out.append(buf, static_cast<size_t>(n));
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// Runs ip with its stdout dropped and its stderr captured; the exit
// status (-1 when it could not be started) and the captured text.
int spawn_ip(const std::vector<std::string> &args, std::string &message) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        message = strerror(errno);
        return -1;
    }
    Fd read_end(pipe_fds[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    std::vector<std::string> words = {kIpProgram};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv = argv_of(words);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, kIpProgram, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (rc != 0) {
        message = std::string("cannot run ip: ") + strerror(rc);
        return -1;
    }
    message = drain(read_end.get());
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An ip process reading a batch, and where its errors arrive.
struct Spawned {
    pid_t pid = -1;
    int errors = -1;
    std::string what;  // "ip -n NS -batch -", for the error line
    bool keep_going = false;
};

Spawned spawn_batch(const IpBatch &batch, bool keep_going) {
    Spawned child;
    child.keep_going = keep_going;
    std::vector<std::string> args;
    if (!batch.ns.empty()) args = {"-n", batch.ns};
    if (keep_going) args.push_back("-force");
    args.insert(args.end(), {"-batch", "-"});
    child.what = joined(args);
    // Errors go to a file in memory, not a pipe: ip writes one per failed
    // line while this process still writes the batch, and a full pipe of
    // errors would leave both waiting on each other.
    const int err = memfd_create("ip-errors", MFD_CLOEXEC);
    if (err < 0) return child;
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        close(err);
        return child;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    std::vector<std::string> words = {kIpProgram};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv = argv_of(words);
    if (posix_spawnp(&child.pid, kIpProgram, &actions, nullptr, argv.data(), environ) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    child.errors = err;
    // A batch is a few KiB at most: it fits the pipe, so this seldom
    // waits for the child to read (and ip reads all of its input).
    std::string text;
    for (const std::string &line : batch.lines) text += line + "\n";
    if (child.pid > 0 && !write_to_child(in[1], text)) child.what += " (input cut)";
    close(in[1]);
    return child;
}

// Waits for a batch; "" when it succeeded, else the error line.
std::string finish(Spawned &child) {
    const Fd errors(child.errors);
    if (child.pid <= 0) return child.what + ": cannot run ip";
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0)
        if (errno != EINTR) return child.what + ": " + strerror(errno);
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 0 || child.keep_going)) return "";
    // The errors are whole once ip has exited: read them from the start.
    const std::string message = lseek(errors.get(), 0, SEEK_SET) == 0 ? drain(errors.get()) : "";
    return child.what + ": " + (message.empty() ? "failed" : message);
}

std::string netns_path(const std::string &ns) { return std::string(kNetnsDir) + "/" + ns; }

// Identity of a network namespace: device and inode of its nsfs file.
using NamespaceId = std::pair<dev_t, ino_t>;

bool namespace_id(const std::string &path, NamespaceId *out) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    *out = {st.st_dev, st.st_ino};
    return true;
}

// Processes (other than this one) whose network namespace is one of
// `ids`. A zombie has no namespace left and is not listed.
std::vector<pid_t> processes_in(const std::set<NamespaceId> &ids) {
    std::vector<pid_t> out;
    DIR *proc = opendir(kProcDir);
    if (!proc) return out;
    while (const dirent *entry = readdir(proc)) {
        char *end = nullptr;
        const long pid = strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0 || pid == getpid()) continue;
        NamespaceId id;
        if (namespace_id(std::string(kProcDir) + "/" + entry->d_name + kProcNetNs, &id) &&
            ids.count(id))
            out.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return out;
}

// Signals them all; true when none is left within `wait_ms`.
bool signal_and_wait(const std::set<NamespaceId> &ids, int signal, int wait_ms) {
    for (pid_t pid : processes_in(ids)) kill(pid, signal);
    for (int waited = 0; waited < wait_ms; waited += kStopPollMs) {
        if (processes_in(ids).empty()) return true;
        usleep(kStopPollMs * kMicrosPerMs);
    }
    return processes_in(ids).empty();
}

// Joins namespace `ns` (the calling process must be single-threaded);
// false with errno set when it cannot.
bool join_namespace(const std::string &ns) {
    const Fd fd(open(netns_path(ns).c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    return setns(fd.get(), CLONE_NEWNET) == 0;
}

}  // namespace

void run_ip(const std::vector<std::string> &args) {
    std::string message;
    if (spawn_ip(args, message) != 0)
        throw Failure(kExitNotFound, joined(args) + ": " + (message.empty() ? "failed" : message));
}

bool try_run_ip(const std::vector<std::string> &args) {
    std::string message;
    return spawn_ip(args, message) == 0;
}

std::vector<std::string> list_namespaces() {
    std::vector<std::string> out;
    DIR *dir = opendir(kNetnsDir);
    if (!dir) return out;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") out.push_back(name);
    }
    closedir(dir);
    return out;
}

bool namespaces_available() {
    if (geteuid() != 0) return false;
    std::string message;
    return spawn_ip({"netns", "list"}, message) == 0;
}

size_t stop_namespace_processes(const std::set<std::string> &namespaces) {
    std::set<NamespaceId> ids;
    for (const std::string &ns : namespaces) {
        NamespaceId id;
        if (namespace_id(netns_path(ns), &id)) ids.insert(id);
    }
    if (ids.empty()) return 0;
    const size_t found = processes_in(ids).size();
    if (found != 0 && !signal_and_wait(ids, SIGTERM, kStopGraceMs))
        signal_and_wait(ids, SIGKILL, kStopGraceMs);
    return found;
}

void add_namespace(const std::string &name) { run_ip({"netns", "add", name}); }

void delete_namespace(const std::string &name) { try_run_ip({"netns", "delete", name}); }

void run_ip_batches(const std::vector<IpBatch> &batches, bool keep_going) {
    for (size_t first = 0; first < batches.size(); first += kParallelBatches) {
        const size_t end = std::min(batches.size(), first + kParallelBatches);
        std::vector<Spawned> running;
        for (size_t i = first; i < end; ++i) running.push_back(spawn_batch(batches[i], keep_going));
        std::string failure;
        for (Spawned &child : running) {
            const std::string message = finish(child);
            if (failure.empty() && !message.empty()) failure = message;
        }
        if (!failure.empty()) throw Failure(kExitNotFound, failure);
    }
}

int run_in_namespace(const std::string &ns, const std::function<int()> &body) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (!join_namespace(ns)) _exit(kExitNotFound);
        _exit(body());
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void exec_in_namespace(const std::string &ns, const std::vector<std::string> &argv,
                       const std::vector<std::string> &env) {
    if (argv.empty()) {
        errno = EINVAL;
        return;
    }
    if (!join_namespace(ns)) return;
    std::vector<std::string> words = argv;
    std::vector<std::string> vars = env;
    std::vector<char *> args = argv_of(words);
    std::vector<char *> envp = argv_of(vars);
    execvpe(args[0], args.data(), envp.data());
}

bool address_answers(uint32_t host_order_addr, uint16_t port, int timeout_ms) {
    const Fd sock(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (sock.get() < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(host_order_addr);
    if (connect(sock.get(), reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0) return true;
    if (errno == ECONNREFUSED) return true;
    if (errno != EINPROGRESS) return false;
    pollfd wait_for{sock.get(), POLLOUT, 0};
    if (poll(&wait_for, 1, timeout_ms) != 1) return false;
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return false;
    // A refusal comes from the kernel that holds the address: it answers.
    return err == 0 || err == ECONNREFUSED;
}

}  // namespace orvexctl
