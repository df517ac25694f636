/*
 * Runs ThreadProc on a worker thread and passes it one command at a time, each caller blocking
 * until the reply. CallWorker posts into the shared Channel, the worker picks the command up with
 * GetRequest or CheckRequest, and Reply wakes the caller. The thread's end answers a command still
 * waiting, so its caller is not left blocked. Locks are taken in the order lifeLock or callLock
 * first, then the channel's lock.
 */
#include "platform/am_thread.h"

#include "platform/am_event.h"
#include "platform/com_init.h"
#include "platform/thread_handle.h"

#include <exception>
#include <new>

// Shared by the object and its thread, so it survives when the object is destroyed on its own
// worker.
struct CAMThread::Channel {
    CCritSec lock; // guards the fields below (the events have their own)
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    bool ended = false;   // ThreadProc has returned
    bool pending = false; // a command waits for its reply
    DWORD request = 0;
    DWORD reply = 0;
    CAMEvent requestPosted{TRUE}; // signalled exactly while `pending`
    CAMEvent replied;             // one signal per answered command

    // Called with `lock` held.
    void Answer(DWORD result) {
        // Without this check a second Reply would leave replied signalled, and the next CallWorker
        // would return at once with a stale result.
        if (!pending)
            return;
        pending = false;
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
    // A thread waiting for itself would never finish, so here the handle is only closed and the
    // thread runs on to its end.
    if (OnWorkerThread()) {
        CAutoLock lock(&channel->lock);
        CloseHandle(channel->thread);
        channel->thread = nullptr;
        return;
    }
    Close();
}

bool CAMThread::OnWorkerThread() const {
    CAutoLock lock(&channel->lock);
    return channel->thread != nullptr && channel->threadId == GetCurrentThreadId();
}

DWORD WINAPI CAMThread::ThreadStart(LPVOID context) {
    const std::unique_ptr<StartContext> start(static_cast<StartContext*>(context));
    // Own reference: ThreadProc may destroy the owner, so after it returns only the channel is
    // used.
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
    if (SUCCEEDED(coInit))
        CoUninitialize();

    CAutoLock lock(&channel->lock);
    // Set under the same lock as the final answer: a command is either posted earlier and answered
    // here, or refused by CallWorker.
    channel->ended = true;
    channel->Answer(kCallFailed);
    return exitCode;
}

BOOL CAMThread::Create() {
    if (OnWorkerThread())
        return FALSE;
    CAutoLock life(&lifeLock);
    CAutoLock lock(&channel->lock);
    // A thread that has already returned still counts until Close clears its handle.
    if (channel->thread)
        return FALSE;
    auto start = std::unique_ptr<StartContext>(new (std::nothrow) StartContext{this, channel});
    if (!start)
        return FALSE;
    DWORD threadId = 0;
    const HANDLE thread = CreateThread(nullptr, 0, &ThreadStart, start.get(), 0, &threadId);
    if (!thread)
        return FALSE;
    start.release(); // the thread owns it now
    channel->thread = thread;
    channel->threadId = threadId;
    channel->ended = false;
    channel->pending = false;
    channel->requestPosted.Reset();
    channel->replied.Reset();
    return TRUE;
}

DWORD CAMThread::CallWorker(DWORD command) {
    if (OnWorkerThread())
        return kCallFailed;
    CAutoLock call(&callLock);
    {
        CAutoLock lock(&channel->lock);
        if (!channel->thread || channel->ended)
            return kCallFailed;
        channel->request = command;
        channel->pending = true;
        channel->requestPosted.Set();
    }
    // Waits without the channel's lock, which the worker needs in order to reply.
    channel->replied.Wait();
    CAutoLock lock(&channel->lock);
    return channel->reply;
}

void CAMThread::Close() {
    if (OnWorkerThread())
        return;
    CAutoLock life(&lifeLock);
    HANDLE thread = nullptr;
    {
        CAutoLock lock(&channel->lock);
        thread = channel->thread;
    }
    if (!thread)
        return;
    // Nothing here tells the worker to stop, so ThreadProc must already be on its way out. The
    // channel's lock is free because the ending thread takes it.
    WaitForSingleObject(thread, INFINITE);
    {
        CAutoLock lock(&channel->lock);
        channel->thread = nullptr;
        channel->threadId = 0;
    }
    CloseHandle(thread);
}

BOOL CAMThread::ThreadExists() const {
    CAutoLock lock(&channel->lock);
    return channel->thread != nullptr;
}

HANDLE CAMThread::GetThreadHandle() const {
    CAutoLock lock(&channel->lock);
    return channel->thread;
}

DWORD CAMThread::GetRequest() {
    // The event stays signalled until the answer, so asking again before Reply returns the same
    // command.
    channel->requestPosted.Wait();
    CAutoLock lock(&channel->lock);
    return channel->request;
}

BOOL CAMThread::CheckRequest(DWORD* command) {
    CAutoLock lock(&channel->lock);
    if (!channel->pending)
        return FALSE;
    if (command)
        *command = channel->request;
    return TRUE;
}

void CAMThread::Reply(DWORD result) {
    CAutoLock lock(&channel->lock);
    channel->Answer(result);
}
