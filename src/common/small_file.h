// Reads of files that other processes write: opened without blocking (a
// FIFO or a device at the path never hangs the caller), accepted only when
// regular, read whole with EINTR handled and never past a bound.
#pragma once

#include <stddef.h>

namespace orvex {

// Opens `path` read-only, close-on-exec and without blocking, and keeps it
// only when it is a regular file. 0 and the descriptor in *fd; the open's
// errno; EINVAL (descriptor closed) for anything but a regular file.
// With `size`, the file's size at the open goes there (the check's own
// fstat: a caller needs no second one), SIZE_MAX for a size beyond it.
int open_regular_file(const char *path, int *fd, size_t *size = nullptr);

// Reads from `fd` until end of file or `cap` bytes, retrying interrupted
// reads. 0 with the count in *len; a read's errno otherwise. Whether the
// file holds more than `cap` bytes is left unknown (no further read).
int read_at_most(int fd, char *buf, size_t cap, size_t *len);

// As read_at_most, but tells a file of exactly `cap` bytes from a longer
// one: EFBIG when it holds more (the first `cap` are in `buf`).
int read_fully(int fd, char *buf, size_t cap, size_t *len);

// The whole of a small regular file as a terminated text: at most
// `cap - 1` bytes in `buf`, terminated, count in *len (may be null).
// 0; EINVAL for a null argument, a zero `cap` or a file that is not
// regular; EFBIG when it holds more; the open's or read's errno.
int read_small_file(const char *path, char *buf, size_t cap, size_t *len);

}  // namespace orvex
