/*
 * Reads a whole regular file into a string within a size limit, and words the error codes that
 * result.
 */
#include "file_text.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "common/small_file.h"

namespace orvexctl {

int read_regular_file(const std::string &path, size_t max, std::string *text) {
    int fd = -1;
    size_t size = 0;
    if (const int err = orvex::open_regular_file(path.c_str(), &fd, &size)) return err;
    // What the open saw, as the library reads its files.
    int err = size > max ? EFBIG : 0;
    size_t len = 0;
    text->assign(err ? 0 : size, '\0');
    if (!err && size) err = orvex::read_at_most(fd, &(*text)[0], size, &len);
    close(fd);
    // A file that shrank after the open gives a shorter text, and a failed read or an oversized
    // file an empty one.
    text->resize(err ? 0 : len);
    return err;
}

std::string file_error_text(int err, size_t max) {
    if (err == EINVAL) return "not a regular file";
    if (err == EFBIG) return "larger than " + std::to_string(max >> 20) + " MiB";
    return strerror(err);
}

}  // namespace orvexctl
