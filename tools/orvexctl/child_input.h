// Input written to a child process through a pipe.
#pragma once

#include <string>

namespace orvexctl {

// Writes all of `text` to `fd`, the write end of a child's stdin. A child
// that exits before reading it all (an ip that refused its arguments or a
// line) closes the other end: that is a false answer here, never a
// SIGPIPE that would end the tool without a word. A SIGPIPE already
// pending before the call is left alone.
bool write_to_child(int fd, const std::string &text);

}  // namespace orvexctl
