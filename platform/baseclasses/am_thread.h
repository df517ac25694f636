// CAMThread: a worker thread that serves commands through a blocking hand-shake.
//
// A caller posts a command with CallWorker and blocks until the worker answers it with
// Reply; callers are served one at a time. The worker learns of a command with GetRequest
// (blocking) or CheckRequest (not blocking); neither consumes it: it stays pending until
// Reply. The thread runs ThreadProc with COM initialised multithreaded.
//
// Safety beyond the hand-shake: a command pending when ThreadProc returns, and any command
// posted after that, is answered with kCallFailed instead of blocking for ever; on the
// worker thread itself CallWorker and Create fail at once and Close does nothing (the thread
// cannot wait for itself); a Reply with no command pending is ignored.
//
// Destruction: owners end the thread (a command that makes ThreadProc return) and Close it
// in their own destructor, while the derived object that ThreadProc uses still exists. The
// destructor here is the last resort: it waits for a thread that still runs to end (it
// never abandons a running thread that might still be inside this object); on the worker
// thread itself, where that wait could never end, it only closes the handle and the thread
// finishes on its own without touching this object again.
#pragma once

#include "platform/baseclasses/crit_sec.h"
#include "platform/sdk/hresult.h"
#include "platform/sdk/wintypes.h"

#include <memory>

class CAMThread {
public:
    // CallWorker's result when there is no worker to answer.
    static constexpr DWORD kCallFailed = static_cast<DWORD>(E_FAIL);

    CAMThread();
    virtual ~CAMThread();
    CAMThread(const CAMThread&) = delete;
    CAMThread& operator=(const CAMThread&) = delete;

    // Starts the thread; FALSE when one exists already (running or not yet closed) or it
    // cannot be started.
    BOOL Create();
    // Posts `command` and blocks until the worker replies; returns the reply, or
    // kCallFailed when no thread exists or the thread has ended.
    DWORD CallWorker(DWORD command);
    // Waits without limit for the thread to end and releases it. Does nothing without one.
    void Close();
    BOOL ThreadExists() const;
    // The thread's handle (for SetThreadPriority) until Close; null without a thread.
    HANDLE GetThreadHandle() const;

    // Worker side.
    DWORD GetRequest();
    BOOL CheckRequest(DWORD* command);
    void Reply(DWORD result);

protected:
    virtual DWORD ThreadProc() = 0;

private:
    struct Channel;
    struct StartContext;
    static DWORD WINAPI ThreadStart(LPVOID context);
    bool OnWorkerThread() const;

    // Shared with the running thread, so that its last steps never touch this object.
    const std::shared_ptr<Channel> channel;
    CCritSec lifeLock; // held by Create and by Close for its whole wait
    CCritSec callLock; // one CallWorker hand-shake at a time
};
