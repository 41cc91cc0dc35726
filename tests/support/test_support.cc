/*
 * Implements the helpers that let a test observe and alter process-wide state and put it back.
 * Capture points the global trace and error-message hooks at itself and collects lines under a
 * mutex; ScopedEnv remembers a variable's old value; TempDir owns a directory on disk. Each undoes
 * its change in its destructor, so objects touching the same state have to be nested.
 */
#include "test_support.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvex_test {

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
    // mkdtemp replaces the XXXXXX in place, so it needs a writable, nul-terminated buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) abort();
    path_ = buf.data();
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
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
