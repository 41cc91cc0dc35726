// Files the tool reads that anyone may have put at a path (services files,
// a chassis's env file): read as the library reads its own, so that a FIFO
// or a device there neither hangs the tool nor fills its memory.
#pragma once

#include <stddef.h>

#include <string>

namespace orvexctl {

// The whole of the regular file at `path`, at most `max` bytes, in *text.
// 0; the open's or read's errno; EINVAL when the path is not a regular
// file; EFBIG when it holds more than `max` bytes.
int read_regular_file(const std::string &path, size_t max, std::string *text);

// What read_regular_file's error means, for a message.
std::string file_error_text(int err, size_t max);

}  // namespace orvexctl
