// The services file as the library reads it: the library's own grammar
// (directory/entry_grammar.h: line kinds, the entry parser, port words)
// over the bytes the library keeps, and which requests each entry can
// answer. Used by check-services, the service listing and the identifier
// views.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "directory/entry_grammar.h"
#include "orvex_svcs.h"

namespace orvexctl {

// One entry as the library's parser reads it at `offset`.
struct ServiceEntry {
    size_t offset = 0;
    int line = 0;   // 1-based line of `offset`
    int words = 0;  // parser result: -1 at the end of the text, 3 or 4 for an entry
    // Lookups by name find only keys that begin a line.
    bool key_at_line_start = false;
    std::string key, transport, port, owner, placement, fru, group, mode;
    // What the library traces as errors while parsing it.
    std::vector<std::string> parse_errors;
    // Whole words of the fields the parse cut at 35 characters (the rest
    // is read as the next word).
    std::vector<std::string> cut_words;
    // Section 1 is closed by a word on a later line.
    bool closed_on_later_line = false;
    // The port word as a numbered transport reads it.
    bool port_number = false;
    unsigned port_value = 0;
};

// A request that an entry can answer: service `name` on FRU type `fru`.
struct ServiceRequest {
    std::string name;
    orvex_fru_t fru;
};

class ServicesText {
public:
    // Throws Failure when the file cannot be read.
    static ServicesText load(const std::string &path);

    const std::string &path() const { return path_; }
    const std::string &text() const { return text_; }
    // Bytes the library sees: up to the first NUL, as string functions do.
    size_t visible_size() const { return visible_size_; }
    int line_of(size_t offset) const;
    size_t line_end(size_t offset) const;  // offset of the newline (or end)

    // The library's entry parser at `offset`, over the text the library
    // keeps (up to the first NUL, at most kServedFileBytes).
    ServiceEntry parse_at(size_t offset) const;
    orvex::SvcText served_text() const;
    // Offsets of the lines that the library's line walk takes as entries:
    // not a comment, blank or space-led line.
    std::vector<size_t> entry_offsets() const;

private:
    std::string path_;
    std::string text_;
    std::vector<size_t> line_starts_;
    size_t visible_size_ = 0;
    size_t served_size_ = 0;  // of served_text()
};

// The transport code of an entry's transport field; ORVEX_IPCT_NOT_FOUND
// for a word that names none.
orvex_ipct_t entry_transport(const ServiceEntry &entry);

// Requests the entry can answer, given that the key must be
// "<name>__<t>" for an RP and "<name>-<fru>__<t>" for the other FRU types,
// and the fru field must be empty or that FRU's short name.
std::vector<ServiceRequest> entry_requests(const ServiceEntry &entry);

}  // namespace orvexctl
