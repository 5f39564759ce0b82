// TThread over std::thread, Synchronize over a queue that the user-interface loop drains, and
// TCriticalSection (see threads.h).
#include "platform/vcl/threads.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/vcl/qtbridge_private.h"
#include "platform/win/dispatch.h"
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "platform/win/waitable_private.h"

namespace {

// One Synchronize call waiting for the user-interface thread. It lives on the waiting
// thread's stack until done is set.
struct SyncRequest {
    TThreadMethod method;
    std::exception_ptr error;
    bool done = false;
};

struct SyncQueue {
    std::mutex lock;
    std::condition_variable finished;
    std::deque<SyncRequest*> pending;
    // Set whenever a request is queued, so that WaitFor on the user-interface thread wakes.
    HANDLE wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
};

// Never deleted, so a thread still waiting while the program's statics are destroyed finds the
// mutex and the event intact.
SyncQueue& Queue() {
    static auto* queue = new SyncQueue;
    return *queue;
}

// Without an application object every thread counts as the user-interface thread, so Synchronize
// then runs its method in place instead of waiting for a loop that does not exist.
bool OnUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void Report(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillmate: a thread ended with an exception: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "quillmate: a thread ended with an exception\n");
    }
}

} // namespace

// Shared by the TThread object and its running Run, which holds its own reference. That lets Run
// go on using the lock and the flags while the object is being deleted.
struct TThread::State {
    std::mutex lock;
    std::condition_variable changed;
    bool started = false;  // Resume was called
    bool deferred = false; // created running, to start once its constructor is done
    std::thread::id creator = std::this_thread::get_id();
    bool abandoned = false; // destroyed before it was ever resumed
    bool finished = false;
    std::atomic<bool> terminated{false};
    std::atomic<DWORD> thread_id{0};
    std::thread thread;
};

namespace {

// Threads created running whose constructors may not have finished yet. Execute is virtual:
// a thread that ran before its object's derived constructors were done would call the base
// class's. They start at their creator's next wait, Sleep or loop pass, or at Resume/WaitFor.
std::mutex deferred_lock;
// Weak references, so the list keeps no destroyed thread's state alive; StartDeferred drops the
// expired ones as it meets them.
std::vector<std::weak_ptr<TThread::State>> deferred;

// Starts only threads created by the calling thread: while another thread is still inside a
// derived constructor, its entry stays in the list. The due entries are moved out first, so
// deferred_lock is never held together with a state's lock.
void StartDeferred() {
    std::vector<std::shared_ptr<TThread::State>> starting;
    {
        std::lock_guard<std::mutex> guard(deferred_lock);
        const auto me = std::this_thread::get_id();
        for (auto it = deferred.begin(); it != deferred.end();) {
            std::shared_ptr<TThread::State> state = it->lock();
            if (!state) {
                it = deferred.erase(it);
            } else if (state->creator == me) {
                starting.push_back(state);
                it = deferred.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& state : starting) {
        {
            std::lock_guard<std::mutex> guard(state->lock);
            // Resume or the destructor may have settled this thread after it was queued; both
            // clear the flag.
            if (!state->deferred) continue;
            state->deferred = false;
            if (!state->abandoned) state->started = true;
        }
        state->changed.notify_all();
    }
}

} // namespace

bool CheckSynchronize() {
    if (!OnUiThread()) return false;
    SyncQueue& queue = Queue();
    std::deque<SyncRequest*> taken;
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        // Takes the whole queue at once and lets go of the lock, so that the methods run unlocked
        // and other threads can queue meanwhile. Requests that arrive after the swap wait for the
        // next call.
        taken.swap(queue.pending);
    }
    for (SyncRequest* request : taken) {
        try {
            request->method();
        } catch (...) {
            request->error = std::current_exception();
        }
        std::lock_guard<std::mutex> guard(queue.lock);
        // The request lives on the waiting thread's stack and may vanish as soon as done is seen,
        // so the error is stored before this and the request is not touched afterwards.
        request->done = true;
        queue.finished.notify_all();
    }
    return !taken.empty();
}

void TThread::Synchronize(TThread*, TThreadMethod method) {
    if (!method) return;
    if (OnUiThread()) {
        method();
        return;
    }
    SyncQueue& queue = Queue();
    SyncRequest request{method, nullptr, false};
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        queue.pending.push_back(&request);
    }
    // The request is woken for in two ways: the event reaches a user-interface thread blocked in
    // WaitFor or the destructor, the posted call reaches one running its loop. Whichever comes
    // second finds the queue empty, which is harmless. Both come after the push, or the wake-up
    // could be spent before the request is there.
    SetEvent(queue.wake);
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { qm::QmDispatch([] { CheckSynchronize(); }); }, Qt::QueuedConnection);
    std::unique_lock<std::mutex> guard(queue.lock);
    // The predicate also covers a request that was served before this wait began.
    queue.finished.wait(guard, [&] { return request.done; });
    guard.unlock();
    if (request.error) std::rethrow_exception(request.error);
}

TThread::TThread(bool create_suspended)
    : state_(std::make_shared<State>()), end_signal_(qm::win::CreateEndSignal()) {
    qm::EnsureGuiApplication();
    Queue();
    // The system thread exists from here on but stays blocked in Run until started or abandoned is
    // set, so Execute cannot run during construction.
    state_->thread = std::thread(&TThread::Run, this);
    if (create_suspended) return;
    state_->deferred = true;
    {
        std::lock_guard<std::mutex> guard(deferred_lock);
        deferred.push_back(state_);
    }
    static const bool hooked = (qm::win::SetWaitHook(&StartDeferred), true);
    (void)hooked;
    if (OnUiThread())
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] { StartDeferred(); }, Qt::QueuedConnection);
}

TThread::~TThread() {
    std::shared_ptr<State> state = state_;
    // True when Run deletes its own object, having detached the thread: joining would then be
    // impossible, and the end is already signalled.
    const bool own =
        state->thread.get_id() == std::this_thread::get_id() || !state->thread.joinable();
    if (!own) {
        bool running;
        {
            std::lock_guard<std::mutex> guard(state->lock);
            state->terminated = true;
            // A thread that never started is let out of Run's first wait without Execute. It does
            // not signal its end, so only the join below waits for it.
            if (!state->started) state->abandoned = true;
            state->deferred = false;
            running = state->started && !state->finished;
        }
        state->changed.notify_all();
        if (running && OnUiThread()) {
            // The thread may be waiting in Synchronize: serve it while waiting for its end.
            HANDLE handles[2] = {end_signal_, Queue().wake};
            while (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1)
                CheckSynchronize();
        }
        state->thread.join();
    }
    // Closed last, because Run signals through this handle until just before it finishes.
    CloseHandle(end_signal_);
}

void TThread::Run(TThread* thread) {
    std::shared_ptr<State> state = thread->state_;
    {
        std::unique_lock<std::mutex> guard(state->lock);
        state->changed.wait(guard, [&] { return state->started || state->abandoned; });
        if (state->abandoned) return;
    }
    state->thread_id = GetCurrentThreadId();
    try {
        thread->Execute();
    } catch (...) {
        thread->fatal_ = std::current_exception();
        Report(thread->fatal_);
    }
    try {
        thread->DoTerminate();
    } catch (...) {
        Report(std::current_exception());
    }
    // Read once, so that the detach and the delete below always agree. The detach must come before
    // the delete, since the destructor would otherwise try to join the thread it runs on.
    const bool free_object = thread->FreeOnTerminate;
    if (free_object) state->thread.detach();
    {
        std::lock_guard<std::mutex> guard(state->lock);
        state->finished = true;
    }
    // Comes after DoTerminate, so whoever waits on the handle finds OnTerminate already done and
    // ReturnValue settled.
    qm::win::SignalEnd(thread->end_signal_);
    state->changed.notify_all();
    if (free_object) delete thread;
}

void TThread::Resume() {
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        if (state_->started || state_->abandoned) return;
        state_->started = true;
        state_->deferred = false;
    }
    state_->changed.notify_all();
}

void TThread::Terminate() {
    state_->terminated = true;
}

bool TThread::Terminated() const {
    return state_->terminated;
}

DWORD TThread::ThreadID() const {
    return state_->thread_id;
}

// A thread created running whose start is still deferred does not count as suspended, which is why
// WaitFor accepts it.
bool TThread::Suspended() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return !state_->started && !state_->deferred;
}

bool TThread::Finished() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->finished;
}

int TThread::WaitFor() {
    if (state_->thread.get_id() == std::this_thread::get_id())
        throw EThread("Cannot wait for a thread from the thread itself");
    if (FreeOnTerminate) throw EThread("Cannot wait for a thread that frees itself");
    if (Suspended()) throw EThread("Cannot wait for a thread that was never started");
    Resume(); // a thread created running whose start was still deferred
    if (OnUiThread()) {
        HANDLE handles[2] = {end_signal_, Queue().wake};
        // When both handles are signalled the lower index wins, so the end of the thread takes
        // precedence. The wake event resets itself with each wait, and one wake may stand for
        // several requests, which CheckSynchronize serves together.
        while (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1)
            CheckSynchronize();
    } else {
        WaitForSingleObject(end_signal_, INFINITE);
    }
    return ReturnValue;
}

void TThread::DoTerminate() {
    // Without a handler the thread ends with no round trip to the user-interface thread. An
    // exception from the handler comes back through Synchronize to Run, which reports it and still
    // completes the ending.
    if (OnTerminate) Synchronize(TThreadMethod(this, &TThread::CallOnTerminate));
}

void TThread::CallOnTerminate() {
    if (OnTerminate) OnTerminate(this);
}

TCriticalSection::TCriticalSection() {
    InitializeCriticalSection(&section_);
}

TCriticalSection::~TCriticalSection() {
    DeleteCriticalSection(&section_);
}

void TCriticalSection::Acquire() {
    EnterCriticalSection(&section_);
}

void TCriticalSection::Release() {
    LeaveCriticalSection(&section_);
}

// Gives false at once when another thread holds the section. Each true needs its own Release, even
// if the thread held the section before.
bool TCriticalSection::TryEnter() {
    return TryEnterCriticalSection(&section_) != FALSE;
}
