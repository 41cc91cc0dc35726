// Reader of the board CPLD's attribute files (internal): the one place
// that reads a CPLD text, for the local resolution, the board texts and the
// board-model lookups alike.
#pragma once

#include <stddef.h>

namespace orvex {

// The board's slot number, read by the local resolution and the
// supervisor-slot query alike; both read the board's type and slot into
// buffers of kCpldValueSize bytes.
inline constexpr char kCpldSlotNumberAttr[] = "slot_number";
inline constexpr size_t kCpldValueSize = 16;

// What a text longer than the buffer gives: its first buflen - 1 bytes,
// or nothing (for values that are useless when cut).
enum class CpldFit { kCut, kWhole };

// Reads the CPLD text file at `path` into buf (at most buflen - 1 bytes,
// then a terminator; the text is kept exactly as read, line end included)
// and its length into *len (may be null). Only a regular file is read,
// opened without blocking. 0; ENODATA for an empty file; EFBIG for a
// longer text with CpldFit::kWhole; EINVAL for a file that is not regular
// or a null argument; else the errno of the open or the read. buf is left
// empty on failure. No traces: callers say what the file was for.
int read_cpld_file(const char *path, char *buf, size_t buflen, CpldFit fit, size_t *len);

// Reads the CPLD attribute `name` under the process's CPLD root into buf,
// as read_cpld_file with CpldFit::kCut. 0; ENAMETOOLONG when the root or
// the attribute path does not fit its buffer; ENODATA for an empty file;
// else the errno of open or read. buf must not be NULL, buflen at least 1.
int cpld_attr_read(const char *name, char *buf, size_t buflen);

// As cpld_attr_read, for values that are useless when cut (the FRU type,
// the slot number): EINVAL, with an error trace, when the file holds more
// than buflen - 1 bytes.
int cpld_attr_read_whole(const char *name, char *buf, size_t buflen);

}  // namespace orvex
