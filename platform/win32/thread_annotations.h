// Lock annotations that clang's -Wthread-safety checks: which lock guards a member, which
// lock a function needs, takes or gives back. Other compilers see nothing.
//
// libstdc++ does not mark std::mutex and its guards, so the analysis cannot see them being
// taken: lock with Mutex and MutexLock (mutex.h) and wait with CondVar (cond_var.h) instead.
#pragma once

#if defined(__clang__)
#define VT_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VT_THREAD_ANNOTATION(x)
#endif

// On a lock type.
#define CAPABILITY(name) VT_THREAD_ANNOTATION(capability(name))
// On a guard type that takes a lock in its constructor and gives it back in its destructor.
#define SCOPED_CAPABILITY VT_THREAD_ANNOTATION(scoped_lockable)
// On a member: read and written only with the lock held.
#define GUARDED_BY(lock) VT_THREAD_ANNOTATION(guarded_by(lock))
// On a pointer member: what it points to is read and written only with the lock held.
#define PT_GUARDED_BY(lock) VT_THREAD_ANNOTATION(pt_guarded_by(lock))
// On a function: the caller holds the lock(s).
#define REQUIRES(...) VT_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// On a function: the caller does not hold the lock(s); the function takes them itself.
#define EXCLUDES(...) VT_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// On a function that takes the lock(s), or gives them back.
#define ACQUIRE(...) VT_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) VT_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// On a function that checks that the calling thread holds the lock(s): after a call the
// analysis takes them as held.
#define ASSERT_CAPABILITY(x) VT_THREAD_ANNOTATION(assert_capability(x))
// On a function that returns the lock that guards something.
#define RETURN_CAPABILITY(lock) VT_THREAD_ANNOTATION(lock_returned(lock))
// On a function whose locking the analysis cannot follow; say why beside it.
#define NO_THREAD_SAFETY_ANALYSIS VT_THREAD_ANNOTATION(no_thread_safety_analysis)
