// Parses the property store's server address; see propdir_url.h.
#include "propdir_url.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "orvex_platform.h"

#include "platform_internal.h"

namespace orvex {
namespace {

constexpr const char *kTcpScheme = "redis://";
constexpr const char *kUnixScheme = "unix://";
constexpr const char *kDbQuery = "?db=";
constexpr uint64_t kPortMax = 65535;
// Redis's own limit is its `databases` setting; this only bounds the text.
constexpr uint64_t kDbMax = 1u << 16;

bool starts_with(const char *text, const char *prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// Plain decimal digits (no sign, no hex) within [min, max].
bool parse_decimal(const char *text, size_t len, uint64_t min, uint64_t max, int *out) {
    uint64_t value = 0;
    // The length is explicit because a port may be followed by "/db"; *out is written only on
    // success.
    if (len == 0 || (len > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ||
        !parse_u64(text, len, &value) || value < min || value > max)
        return false;
    *out = static_cast<int>(value);
    return true;
}

bool copy_text(char *dst, size_t cap, const char *src, size_t len) {
    // len == cap is refused too, as the terminator needs a byte.
    if (len == 0 || len >= cap) return false;
    memcpy(dst, src, len);
    dst[len] = '\0';
    return true;
}

int parse_tcp(const char *rest, RedisUrl *out) {
    // The last colon ends the host, so "::1:6379" gives host "::1" and port 6379. A slash before
    // that colon lands in the host and is refused.
    const char *colon = strrchr(rest, ':');
    if (!colon) return EINVAL;
    const char *slash = strchr(colon, '/');
    const char *port_end = slash ? slash : colon + strlen(colon);
    if (!copy_text(out->host, sizeof out->host, rest, static_cast<size_t>(colon - rest)) ||
        strchr(out->host, '/') ||
        !parse_decimal(colon + 1, static_cast<size_t>(port_end - colon - 1), 1, kPortMax,
                       &out->port))
        return EINVAL;
    // "h:6379/" is refused for its empty number; without the slash db keeps its default.
    if (slash && !parse_decimal(slash + 1, strlen(slash + 1), 0, kDbMax, &out->db)) return EINVAL;
    return 0;
}

int parse_unix(const char *rest, RedisUrl *out) {
    if (rest[0] != '/') return EINVAL;
    const char *query = strchr(rest, '?');
    // "/run/r.sock?db=3" splits into an 11-byte path and database 3; a path cannot contain '?'.
    const size_t path_len = query ? static_cast<size_t>(query - rest) : strlen(rest);
    if (!copy_text(out->path, sizeof out->path, rest, path_len)) return EINVAL;
    if (!query) return 0;
    if (!starts_with(query, kDbQuery)) return EINVAL;
    const char *number = query + strlen(kDbQuery);
    return parse_decimal(number, strlen(number), 0, kDbMax, &out->db) ? 0 : EINVAL;
}

}  // namespace

int parse_redis_url(const char *text, RedisUrl *out) {
    if (!text || !out) return EINVAL;
    *out = RedisUrl{};
    if (starts_with(text, kTcpScheme)) return parse_tcp(text + strlen(kTcpScheme), out);
    if (starts_with(text, kUnixScheme)) {
        out->is_unix = true;
        return parse_unix(text + strlen(kUnixScheme), out);
    }
    return EINVAL;
}

}  // namespace orvex

extern "C" int propdir_sim_url_with_db(const char *url, int db, char *buf, size_t len) {
    orvex::RedisUrl address;
    if (!buf || len == 0 || db < 0 || static_cast<uint64_t>(db) > orvex::kDbMax ||
        orvex::parse_redis_url(url, &address) != 0)
        return EINVAL;
    const int n = address.is_unix
                      ? snprintf(buf, len, "%s%s%s%d", orvex::kUnixScheme, address.path,
                                 orvex::kDbQuery, db)
                      : snprintf(buf, len, "%s%s:%d/%d", orvex::kTcpScheme, address.host,
                                 address.port, db);
    // snprintf returns the length without the terminator, so n == len is already cut short; the
    // buffer is emptied so that no partial address is left.
    if (n < 0 || static_cast<size_t>(n) >= len) {
        buf[0] = '\0';
        return ENAMETOOLONG;
    }
    return 0;
}
