// Events over eventfd, critical sections over a recursive mutex, and the waits over poll
// (see sync.h and waitable_private.h).
#include "platform/win/sync.h"

#include "platform/win/waitable_private.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace qm::win {

namespace {

// Builds events on eventfd descriptors and lets a thread wait on a mix of waitable objects. Wait
// alternates two steps: under one process-wide lock it looks at the objects and takes signals,
// then without the lock it sleeps in poll until a descriptor turns readable or time runs out. The
// public calls turn handles into object pointers first and hand those to Wait. Critical sections
// use their own mutexes, apart from this lock.
std::recursive_mutex& SignalLock() {
    // Created on first use and never deleted, so a thread still running while statics are
    // destroyed can go on using it.
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

// An event: the descriptor holds a count of 1 exactly while the event is signalled. The state
// changes only under the signal lock, so the count never goes above 1.
class EventObject : public WaitableObject {
  public:
    EventObject(int descriptor, bool manual, bool end_signal)
        : fd_(descriptor), manual_(manual), end_signal_(end_signal) {}
    ~EventObject() override { close(fd_); }

    int WaitDescriptor() override { return fd_; }
    bool IsSignalled() override {
        std::lock_guard<std::recursive_mutex> guard(SignalLock());
        return signalled_;
    }
    bool TakeSignal() override {
        std::lock_guard<std::recursive_mutex> guard(SignalLock());
        // Test and reset share one hold of the lock, so of two waiters woken by one Set only the
        // first gets true. Clear locks again inside, which needs the mutex to be recursive.
        if (!signalled_) return false;
        if (!manual_) Clear();
        return true;
    }
    void Set() {
        std::lock_guard<std::recursive_mutex> guard(SignalLock());
        if (signalled_) return;
        const std::uint64_t one = 1;
        ssize_t written;
        // Repeated when a signal handler interrupts it: signalled_ set over an unreadable
        // descriptor would leave a waiter asleep in poll.
        do {
            written = write(fd_, &one, sizeof one);
        } while (written < 0 && errno == EINTR);
        signalled_ = true;
    }
    void Clear() {
        std::lock_guard<std::recursive_mutex> guard(SignalLock());
        if (!signalled_) return;
        std::uint64_t count;
        ssize_t got;
        // Reading brings the count back to 0, so the descriptor stops being readable. Left
        // readable, it would make poll return at once in each round of Wait with no signal to
        // take.
        do {
            got = read(fd_, &count, sizeof count);
        } while (got < 0 && errno == EINTR);
        signalled_ = false;
    }
    bool EndSignal() const { return end_signal_; }

  private:
    const int fd_;
    const bool manual_;
    const bool end_signal_;
    bool signalled_ = false;
};

HANDLE MakeEvent(bool manual, bool initial, bool end_signal) {
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return nullptr;
    }
    auto event = std::make_unique<EventObject>(fd, manual, end_signal);
    // Set before the handle exists, so no other thread can see the event without its initial
    // state.
    if (initial) event->Set();
    return HandleAdd(std::move(event));
}

// An event that the program itself may set and reset (not a thread's end signal).
EventObject* ProgramEvent(HANDLE handle) {
    EventObject* event = HandleGet<EventObject>(handle);
    // An end signal can be waited on, but setting or resetting it from the program would misreport
    // whether its thread has ended.
    if (event && event->EndSignal()) {
        HandleSetInvalid();
        return nullptr;
    }
    return event;
}

// Milliseconds left until the deadline, for poll: -1 without limit.
int Remaining(bool limited, std::chrono::steady_clock::time_point deadline) {
    if (!limited) return -1;
    // Rounded up, so that a wait never ends before its time.
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    // A passed deadline gives a negative number, which poll would take as no limit.
    if (left <= 0) return 0;
    // A DWORD time-out can exceed what poll's int holds: 3000000000 ms is cut to 2147483647, and
    // Wait's next round sleeps for the rest.
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

// Kinds without a descriptor are asked again after this long.
constexpr int kSliceMs = 10;

DWORD Wait(const std::vector<WaitableObject*>& objects, bool all, DWORD milliseconds) {
    const bool limited = milliseconds != INFINITE;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(limited ? milliseconds : 0);
    std::vector<pollfd> watch;
    for (;;) {
        watch.clear();
        bool sliced = false;
        {
            std::lock_guard<std::recursive_mutex> guard(SignalLock());
            if (all) {
                bool every = true;
                for (WaitableObject* object : objects) {
                    if (object->IsSignalled()) continue;
                    every = false;
                    // Only the objects still missing are polled. One already signalled has a
                    // readable descriptor and would turn the wait into a busy loop.
                    const int fd = object->WaitDescriptor();
                    if (fd < 0)
                        sliced = true;
                    else
                        watch.push_back(pollfd{fd, POLLIN, 0});
                }
                if (every) {
                    // The lock has been held since the first IsSignalled, so no event can have
                    // changed and all are taken as one step.
                    for (WaitableObject* object : objects)
                        object->TakeSignal();
                    return WAIT_OBJECT_0;
                }
            } else {
                for (std::size_t i = 0; i < objects.size(); ++i) {
                    // Asking in index order gives the lowest signalled one, and returning at once
                    // leaves later signals untouched.
                    if (objects[i]->TakeSignal()) return WAIT_OBJECT_0 + static_cast<DWORD>(i);
                    const int fd = objects[i]->WaitDescriptor();
                    if (fd < 0)
                        sliced = true;
                    else
                        watch.push_back(pollfd{fd, POLLIN, 0});
                }
            }
        }
        int timeout = Remaining(limited, deadline);
        // Tested after the look, so a time-out of 0 still looks once.
        if (timeout == 0) return WAIT_TIMEOUT;
        // An object without a descriptor cannot wake poll, so the sleep is capped: no limit (-1)
        // or 250 ms becomes 10, while 4 stays 4.
        if (sliced && (timeout < 0 || timeout > kSliceMs)) timeout = kSliceMs;
        // A readable descriptor only says "look again": the next round takes the signal under
        // the lock, or finds that another waiter took it first.
        if (poll(watch.data(), watch.size(), timeout) < 0 && errno != EINTR) {
            SetLastErrorFromErrno(errno);
            return WAIT_FAILED;
        }
    }
}

} // namespace

namespace {
std::atomic<WaitHook> g_wait_hook{nullptr};
}

void SetWaitHook(WaitHook hook) {
    g_wait_hook = hook;
}

void RunWaitHook() {
    // Loaded once into a local, so clearing the hook from another thread between test and call
    // cannot lead to a null call.
    if (WaitHook hook = g_wait_hook) hook();
}

void LockSignals() {
    SignalLock().lock();
}

void UnlockSignals() {
    SignalLock().unlock();
}

HANDLE CreateEndSignal() {
    // Manual-reset, so each waiter sees the end, however late it comes.
    return MakeEvent(true, false, true);
}

void SignalEnd(HANDLE handle) {
    if (EventObject* event = HandleGet<EventObject>(handle)) event->Set();
}

} // namespace qm::win

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manual_reset, BOOL initial_state, LPCSTR name) {
    if (name && *name) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return qm::win::MakeEvent(manual_reset != FALSE, initial_state != FALSE, false);
}

BOOL SetEvent(HANDLE event) {
    qm::win::EventObject* object = qm::win::ProgramEvent(event);
    if (!object) return FALSE;
    object->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    qm::win::EventObject* object = qm::win::ProgramEvent(event);
    if (!object) return FALSE;
    object->Clear();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                             DWORD milliseconds) {
    qm::win::RunWaitHook();
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<qm::win::WaitableObject*> objects;
    objects.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        auto* object = qm::win::HandleGet<qm::win::WaitableObject>(handles[i]);
        if (!object) return WAIT_FAILED;
        // An auto-reset event named twice could give its one signal to only one of the two places.
        // Waiting for any one has no such conflict.
        if (wait_all) {
            for (qm::win::WaitableObject* earlier : objects)
                if (earlier == object) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return WAIT_FAILED;
                }
        }
        objects.push_back(object);
    }
    return qm::win::Wait(objects, wait_all != FALSE, milliseconds);
}

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
    if (section) section->lock = new std::recursive_mutex;
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
    if (!section) return;
    delete static_cast<std::recursive_mutex*>(section->lock);
    // Nulling the pointer makes a second delete harmless.
    section->lock = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
    static_cast<std::recursive_mutex*>(section->lock)->lock();
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
    return static_cast<std::recursive_mutex*>(section->lock)->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
    static_cast<std::recursive_mutex*>(section->lock)->unlock();
}
