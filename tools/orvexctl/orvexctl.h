// Shared pieces of orvexctl: exit codes, the failure type every command
// throws, and the run context handed to the commands.
#pragma once

#include <stdexcept>
#include <string>

namespace orvexctl {

// Exit status of the tool.
enum ExitCode : int {
    kExitOk = 0,
    kExitNotFound = 1,  // not found, refused by the library, or a check found errors
    kExitUsage = 2,     // the command line itself is wrong
};

// Ends the running command: main prints "orvexctl: <message>" on stderr
// and exits with `code`.
class Failure : public std::runtime_error {
public:
    Failure(int code, const std::string &message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

[[noreturn]] void fail_usage(const std::string &message);
[[noreturn]] void fail_not_found(const std::string &message);
// "<what>: <errno text>", followed by the library's last error trace when
// it left one, so the line names the cause.
[[noreturn]] void fail_errno(const std::string &what, int err);

// `text` with line ends shown as \n and other control characters as '?',
// for library texts quoted in one error line.
std::string printable(const std::string &text);

// Options every command sees.
struct Context {
    bool json = false;
};

const Context &context();
Context &mutable_context();

}  // namespace orvexctl
