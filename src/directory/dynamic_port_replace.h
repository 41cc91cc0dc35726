// Every change of the dynamic port file replaces it whole: the new contents
// are written to a temporary file beside it ("<file>.tmp"), flushed to the
// disk and renamed over it. Whatever stops a writer (SIGKILL included), the
// file is the old one or the new one, and a reader that opened the old one
// reads it whole to its end.
//
// Writers take turns under an exclusive lock on a lock file beside it
// ("<file>.lock"), which renames leave in place: a lock on the data file
// itself would be a lock on whichever inode each writer happened to open.
// Within a process they also take turns under a mutex that a fork waits
// for, so that no child inherits the lock.
// Only the lock's holder touches the temporary file, so its name can be
// fixed; one left by a killed writer is replaced by the next writer and
// never read (readers open only the file's own name).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

namespace orvex {

class PortFileReplacement {
public:
    // add_current's length meaning "to the end of the current file".
    static constexpr uint64_t kToEnd = UINT64_MAX;

    PortFileReplacement() = default;
    PortFileReplacement(const PortFileReplacement &) = delete;
    PortFileReplacement &operator=(const PortFileReplacement &) = delete;
    // Drops a replacement not committed (the file stays as it was) and
    // releases the lock.
    ~PortFileReplacement();

    // Takes the writers' lock, opens the current file for reading and
    // creates the temporary file. 0, or an errno (traced) with nothing
    // written: a lock that cannot be taken, a file beyond
    // kDynamicFileMaxBytes. A current file that cannot be opened stops the
    // process, as for the readers.
    int begin(const char *path);

    // The current file, positioned at its start; valid after begin().
    FILE *current() const { return current_; }

    // Append to the new contents: `len` bytes of `data`, or the current
    // file's bytes from `offset` on (`len` of them, or kToEnd). 0 or errno.
    int add(const char *data, size_t len);
    int add_current(uint64_t offset, uint64_t len);

    // Puts the new contents in the file's place. 0, or an errno with the old
    // file left as it was.
    int commit();

private:
    struct Details;
    int name_files();
    int lock_writers();
    int adopt_current(int fd);
    int create_temp();
    int write_temp(const char *data, size_t len);
    void sync_directory();

    const char *path_ = nullptr;  // as the caller names the file, for traces
    Details *details_ = nullptr;
    int dir_fd_ = -1;  // the file's directory: every name is taken in it
    int lock_fd_ = -1;
    FILE *current_ = nullptr;
    int temp_fd_ = -1;
    bool committed_ = false;
    bool taking_turn_ = false;  // holds this process's turn among its replacements
};

}  // namespace orvex
