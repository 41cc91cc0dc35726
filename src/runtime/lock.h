// Scoped hold of svc_mutex. The mutex is non-recursive: a holder must not
// call anything that takes it again.
#pragma once

#include <pthread.h>

#include "orvex_svcs.h"

namespace orvex {

// Makes svc_mutex safe across fork, once per process: a child forked while
// another thread held it would start with it locked for good (its holder
// does not exist there), so the child gets it fresh.
void guard_svc_mutex_across_fork();

class SvcMutexLock {
public:
    SvcMutexLock() {
        guard_svc_mutex_across_fork();
        pthread_mutex_lock(&svc_mutex);
    }
    ~SvcMutexLock() { pthread_mutex_unlock(&svc_mutex); }
    SvcMutexLock(const SvcMutexLock &) = delete;
    SvcMutexLock &operator=(const SvcMutexLock &) = delete;
};

}  // namespace orvex
