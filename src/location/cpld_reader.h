// Reader of the board CPLD's attribute files (internal).
#pragma once

#include <stddef.h>

namespace orvex {

// The board's slot number, read by the local resolution and the
// supervisor-slot query alike; both read the board's type and slot into
// buffers of kCpldValueSize bytes.
inline constexpr char kCpldSlotNumberAttr[] = "slot_number";
inline constexpr size_t kCpldValueSize = 16;

}  // namespace orvex

// Reads the CPLD attribute `name` into buf (at most buflen - 1 bytes, then
// a terminator; the text is kept exactly as read, line end included).
// 0; ENAMETOOLONG when the root or the attribute path does not fit its
// buffer; ENODATA for an empty file; else the errno of open or read.
// buf is left empty on failure. buf must not be NULL, buflen at least 1.
int orvex_cpld_attr_read(const char *name, char *buf, size_t buflen);

// As orvex_cpld_attr_read, for values that are useless when cut (the FRU
// type, the slot number): EINVAL, with an error trace, when the file holds
// more than buflen - 1 bytes.
int orvex_cpld_attr_read_whole(const char *name, char *buf, size_t buflen);
