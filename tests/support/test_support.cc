#include "test_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace orvex_test {
namespace {

// "<pid of the test process>:<its list file>", inherited by every process
// the test starts.
constexpr const char *kChildDirsEnv = "ORVEX_TEST_CHILD_DIRS";

// Death-test children and processes a test forks end by abort() or
// _exit(), past the destructors of their TempDirs. They list each of
// their directories in a file of the test process ("+<dir>" when made,
// "-<dir>" when they removed it themselves), and the test process removes
// what is still listed when it exits: by then those children are gone.
class ChildDirs {
public:
    ChildDirs() {
        const char *inherited = getenv(kChildDirsEnv);
        const char *colon = inherited ? strchr(inherited, ':') : nullptr;
        if (colon && colon[1] == '/') {
            owner_ = static_cast<pid_t>(strtol(inherited, nullptr, 10));
            list_ = colon + 1;
            return;
        }
        const char *base = getenv("TMPDIR");
        std::string tmpl = std::string(base ? base : "/tmp") + "/orvex_dirs_XXXXXX";
        const int fd = mkstemp(tmpl.data());
        if (fd < 0) return;  // children's directories are then left behind
        close(fd);
        owner_ = getpid();
        list_ = tmpl;
        setenv(kChildDirsEnv, (std::to_string(owner_) + ":" + list_).c_str(), 1);
    }
    ~ChildDirs() {
        if (list_.empty() || getpid() != owner_) return;
        std::set<std::string> left;
        std::ifstream in(list_);
        for (std::string line; std::getline(in, line);) {
            if (line.size() < 2) continue;
            if (line[0] == '+')
                left.insert(line.substr(1));
            else
                left.erase(line.substr(1));
        }
        std::error_code ec;
        for (const std::string &dir : left) std::filesystem::remove_all(dir, ec);
        unlink(list_.c_str());
    }
    ChildDirs(const ChildDirs &) = delete;
    ChildDirs &operator=(const ChildDirs &) = delete;

    // Lists `dir` when this process is not the test process; true if so.
    bool note(char sign, const std::string &dir) const {
        if (list_.empty() || getpid() == owner_) return false;
        // No O_CREAT: a list the test process no longer has stays absent.
        const int fd = open(list_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0) return false;
        const std::string line = sign + dir + "\n";
        const bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        close(fd);
        return ok;
    }

private:
    pid_t owner_ = 0;
    std::string list_;
};

ChildDirs &child_dirs() {
    static ChildDirs dirs;
    return dirs;
}

// Made before main(), so that children forked before the first TempDir
// still find the test process's list.
const bool g_child_dirs_ready = (child_dirs(), true);

}  // namespace

Capture::Capture() {
    trace_sim_set_capture(&Capture::on_trace, this);
    errmsg_sim_set_capture(&Capture::on_errmsg, this);
    trace_sim_set_level(TRACE_LEVEL_DEBUG);
}

Capture::~Capture() {
    trace_sim_set_capture(nullptr, nullptr);
    errmsg_sim_set_capture(nullptr, nullptr);
    trace_sim_set_level(-1);
}

// Static because the hook takes a plain function; `user` carries the object given at installation.
// Null texts are stored as empty strings.
void Capture::on_trace(const char *module, int level, const char *msg, void *user) {
    auto *self = static_cast<Capture *>(user);
    std::lock_guard<std::mutex> lock(self->mu_);
    self->traces_.push_back({module ? module : "", level, msg ? msg : ""});
}

void Capture::on_errmsg(const char *facility, const char *name, int severity, const char *text,
                        void *user) {
    auto *self = static_cast<Capture *>(user);
    std::lock_guard<std::mutex> lock(self->mu_);
    self->errmsgs_.push_back(
        {facility ? facility : "", name ? name : "", severity, text ? text : ""});
}

std::vector<TraceLine> Capture::traces() const {
    std::lock_guard<std::mutex> lock(mu_);
    return traces_;
}

std::vector<ErrmsgLine> Capture::errmsgs() const {
    std::lock_guard<std::mutex> lock(mu_);
    return errmsgs_;
}

int Capture::count_trace(int level, const std::string &text) const {
    int n = 0;
    // Works on the copy traces() returns, so the lock is no longer held while comparing.
    for (const auto &t : traces())
        if (t.level == level && t.message == text) ++n;
    return n;
}

int Capture::count_trace_containing(int level, const std::string &text) const {
    int n = 0;
    for (const auto &t : traces())
        if (t.level == level && t.message.find(text) != std::string::npos) ++n;
    return n;
}

int Capture::count_errmsg(const std::string &name, const std::string &text) const {
    int n = 0;
    for (const auto &e : errmsgs())
        if (e.name == name && e.text == text) ++n;
    return n;
}

void Capture::clear() {
    std::lock_guard<std::mutex> lock(mu_);
    traces_.clear();
    errmsgs_.clear();
}

// `had_` keeps an unset variable apart from one set to the empty text: the first is unset again on
// destruction, the second set to "". `old_` is a copy because setenv may invalidate the pointer
// getenv returned.
ScopedEnv::ScopedEnv(const char *name, const char *value) : name_(name) {
    const char *old = getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (had_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

TempDir::TempDir() {
    const char *base = getenv("TMPDIR");
    std::string tmpl = std::string(base ? base : "/tmp") + "/orvex_test_XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) abort();
    path_ = buf.data();
    listed_ = child_dirs().note('+', path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    if (listed_ && !ec) child_dirs().note('-', path_);
}

std::string TempDir::write(const std::string &rel, const std::string &content) const {
    std::filesystem::path p = std::filesystem::path(path_) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
    return p.string();
}

std::string TempDir::mkdir(const std::string &rel) const {
    std::filesystem::path p = std::filesystem::path(path_) / rel;
    std::filesystem::create_directories(p);
    return p.string();
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string data_path(const std::string &rel) {
    return std::string(ORVEX_TEST_DATA_DIR) + "/" + rel;
}

}  // namespace orvex_test
