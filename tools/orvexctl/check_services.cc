// check-services: lints a services file by reading every entry with the
// library's own grammar, and reports what the library would silently get
// wrong: entries it cannot parse, refuses or never answers, fields it cuts
// or reads as something else. Each message says what the library does.
#include <stdio.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>

#include <CLI/CLI.hpp>

#include "args.h"
#include "commands.h"
#include "directory/entry_grammar.h"
#include "orvexctl.h"
#include "output.h"
#include "services_file.h"
#include "sim_env.h"

namespace orvexctl {
namespace {

// Runs a set of checks over one loaded services file and prints what they found. run_check loads
// the text and hands it to Lint, whose run() looks at the file as a whole, then at each line, then
// at each parsed entry; every check appends to one list, which is then sorted by line. Entries
// must be visited from the top of the file down, because the duplicate check takes the first entry
// seen for a key as the one that answers. The result goes out as JSON or as text, and an error
// among the findings also sets the exit status.
constexpr size_t kMaxPortName = 63;
// Longest suffix the port resolution adds to an endpoint name: "-b15-p63".
constexpr size_t kMaxEndpointSuffix = 8;
// Used for two counts in check_layout: the words read from an entry and the colons found on its
// line.
constexpr int kColonsPerEntry = 4;

const std::set<std::string> kPlacements = {"fixed", "per_bay", "elastic"};

struct Diagnostic {
    int line;
    bool error;
    std::string message;
};

// Zero gives an empty string because the caller puts a "0" in front: 420 becomes "644" and shows
// as 0644, while 0 shows as 0 and not 00. A 32-bit value needs at most 11 octal digits, so 16
// bytes hold it.
std::string octal_text(int32_t mode) {
    char text[16];
    snprintf(text, sizeof text, "%o", static_cast<unsigned>(mode));
    return mode ? text : "";
}

// Empty text is not a number here; the caller tests for an empty field first, so a missing mode
// gets no warning.
bool octal_digits(const std::string &text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '7') return false;
    return true;
}

// For these transports check_port wants a number in the port field; for the others it treats the
// field as an endpoint name.
bool numbered_transport(orvex_ipct_t ipct) {
    return ipct == ORVEX_IPCT_RIPC || ipct == ORVEX_IPCT_CIPC || ipct == ORVEX_IPCT_WEBSOCKET;
}

// ORVEX_IPCT_NOT_FOUND would pass this test, so check_transport has to rule it out before asking.
bool resolvable_transport(orvex_ipct_t ipct) {
    return ipct != ORVEX_IPCT_INVALID && ipct != ORVEX_IPCT_ERIPC && ipct != ORVEX_IPCT_NATIVE;
}

// A null name becomes an empty string, since a std::string must not be built from a null pointer.
std::string fru_short(orvex_fru_t fru) {
    int err = 0;
    const char *name = orvex_fru_to_shortstring(fru, &err);
    return name ? name : "";
}

// Keeps a reference to the text, which must outlive it. Call run() once per object: a second run
// would add every message again and find each key already taken in first_line_.
class Lint {
public:
    explicit Lint(const ServicesText &file) : file_(file) {}

    void run() {
        check_file();
        check_lines();
        // first_line_ fills up during this loop, so the order of the offsets decides which of two
        // equal keys is reported as the duplicate.
        for (size_t offset : file_.entry_offsets()) check_entry(file_.parse_at(offset));
        // The sort is stable so that messages for one line keep the order of the checks: file,
        // then line, then entry.
        std::stable_sort(diags_.begin(), diags_.end(),
                         [](const Diagnostic &a, const Diagnostic &b) { return a.line < b.line; });
    }

    const std::vector<Diagnostic> &diagnostics() const { return diags_; }
    int entries() const { return entries_; }

private:
    void error(int line, const std::string &message) { diags_.push_back({line, true, message}); }
    void warning(int line, const std::string &message) { diags_.push_back({line, false, message}); }

    void check_file() {
        const std::string &text = file_.text();
        if (text.empty()) error(0, "the file is empty: the library stops at start-up");
        if (text.size() > orvex::kServedFileBytes - 1)
            error(0, "the file is " + std::to_string(text.size()) +
                         " bytes: the library reads its first 65536 bytes only, so entries from "
                         "byte 65536 on are never answered");
        // Equals the text size when there is no NUL, and then nothing is reported.
        const size_t nul = file_.visible_size();
        if (nul < text.size())
            error(file_.line_of(nul), "NUL byte at offset " + std::to_string(nul) +
                                          ": the library reads nothing after it");
    }

    void check_lines() {
        const std::string &text = file_.text();
        const size_t size = file_.visible_size();
        for (size_t start = 0; start < size;) {
            // A NUL can fall in the middle of a line, so the line is cut at the visible size.
            const size_t end = std::min(file_.line_end(start), size);
            const int line = file_.line_of(start);
            if (end - start > orvex::kWalkLineChars)
                warning(line, "line is " + std::to_string(end - start) +
                                  " characters: the library reads it whole, its traces show the "
                                  "first 131");
            check_line_start(text.substr(start, end - start), line);
            // Steps over the newline, so an empty line still moves on by one: in "ab\n\ncd" the
            // starts are 0, 3 and 4.
            start = end + 1;
        }
    }

    // Empty lines, lines of blanks and comments, indented or not, pass without a message. For the
    // rest the first character decides, and the comment test comes first: a line the library skips
    // altogether gets only that warning.
    void check_line_start(const std::string &line, int number) {
        if (line.empty()) return;
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') return;
        if (orvex::walk_line_skipped(line[0]))
            warning(number, "line begins with a blank: the library reads it as a comment");
        else if (!orvex::line_reachable_by_name(line[0]))
            error(number, std::string("line begins with ") +
                              (line[0] == '\t' ? "a tab" : "white space") +
                              ": lookups by name never find it, lookups by port do");
    }

    // The tests run from the broadest failure to the narrowest, and one that makes the later
    // fields meaningless returns, so that a single mistake does not set off a string of misleading
    // messages.
    void check_entry(const ServiceEntry &e) {
        if (e.offset >= orvex::kServedFileBytes) {
            error(e.line, "entry starts at byte " + std::to_string(e.offset) +
                              ", beyond the 65536 bytes the library reads: it is never answered");
            return;
        }
        // This entry starts within the limit but is not in the served text, so it needs a
        // different explanation from the one above.
        if (e.offset >= file_.served_text().size) {
            error(e.line, "entry starts at byte " + std::to_string(e.offset) +
                              " and runs past byte 65535, where the library stops reading: it "
                              "is never answered");
            return;
        }
        if (e.words < 3) {
            error(e.line, "malformed entry: " + std::to_string(std::max(e.words, 0)) +
                              " word(s) where key, transport and port are needed");
            return;
        }
        // Malformed and unserved entries have returned by now and are left out of the total;
        // entries with layout or key errors are counted.
        ++entries_;
        for (const std::string &message : e.parse_errors) error(e.line, message);
        if (e.words == 3)
            warning(e.line, "entry ends with the file after its port: it has no sections");
        if (!check_layout(e)) {
            // The library still answers what it read: a later entry for the
            // same key is shadowed all the same.
            check_duplicates(e);
            return;
        }
        const orvex_ipct_t ipct = check_transport(e);
        // The key suffix and the port rule both depend on the transport, so nothing more can be
        // checked. The entry is not recorded in first_line_ either, so no later one is reported as
        // its duplicate.
        if (ipct == ORVEX_IPCT_NOT_FOUND) return;
        check_key(e, ipct);
        check_port(e, ipct);
        check_server_fields(e);
        check_duplicates(e);
    }

    // The parser searches colons and words past the end of the line: an
    // entry whose words or colons are not all on its line borrows the
    // next lines. False when the fields read are not the line's own.
    bool check_layout(const ServiceEntry &e) {
        const std::string line = entry_line(e);
        const auto colons = std::count(line.begin(), line.end(), ':');
        if (e.closed_on_later_line) {
            error(e.line, "key, transport, port and ':' must be on the entry's line");
            return false;
        }
        // With three words the file ended after the port, which check_entry has already reported.
        // With four words and two colons on the line, the message says 2 of 4.
        if (e.words == kColonsPerEntry && colons < kColonsPerEntry)
            error(e.line, "entry has " + std::to_string(colons) +
                              " of its 4 colons: the library reads the missing sections from "
                              "the lines after it");
        // A cut word shifts every field after it.
        for (const std::string &word : e.cut_words)
            error(e.line, "word '" + word +
                              "' is longer than 35 characters: the library cuts it and reads the "
                              "rest as the next word");
        return e.cut_words.empty();
    }

    // Starts at the entry's own offset, so anything before the key on that line is not included.
    std::string entry_line(const ServiceEntry &e) const {
        return file_.text().substr(e.offset, file_.line_end(e.offset) - e.offset);
    }

    // Only an unknown transport stops the caller; one without port resolution is reported here and
    // the entry's other fields are still checked.
    orvex_ipct_t check_transport(const ServiceEntry &e) {
        const orvex_ipct_t ipct = entry_transport(e);
        if (ipct == ORVEX_IPCT_NOT_FOUND) {
            error(e.line, "unknown transport '" + e.transport + "'");
        } else if (!resolvable_transport(ipct)) {
            error(e.line, std::string("transport ") + orvex_ipct_to_str(ipct) +
                              " has no port resolution: every lookup of this entry fails");
        }
        return ipct;
    }

    void check_key(const ServiceEntry &e, orvex_ipct_t ipct) {
        const std::string suffix = std::string("__") + orvex_ipct_to_shortstring(ipct);
        if (e.key == suffix) {
            error(e.line, "key '" + e.key + "' names no service before '" + suffix +
                              "': no request can find it");
            return;
        }
        // The size test must come first: for a shorter key the unsigned subtraction would wrap and
        // compare would throw. With a key of 10 characters and a suffix of 6, the comparison
        // starts at position 4.
        if (e.key.size() <= suffix.size() ||
            e.key.compare(e.key.size() - suffix.size(), suffix.size(), suffix) != 0) {
            error(e.line, "key '" + e.key + "' does not end in '" + suffix +
                              "' for its transport: no request can find it");
            return;
        }
        if (!e.fru.empty() && exact_fru_short_name(e.fru) == ORVEX_FRU_NONE) {
            error(e.line, "fru field '" + e.fru +
                              "' is not a FRU short name (rp, fp, cc, fc, bp): the entry never "
                              "matches");
            return;
        }
        if (e.key_at_line_start && entry_requests(e).empty())
            error(e.line, "key '" + e.key + "' does not name a service on " + e.fru +
                              ": requests for " + e.fru + " look up '<service>-" + e.fru + suffix +
                              "'");
    }

    // Compares the whole text, case included. Callers pass a non-empty field, since a FRU without
    // a short name yields "" and would match an empty one.
    static orvex_fru_t exact_fru_short_name(const std::string &text) {
        for (orvex_fru_t fru :
             {ORVEX_FRU_RP, ORVEX_FRU_FP, ORVEX_FRU_CC, ORVEX_FRU_FC, ORVEX_FRU_BP})
            if (text == fru_short(fru)) return fru;
        return ORVEX_FRU_NONE;
    }

    void check_port(const ServiceEntry &e, orvex_ipct_t ipct) {
        if (!numbered_transport(ipct)) {
            // A name of 55 characters reaches exactly 63 with the longest suffix and passes; one
            // of 56 could reach 64 and is reported.
            if (e.port.size() + kMaxEndpointSuffix > kMaxPortName &&
                (e.placement == "per_bay" || e.placement == "elastic"))
                warning(e.line, "endpoint '" + e.port +
                                    "' with its bay suffix may exceed 63 "
                                    "characters and be cut");
            return;
        }
        if (!e.port_number) {
            error(e.line, "port '" + e.port +
                              "' is not a port number (0 to 65535): the library refuses every "
                              "port lookup of this entry");
            return;
        }
        // Zero is a valid number and passes the test above, so it needs its own.
        if (e.port_value == 0)
            error(e.line,
                  "port 0 is no port a client can reach: the library answers 0 (plus "
                  "the slot or bay of its placement)");
    }

    // These are all warnings because the library replaces a bad value with a fallback and still
    // answers the entry. Fields left empty are not checked.
    void check_server_fields(const ServiceEntry &e) {
        if (!e.placement.empty() && kPlacements.count(e.placement) == 0)
            warning(e.line, "placement '" + e.placement +
                                "' is not per_bay or elastic: the library takes it as fixed");
        int err = 0;
        if (!e.owner.empty() && orvex_owner_string_to_proct(e.owner.c_str(), &err) == OPROC_INVALID)
            warning(e.line,
                    "owner '" + e.owner + "' names no process type: lookups answer owner 0");
        if (!e.mode.empty() && !octal_digits(e.mode))
            warning(e.line, "mode '" + e.mode +
                                "' is not an octal number: the library reads it as 0" +
                                octal_text(orvex::mode_word_value(e.mode.c_str())));
    }

    // The name lookup takes the first entry that matches: a later one
    // for the same key and FRU type is never answered.
    void check_duplicates(const ServiceEntry &e) {
        const std::vector<ServiceRequest> requests = entry_requests(e);
        std::set<int> earlier;
        size_t shadowed = 0;
        for (const ServiceRequest &r : requests) {
            // emplace leaves an existing pair untouched, so a third entry for a key is also
            // reported against the first line that took it.
            const auto [it, fresh] = first_line_.emplace(std::make_pair(e.key, r.fru), e.line);
            if (!fresh) {
                earlier.insert(it->second);
                ++shadowed;
            }
        }
        // Also covers an entry with no requests at all, where 0 == 0 below would call it a full
        // duplicate.
        if (shadowed == 0) return;
        std::string lines;
        for (int line : earlier) lines += (lines.empty() ? "" : ", ") + std::to_string(line);
        if (shadowed == requests.size())
            error(e.line, "duplicate key '" + e.key + "': the library answers line " + lines +
                              " and never this entry");
        else
            warning(e.line,
                    "key '" + e.key + "' is answered by line " + lines + " for some FRU types");
    }

    const ServicesText &file_;
    std::vector<Diagnostic> diags_;
    // Key and FRU type to the line of the first entry that answers them.
    std::map<std::pair<std::string, orvex_fru_t>, int> first_line_;
    int entries_ = 0;
};

std::string counted(int n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void run_check(const std::string &given) {
    const std::string path = given.empty() ? services_file_path() : given;
    const ServicesText file = ServicesText::load(path);
    Lint lint(file);
    lint.run();
    int errors = 0, warnings = 0;
    // Built in both modes, though only the JSON output uses it; the text output walks the
    // diagnostics again.
    Table table({"line", "severity", "message"});
    for (const Diagnostic &d : lint.diagnostics()) {
        (d.error ? errors : warnings)++;
        table.row({d.line > 0 ? Json(d.line) : Json(), d.error ? "error" : "warning", d.message});
    }
    if (context().json) {
        Json out{{"file", path},
                 {"entries", lint.entries()},
                 {"errors", errors},
                 {"warnings", warnings},
                 {"diagnostics", table.json()}};
        print_json(out);
    } else {
        for (const Diagnostic &d : lint.diagnostics()) {
            // Messages quote words taken from the file, so they pass through printable just as the
            // path does.
            std::cout << printable(path) << ":";
            if (d.line > 0) std::cout << d.line << ":";
            std::cout << " " << (d.error ? "error" : "warning") << ": " << printable(d.message)
                      << '\n';
        }
        std::cout << printable(path) << ": " << counted(lint.entries(), "entry", "entries") << ", "
                  << counted(errors, "error", "errors") << ", "
                  << counted(warnings, "warning", "warnings") << '\n';
    }
    // Warnings alone leave the exit status as it was.
    if (errors > 0) set_exit_status(kExitNotFound);
}

}  // namespace

void register_check_services(CLI::App &app) {
    auto *cmd = app.add_subcommand(
        "check-services",
        "Lint a services file: every entry parsed as the library parses it (default: the "
        "services file of this system)");
    // Static because the option is bound to this variable and the callback runs after this
    // function has returned. Left empty, it makes run_check use the system's own file.
    static std::string path;
    cmd->add_option("FILE", path, "services file to check");
    cmd->callback([] { run_check(path); });
}

}  // namespace orvexctl
