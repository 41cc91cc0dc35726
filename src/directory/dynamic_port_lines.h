// The lines of the dynamic port file as the library reads them: the walk
// over a file's lines and how one line answers a name. Pure and without
// traces, so that orvexctl lists a file with the rules the readers use.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

namespace orvex {

// Longest name a line can carry (the answer buffer of the reader by port
// holds it with its terminator).
constexpr size_t kDynamicNameMax = 63;
// Line buffer of the walks over the file. The library's own lines are at
// most 70 characters; longer lines are foreign and never match.
constexpr size_t kDynamicLineBuffer = 128;
// Columns of the port at the end of the library's lines.
constexpr size_t kDynamicPortColumns = 5;

// Most bytes a walk reads of the file. The library's lines for every entry
// of the largest services file come to well under a megabyte; a file
// beyond this is not one the library keeps, and a file that grows without
// end (or a writer that never stops) must not hold a reader forever.
constexpr uint64_t kDynamicFileMaxBytes = uint64_t{16} << 20;

struct PortFileLine {
    const char *text;   // terminated; without the newline; cut when overlong
    size_t len;         // characters in `text`
    uint64_t offset;    // of the line's first character in the file
    uint64_t full_len;  // length of the whole line without its newline
    bool has_newline;
    bool overlong;  // the line did not fit the buffer
};

// Reads the lines of an open file in order. Bytes are taken as they are
// (a NUL does not end a line); an over-long line is reported once, whole.
// The walk ends where the file passes kDynamicFileMaxBytes (cut() tells,
// for the caller to report); the line cut there is not reported.
class PortFileLines {
public:
    PortFileLines(FILE *file, char *buf, size_t cap) : file_(file), buf_(buf), cap_(cap) {}
    bool next(PortFileLine *line);
    // Bytes read so far, and whether the last of them was a newline.
    uint64_t consumed() const { return consumed_; }
    bool ends_with_newline() const { return last_ == '\n' || consumed_ == 0; }
    // Whether the walk stopped at the size limit, before the file's end.
    bool cut() const { return cut_; }

private:
    FILE *file_;
    char *buf_;
    size_t cap_;
    uint64_t consumed_ = 0;
    int last_ = 0;
    bool cut_ = false;
};

// True when `line` begins with `name` followed directly by a space.
bool line_names_service(const PortFileLine &line, const char *name, size_t name_len);

// Characters of the name a lookup by name matches `line` with: the text
// before its first space, 0 when it has none (or starts with one).
size_t line_service_name_length(const PortFileLine &line);

// Port a lookup by name answers from a line that names the service with
// its first `name_len` characters: the decimal number after the space, 1
// to 65535; 0 when there is none (the lookup goes on to the next line).
uint16_t line_port_for_name(const PortFileLine &line, size_t name_len);

// The line's name, copied to `name_out` (kDynamicNameMax + 1 bytes), when
// it reads "<name> <port>" with a name of at most 63 characters and a port
// of at most 5 digits equal to `port`: the line a lookup by port answers.
bool line_carries_port(const PortFileLine &line, int port, char *name_out);

}  // namespace orvex
