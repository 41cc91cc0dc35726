// Reading files that other processes write: opened without blocking,
// accepted only as regular files, read whole under a size bound. A FIFO,
// a device or a directory named where a file is expected is refused at
// once instead of hanging or reading without end.
#pragma once

#include <stddef.h>

namespace orvex {

// Opens `path` read-only with O_NONBLOCK (a FIFO without a writer or a
// device never blocks the open) and keeps it only when fstat shows a
// regular file. 0 with *fd open (the caller closes it) and *size its
// size; the errno of open or fstat (ENOENT when missing), or EINVAL when
// it is not a regular file.
int open_regular_file(const char *path, int *fd, size_t *size);

// Reads the whole regular file `path`, at most `max_size` bytes, into a
// new NUL-terminated buffer (release it with free()). 0 with *data and
// *size set; otherwise *data is nullptr and the result is an error of
// open_regular_file, EFBIG when the file is or grows larger than
// max_size, ENOMEM, or the errno of read.
int read_regular_file(const char *path, size_t max_size, char **data, size_t *size);

// Cause of a result of the two functions above, for traces: the refusals
// in words ("not a regular file", ...), other errno values by their text.
// Returns buf or a constant; buf must hold at least 64 bytes to keep
// system texts whole.
const char *regular_file_error_text(int err, char *buf, size_t len);

}  // namespace orvex
