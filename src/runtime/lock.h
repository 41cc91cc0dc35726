// Scoped hold of svc_mutex. The mutex is non-recursive: a holder must not
// call anything that takes it again.
#pragma once

#include <pthread.h>

#include "orvex_svcs.h"

namespace orvex {

// A child forked while another thread holds svc_mutex would start with it
// locked for good (its holder does not exist there): a fork handler
// registered when the library is loaded gives the child a fresh one.
class SvcMutexLock {
public:
    SvcMutexLock() { pthread_mutex_lock(&svc_mutex); }
    ~SvcMutexLock() { pthread_mutex_unlock(&svc_mutex); }
    SvcMutexLock(const SvcMutexLock &) = delete;
    SvcMutexLock &operator=(const SvcMutexLock &) = delete;
};

}  // namespace orvex
