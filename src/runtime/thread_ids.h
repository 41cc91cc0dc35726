// Thread ids in traces and error messages.
#pragma once

#include <pthread.h>
#include <string.h>

namespace orvex {

// Thread ids are printed with %p, as the platform's tools show them.
// pthread_t is an integer on some C libraries and a pointer on others, so
// it is copied bitwise rather than cast.
inline const void *thread_ptr(pthread_t thread) {
    static_assert(sizeof(pthread_t) <= sizeof(void *), "thread ids fit a pointer");
    void *ptr = nullptr;
    memcpy(&ptr, &thread, sizeof thread);
    return ptr;
}

inline const void *self_ptr() { return thread_ptr(pthread_self()); }

}  // namespace orvex
