// The dynamic port file of test runs: one line "<name> %5d\n" per service,
// shared by the processes of a run. Writers replace it whole (see
// directory/dynamic_port_replace.h); readers read whichever file they
// opened, under a shared lock held until they close it.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "directory/dynamic_port_lines.h"

namespace orvex {

// Opens the file for reading without blocking, a regular file only, and
// answers its descriptor; a file that cannot be opened stops the process.
int dynamic_port_file_open_fd(const char *path);

// The same as a stream under the shared lock that readers take (kept for
// tools that still change the file in place under an exclusive lock on it;
// the library's own writers never do). A lock not had within 50 ms is
// traced and the file read without it. nullptr only without memory.
FILE *dynamic_port_file_open_shared(const char *path);

// Error trace of a file beyond kDynamicFileMaxBytes.
void dynamic_port_file_too_large(const char *path);

// Line buffer from the platform allocator, and its release.
char *dynamic_line_buffer();
void dynamic_line_release(char *buf);

// A name the dynamic port file can carry on one line: 1..63 printable
// characters without white space, terminated within `cap` bytes.
bool dynamic_port_name_valid(const char *name, size_t cap);

}  // namespace orvex
