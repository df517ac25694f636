// Mutex, a plain (not re-entrant) lock that parks a waiting thread in the kernel, and
// MutexLock, which holds one for a scope. They are std::mutex and a guard over it, marked so
// that clang's thread-safety analysis sees what is taken: libstdc++'s own types are not.
// For sections entered at a high rate by two threads, SpinLock costs less.
#pragma once

#include "platform/win32/thread_annotations.h"

#include <mutex>

class CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() ACQUIRE() { native.lock(); }
    void unlock() RELEASE() { native.unlock(); }

private:
    friend class CondVar; // waits on the std::mutex underneath
    std::mutex native;
};

// Holds a Mutex from construction to destruction. unlock() and lock() let it go and take it
// again within the scope (around a call that must not run under it); it must be held when
// the scope ends.
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : held(mutex) { held.lock(); }
    ~MutexLock() RELEASE() { held.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void unlock() RELEASE() { held.unlock(); }
    void lock() ACQUIRE() { held.lock(); }

private:
    Mutex& held;
};
