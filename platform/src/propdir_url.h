// Server addresses of the property store on Redis:
// "redis://HOST:PORT[/DB]" and "unix:///PATH[?db=N]".
#pragma once

#include <stddef.h>

namespace orvex {

constexpr size_t kUrlHostMax = 256;
constexpr size_t kUrlPathMax = 108;  // sun_path of a unix socket address

struct RedisUrl {
    bool is_unix = false;
    char host[kUrlHostMax] = {};  // tcp only
    int port = 0;                 // tcp only, 1..65535
    char path[kUrlPathMax] = {};  // unix only, absolute
    int db = 0;                   // 0..kUrlDbMax
};

// 0, or EINVAL for anything but the two forms above (empty host, a port
// or database out of range, trailing bytes, a relative or long path).
int parse_redis_url(const char *text, RedisUrl *out);

}  // namespace orvex
