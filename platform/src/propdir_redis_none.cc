// A build without the Redis client (the 32-bit ARM cross build): a store
// URL is refused, and the directories stay the only backend.
#include <errno.h>

#include "orvex_platform.h"
#include "propdir_backend.h"
#include "propdir_url.h"

namespace orvex {
namespace {

// A malformed URL is still the caller's error.
int none_open(const char *url, const char *, bool, PropdirStore **) {
    RedisUrl address;
    return parse_redis_url(url, &address) == 0 ? EPROTONOSUPPORT : EINVAL;
}
void none_close(PropdirStore *) {}
int none_read(PropdirStore *, const char *, const char *, char *, size_t, size_t *) {
    return EPROTONOSUPPORT;
}
int none_property(PropdirStore *, const char *, const char *) { return EPROTONOSUPPORT; }
int none_object(PropdirStore *, const char *) { return EPROTONOSUPPORT; }
int none_set(PropdirStore *, const char *, const char *, const char *, size_t, SetMode) {
    return EPROTONOSUPPORT;
}

}  // namespace

const PropdirBackend kPropdirRedis = {
    none_open,   none_close, none_read,     none_property,
    none_object, none_set,   none_property, none_object,
};

}  // namespace orvex

extern "C" int propdir_sim_dump(const char *, propdir_sim_dump_fn, void *) {
    return EPROTONOSUPPORT;
}

extern "C" void propdir_sim_drop_cache(void) {}
