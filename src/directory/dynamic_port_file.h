// The dynamic port file of test runs: one line "<name> %5d\n" per service,
// shared by the processes of a run. Writers replace it whole (see
// directory/dynamic_port_replace.h); readers read whichever file they
// opened, under a shared lock held until they close it.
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

// Opens the file for reading without blocking, a regular file only, and
// answers its descriptor; a file that cannot be opened stops the process.
int dynamic_port_file_open_fd(const char *path);

// The same as a stream under the shared lock that readers take (kept for
// tools that still change the file in place under an exclusive lock on it;
// the library's own writers never do). nullptr only without memory.
FILE *dynamic_port_file_open_shared(const char *path);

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
// The walk ends (traced) where the file passes kDynamicFileMaxBytes; the
// line cut there is not reported.
class PortFileLines {
public:
    PortFileLines(FILE *file, const char *path, char *buf, size_t cap)
        : file_(file), path_(path), buf_(buf), cap_(cap) {}
    bool next(PortFileLine *line);
    // Bytes read so far, and whether the last of them was a newline.
    uint64_t consumed() const { return consumed_; }
    bool ends_with_newline() const { return last_ == '\n' || consumed_ == 0; }
    // Whether the walk stopped at the size limit, before the file's end.
    bool cut() const { return cut_; }

private:
    bool stop_at_limit();
    FILE *file_;
    const char *path_;
    char *buf_;
    size_t cap_;
    uint64_t consumed_ = 0;
    int last_ = 0;
    bool cut_ = false;
};

// Error trace of a file beyond kDynamicFileMaxBytes.
void dynamic_port_file_too_large(const char *path);

// Line buffer from the platform allocator, and its release.
char *dynamic_line_buffer();
void dynamic_line_release(char *buf);

// A name the dynamic port file can carry on one line: 1..63 printable
// characters without white space, terminated within `cap` bytes.
bool dynamic_port_name_valid(const char *name, size_t cap);

// True when `line` begins with `name` followed directly by a space.
bool line_names_service(const PortFileLine &line, const char *name, size_t name_len);

}  // namespace orvex
