#include "platform/ipc/SharedMutex.h"

#include <cerrno>
#include <ctime>

// ThreadSanitizer does not intercept pthread_mutex_clocklock: a lock taken that
// way is invisible to it, so every unlock and every access the lock guards
// would be reported. Sanitized builds take the intercepted timed lock instead.
#if defined(__SANITIZE_THREAD__)
#define ZOQ_IPC_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZOQ_IPC_TSAN 1
#endif
#endif

namespace zoq::platform::ipc {
namespace {

SharedMutex::LockResult finish(pthread_mutex_t* mutex, int rc) {
    switch (rc) {
        case 0:
            return SharedMutex::LockResult::Acquired;
        case EOWNERDEAD:
            // The holder died inside its critical section; the data it guarded
            // is small and re-validated by every user, so take it over.
            pthread_mutex_consistent(mutex);
            return SharedMutex::LockResult::Recovered;
        case ETIMEDOUT:
        case EBUSY:
            return SharedMutex::LockResult::TimedOut;
        default:
            return SharedMutex::LockResult::Failed;
    }
}

}  // namespace

bool SharedMutex::initialize(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) {
        return false;
    }
    bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK) == 0;
    ok = ok && pthread_mutex_init(mutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
}

SharedMutex::LockResult SharedMutex::lock(std::int64_t timeoutMs) const {
    if (timeoutMs < 0) {
        return finish(mutex_, pthread_mutex_lock(mutex_));
    }
#ifdef ZOQ_IPC_TSAN
    constexpr clockid_t kClock = CLOCK_REALTIME;
#else
    constexpr clockid_t kClock = CLOCK_MONOTONIC;
#endif
    timespec deadline{};
    clock_gettime(kClock, &deadline);
    deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000);
    deadline.tv_nsec += static_cast<long>((timeoutMs % 1000) * 1000000);
    if (deadline.tv_nsec >= 1000000000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
#ifdef ZOQ_IPC_TSAN
    return finish(mutex_, pthread_mutex_timedlock(mutex_, &deadline));
#else
    return finish(mutex_, pthread_mutex_clocklock(mutex_, kClock, &deadline));
#endif
}

bool SharedMutex::tryLock() const {
    return acquired(finish(mutex_, pthread_mutex_trylock(mutex_)));
}

void SharedMutex::unlock() const {
    pthread_mutex_unlock(mutex_);
}

}  // namespace zoq::platform::ipc
