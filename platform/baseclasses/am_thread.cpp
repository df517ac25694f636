/*
 * Runs a worker thread and passes it one command at a time through a Channel that the object and
 * the thread share. Create starts ThreadStart, which runs ThreadProc; CallWorker stores a command
 * and sleeps on `replied` until Answer runs, either through Reply or when the thread ends. Where
 * locks nest, `lifeLock` or `callLock` is taken before the channel's lock. No wait for an event or
 * for the thread's end is made with the channel's lock held, because the worker needs that lock to
 * answer and to finish.
 */
#include "platform/baseclasses/am_thread.h"

#include "platform/baseclasses/am_event.h"
#include "platform/com/com_init.h"
#include "platform/win32/thread_handle.h"

#include <atomic>
#include <exception>
#include <new>

struct CAMThread::Channel {
    CCritSec lock; // the events have their own
    HANDLE thread GUARDED_BY(lock) = nullptr;
    DWORD threadId GUARDED_BY(lock) = 0;
    bool ended GUARDED_BY(lock) = false;   // ThreadProc has returned
    bool pending GUARDED_BY(lock) = false; // a command waits for its reply
    DWORD request GUARDED_BY(lock) = 0;
    DWORD reply GUARDED_BY(lock) = 0;
    CAMEvent requestPosted{TRUE}; // signalled exactly while `pending`
    CAMEvent replied;             // one signal per answered command
    // Copies of `pending` and of whether `thread` is set, written with `lock` held and read
    // without it: the worker asks at every packet, and the answer of a locked read is just
    // as old by the time the caller acts on it.
    std::atomic<bool> pendingSeen{false};
    std::atomic<bool> threadSeen{false};

    void SetPending(bool value) REQUIRES(lock) {
        pending = value;
        pendingSeen.store(value, std::memory_order_release);
    }
    void SetThread(HANDLE handle) REQUIRES(lock) {
        thread = handle;
        threadSeen.store(handle != nullptr, std::memory_order_release);
    }
    // The test of `pending` makes a second Reply to the same command a no-op. Without it the extra
    // signal on `replied` would release the next CallWorker before its own command was answered.
    void Answer(DWORD result) REQUIRES(lock) {
        if (!pending) {
            return;
        }
        SetPending(false);
        reply = result;
        requestPosted.Reset();
        replied.Set();
    }
};

struct CAMThread::StartContext {
    CAMThread* owner;
    std::shared_ptr<Channel> channel;
};

CAMThread::CAMThread() : channel(std::make_shared<Channel>()) {}

CAMThread::~CAMThread() {
    if (OnWorkerThread()) {
        CAutoLock lock(&channel->lock);
        CloseHandle(channel->thread);
        channel->SetThread(nullptr);
        return;
    }
    Close();
}

bool CAMThread::OnWorkerThread() const {
    CAutoLock lock(&channel->lock);
    // The id alone is not enough: the destructor's worker path clears the handle but leaves the id
    // behind.
    return channel->thread != nullptr && channel->threadId == GetCurrentThreadId();
}

DWORD WINAPI CAMThread::ThreadStart(LPVOID context) {
    const std::unique_ptr<StartContext> start(static_cast<StartContext*>(context));
    const std::shared_ptr<Channel> channel = start->channel;
    // Create publishes the handle under this lock before the thread gets it.
    { CAutoLock published(&channel->lock); }

    const HRESULT coInit = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    DWORD exitCode = 0;
    try {
        exitCode = start->owner->ThreadProc();
    } catch (const std::bad_alloc&) {
        exitCode = static_cast<DWORD>(E_OUTOFMEMORY);
    } catch (...) {
        exitCode = static_cast<DWORD>(E_UNEXPECTED);
    }
    // S_FALSE counts as success too and needs its CoUninitialize; a failed initialisation must not
    // be balanced. ThreadProc has run in either case.
    if (SUCCEEDED(coInit)) {
        CoUninitialize();
    }

    CAutoLock lock(&channel->lock);
    // Set under the same lock as the last Answer, so a CallWorker has either posted already and is
    // answered here, or comes later, sees `ended` and returns at once.
    channel->ended = true;
    channel->Answer(kCallFailed);
    return exitCode;
}

BOOL CAMThread::Create() {
    if (OnWorkerThread()) {
        return FALSE;
    }
    CAutoLock life(&lifeLock);
    CAutoLock lock(&channel->lock);
    if (channel->thread) {
        return FALSE;
    }
    auto start = std::unique_ptr<StartContext>(new (std::nothrow) StartContext{this, channel});
    if (!start) {
        return FALSE;
    }
    DWORD threadId = 0;
    // The new thread may run before CreateThread returns, but it stops at the channel lock held
    // here until the handle, the id and the cleared flags are all in place.
    const HANDLE thread = CreateThread(nullptr, 0, &ThreadStart, start.get(), 0, &threadId);
    if (!thread) {
        return FALSE;
    }
    start.release(); // the thread owns it now
    channel->SetThread(thread);
    channel->threadId = threadId;
    channel->ended = false;
    channel->SetPending(false);
    channel->requestPosted.Reset();
    channel->replied.Reset();
    return TRUE;
}

DWORD CAMThread::CallWorker(DWORD command) {
    if (OnWorkerThread()) {
        return kCallFailed;
    }
    CAutoLock call(&callLock);
    {
        CAutoLock lock(&channel->lock);
        if (!channel->thread || channel->ended) {
            return kCallFailed;
        }
        channel->request = command;
        channel->SetPending(true);
        channel->requestPosted.Set();
    }
    // The channel lock is free during the wait so that the worker can answer. `callLock` stays
    // held until the reply has been read, so another caller cannot cause it to be overwritten.
    channel->replied.Wait();
    CAutoLock lock(&channel->lock);
    return channel->reply;
}

void CAMThread::Close() {
    if (OnWorkerThread()) {
        return;
    }
    CAutoLock life(&lifeLock);
    HANDLE thread = nullptr;
    {
        CAutoLock lock(&channel->lock);
        thread = channel->thread;
    }
    if (!thread) {
        return;
    }
    // The channel lock is not held here, since the thread takes it on its way out. `lifeLock`
    // keeps Create out meanwhile, and a second Close gets in afterwards and finds no handle.
    WaitForSingleObject(thread, INFINITE);
    {
        CAutoLock lock(&channel->lock);
        // Cleared before CloseHandle, so that GetThreadHandle cannot pick up a handle that is
        // already closed.
        channel->SetThread(nullptr);
        channel->threadId = 0;
    }
    CloseHandle(thread);
}

BOOL CAMThread::ThreadExists() const {
    // Stays TRUE after ThreadProc has returned, until the handle is cleared.
    return channel->threadSeen.load(std::memory_order_acquire);
}

HANDLE CAMThread::GetThreadHandle() const {
    CAutoLock lock(&channel->lock);
    return channel->thread;
}

DWORD CAMThread::GetRequest() {
    channel->requestPosted.Wait();
    CAutoLock lock(&channel->lock);
    return channel->request;
}

BOOL CAMThread::CheckRequest(DWORD* command) {
    if (!channel->pendingSeen.load(std::memory_order_acquire)) {
        return FALSE;
    }
    CAutoLock lock(&channel->lock);
    // The flag read above may be out of date by now; the value under the lock decides.
    if (!channel->pending) {
        return FALSE;
    }
    if (command) {
        *command = channel->request;
    }
    return TRUE;
}

void CAMThread::Reply(DWORD result) {
    CAutoLock lock(&channel->lock);
    channel->Answer(result);
}
