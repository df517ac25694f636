// Threads by handle: creation, waiting for the end, closing, identity and priority.
//
// On Linux a HANDLE here is always a thread handle (events are CAMEvent objects, not
// handles). A handle stays valid until CloseHandle; closing the handle of a thread that
// still runs lets it run on, detached. GetCurrentThread() is a pseudo-handle that means the
// calling thread wherever a handle is taken; closing it does nothing.
//
// Priorities: SetThreadPriority records the value in the thread's record and applies it
// best effort as a nice offset on the thread (relative to its nice value when it started);
// the system may refuse (an unprivileged process cannot raise a priority, and cannot lower
// a nice value again once raised), which is ignored. GetThreadPriority returns what was
// recorded, so both systems report the same.
#pragma once

#include "platform/sdk/wait_codes.h"
#include "platform/sdk/wintypes.h"

#ifndef _WIN32
#include <cstddef>

struct SECURITY_ATTRIBUTES; // never used here; callers pass null
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
using SIZE_T = std::size_t;
using LPDWORD = DWORD*;
using LPTHREAD_START_ROUTINE = DWORD(WINAPI*)(LPVOID);

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// Starts `routine(parameter)` on a new thread. Only the default stack size and no creation
// flags are offered (other flags fail). Returns null on failure; `threadId` (optional)
// receives the new thread's identifier.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                    LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD creationFlags,
                    LPDWORD threadId);

// Waits until the thread has ended: WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED for an
// invalid handle and for the calling thread itself (it would never end while waiting).
DWORD WaitForSingleObject(HANDLE thread, DWORD timeoutMs);

// The value the thread's routine returned; STILL_ACTIVE while it runs.
constexpr DWORD STILL_ACTIVE = 259;
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

BOOL CloseHandle(HANDLE handle);

HANDLE GetCurrentThread();
DWORD GetCurrentThreadId();

// Accepts the THREAD_PRIORITY_* values above; FALSE for anything else or a bad handle.
BOOL SetThreadPriority(HANDLE thread, int priority);
// THREAD_PRIORITY_ERROR_RETURN for a bad handle.
int GetThreadPriority(HANDLE thread);

#endif // _WIN32
