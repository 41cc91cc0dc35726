// Parsers of address texts: the switch MAC and IPv4 or IPv6 addresses.
#pragma once

#include <stdint.h>

namespace orvex {

// Six bytes of "xx:xx:xx:xx:xx:xx" into mac[0..5]; 0, or EINVAL (after an
// error trace for a text of another form) with `mac` untouched.
int str_to_ether(uint8_t *mac, const char *text);
// IPv4 (4 bytes, *family 1) or IPv6 (16 bytes, *family 2) address of a
// complete standard text into `addr`; 0 or EINVAL.
int string_to_ipaddr(const char *text, void *addr, uint8_t *family);

}  // namespace orvex
