// dynports show, dynports record: the dynamic port file of test runs,
// where services whose entry gives port 65535 record the port they got.
#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <unordered_set>

#include <CLI/CLI.hpp>

#include "args.h"
#include "commands.h"
#include "common/small_file.h"
#include "directory/dynamic_port_lines.h"
#include "orvexctl.h"
#include "output.h"
#include "sim_env.h"

namespace orvexctl {
namespace {

// Looks up and records ports in a text file with one name and port per line. Both commands first
// settle on the file with dynamic_file, which refuses one the library could not open. `show` then
// answers for one port, for one name or for the whole file. `record` checks the name, points the
// library at the file, has it write the entry and reads the entry back before reporting success.
// The --file option belongs to the parent command and serves both.
constexpr const char *kDynamicFileVar = "ORVEX_SRVCONF_PORT_DYNAMIC";

// The file of --file, else of the variable; it must exist and be
// readable (and writable to record): the library stops the process when
// it cannot open it.
std::string dynamic_file(const std::string &given, int mode) {
    std::string path = given;
    if (path.empty()) {
        path = dynamic_port_file();
        if (path.empty())
            fail_usage(std::string("no dynamic port file: set ") + kDynamicFileVar +
                       " or give --file");
    }
    // The file is never created here: a missing one is refused with the system's own error.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) fail_errno("dynamic port file " + path, errno);
    // A directory or device exists and may be readable, so it is refused separately, as an invalid
    // argument.
    if (!S_ISREG(st.st_mode)) fail_errno("dynamic port file " + path, EINVAL);
    // `mode` is R_OK to show and R_OK | W_OK to record, so a read-only file can still be shown.
    if (access(path.c_str(), mode) != 0) fail_errno("dynamic port file " + path, errno);
    return path;
}

// Most names a listing shows: a run records one line per service whose
// entry asks for a run-time port, and a services file has far fewer.
constexpr size_t kListedNamesMax = 4096;

// Every name the file answers, with the port and line a lookup of that
// name finds (the first line that gives one), read by the library's own
// line rules; lines no lookup by name would answer from are left out.
// `stopped` says why the listing ended before the file did.
Table answered_names(const std::string &path, std::string *stopped) {
    int fd = -1;
    if (const int err = orvex::open_regular_file(path.c_str(), &fd))
        fail_errno("dynamic port file " + path, err);
    std::unique_ptr<FILE, decltype(&fclose)> file(fdopen(fd, "r"), fclose);
    if (!file) {
        close(fd);
        fail_errno("dynamic port file " + path, ENOMEM);
    }
    char buf[orvex::kDynamicLineBuffer];
    orvex::PortFileLines lines(file.get(), buf, sizeof buf);
    orvex::PortFileLine line;
    std::unordered_set<std::string> listed;
    Table table({"name", "port", "line"});
    for (uint64_t number = 1; lines.next(&line); ++number) {
        const size_t name_len = orvex::line_service_name_length(line);
        if (line.overlong || name_len == 0) continue;
        const uint16_t port = orvex::line_port_for_name(line, name_len);
        std::string name(line.text, name_len);
        if (port == 0 || listed.count(name)) continue;
        if (listed.size() == kListedNamesMax) {
            *stopped = "more than " + std::to_string(kListedNamesMax) +
                       " names recorded: the rest is not listed";
            return table;
        }
        table.row({name, port, number});
        listed.insert(std::move(name));
    }
    if (lines.cut())
        *stopped = "larger than " + std::to_string(orvex::kDynamicFileMaxBytes) +
                   " bytes: the library reads no further";
    return table;
}

void run_show(const std::string &file, const std::string &name, const std::string &port_text) {
    const std::string path = dynamic_file(file, R_OK);
    if (!name.empty() && !port_text.empty()) fail_usage("give a NAME or --port, not both");
    if (!port_text.empty()) {
        const int port = parse_port(port_text);
        const std::string found = orvex_parse_gen_port_dynamic_entry2(path.c_str(), port);
        if (found.empty()) fail_not_found("no service recorded port " + port_text + " in " + path);
        emit(Fields().add("name", found).add("port", port));
        return;
    }
    if (!name.empty()) {
        const uint16_t port = orvex_parse_gen_port_dynamic_entry(path.c_str(), name.c_str());
        if (port == 0) fail_not_found("no port recorded for '" + name + "' in " + path);
        emit(Fields().add("name", name).add("port", port));
        return;
    }
    std::string stopped;
    emit(Fields().add("file", path), "entries", answered_names(path, &stopped));
    if (!stopped.empty()) fail_not_found(path + ": " + stopped);
}

void run_record(const std::string &file, const std::string &name, const std::string &port_text) {
    const std::string path = dynamic_file(file, R_OK | W_OK);
    const uint16_t port = parse_port(port_text);
    orvex_svc_port_t rec{};
    if (name.empty() || name.size() >= sizeof rec.portname)
        fail_usage("name must be 1 to 63 characters");
    for (char c : name)
        if (isspace(static_cast<unsigned char>(c)) || iscntrl(static_cast<unsigned char>(c)))
            fail_usage("name '" + name + "' contains white space or control characters");
    memcpy(rec.portname, name.c_str(), name.size());
    rec.port = port;
    // Recording is a test-run operation: the library records only under
    // dynamic launch, into the file its variable names.
    setenv("ORVEX_DYNAMIC_LAUNCH", "1", 1);
    setenv(kDynamicFileVar, path.c_str(), 1);
    service_handle();
    clear_library_error();
    const int rc = orvex_sid_set_port(&rec);
    if (rc != 0) fail_errno("cannot record " + name, rc);
    if (orvex_parse_gen_port_dynamic_entry(path.c_str(), name.c_str()) != port)
        fail_not_found("recorded " + name + " but " + path + " gives another port for it");
    emit(Fields().add("name", name).add("port", port).add("file", path));
}

}  // namespace

void register_dynport_commands(CLI::App &app) {
    auto *dyn = app.add_subcommand("dynports", "The dynamic port file of test runs");
    dyn->require_subcommand(1);
    static std::string file;
    dyn->add_option("--file", file, "dynamic port file (default: $ORVEX_SRVCONF_PORT_DYNAMIC)");

    auto *show = dyn->add_subcommand("show", "All recorded ports, or the one of NAME or --port");
    static std::string name, port;
    show->add_option("NAME", name, "service port name (entry key), e.g. trace-agent__ripc");
    show->add_option("--port", port, "find the name recorded for this port");
    show->callback([] { run_show(file, name, port); });

    auto *record = dyn->add_subcommand("record", "Record the port of a service");
    static std::string rec_name, rec_port;
    record->add_option("NAME", rec_name, "service port name (entry key)")->required();
    record->add_option("PORT", rec_port, "port number 1 to 65535")->required();
    record->callback([] { run_record(file, rec_name, rec_port); });
}

}  // namespace orvexctl
