#pragma once

#include <pthread.h>

#include <cstdint>

namespace zoq::platform::ipc {

// A 1-of-1 lock that lives in shared memory: a robust, process-shared mutex.
// When its holder dies, the next locker gets it at once instead of waiting.
class SharedMutex {
public:
    enum class LockResult { Acquired, Recovered, TimedOut, Failed };

    SharedMutex() = default;
    explicit SharedMutex(pthread_mutex_t* mutex) : mutex_(mutex) {}

    // Lays out a mutex in freshly zeroed shared memory; done once by the creator.
    static bool initialize(pthread_mutex_t* mutex);

    bool valid() const { return mutex_ != nullptr; }
    // A negative time-out waits without limit.
    LockResult lock(std::int64_t timeoutMs) const;
    bool tryLock() const;
    void unlock() const;

    static bool acquired(LockResult r) {
        return r == LockResult::Acquired || r == LockResult::Recovered;
    }

private:
    pthread_mutex_t* mutex_ = nullptr;
};

// Holds a SharedMutex for a scope when the lock succeeded.
class SharedMutexGuard {
public:
    SharedMutexGuard(SharedMutex mutex, std::int64_t timeoutMs)
        : mutex_(mutex), owns_(SharedMutex::acquired(mutex.lock(timeoutMs))) {}
    ~SharedMutexGuard() {
        if (owns_) {
            mutex_.unlock();
        }
    }
    SharedMutexGuard(const SharedMutexGuard&) = delete;
    SharedMutexGuard& operator=(const SharedMutexGuard&) = delete;

    bool owns() const { return owns_; }

private:
    SharedMutex mutex_;
    bool owns_;
};

}  // namespace zoq::platform::ipc
