// The objects that WaitForSingleObject and WaitForMultipleObjects (sync.h) wait on: events,
// threads, processes, and later the folder change notices. For use inside platform/win and
// platform/vcl only.
//
// Each kind gives a descriptor that polls readable while the object may be signalled, so that
// one poll waits on any mix of kinds. Readable is only a hint: the wait then asks the object
// itself (TakeSignal), which for an auto-reset event also resets it, so that of two threads
// woken by one SetEvent exactly one gets it.
#pragma once

#include "platform/win/handle_private.h"

namespace qm::win {

class WaitableObject : public HandleObject {
  public:
    // The descriptor to poll; -1 when the kind has none (then the wait asks in short slices).
    virtual int WaitDescriptor() = 0;
    // Whether the object is signalled now, without changing it.
    virtual bool IsSignalled() = 0;
    // Whether the object is signalled now; takes the signal where the kind resets on a wait.
    virtual bool TakeSignal() { return IsSignalled(); }
};

// The lock under which events change and signals are taken, so that a wait for all of several
// objects sees and takes their signals in one step.
void LockSignals();
void UnlockSignals();

// A handle that becomes signalled once and for good (SignalEnd), and that SetEvent and
// ResetEvent refuse: what a thread's handle is. Closed with CloseHandle.
HANDLE CreateEndSignal();
void SignalEnd(HANDLE handle);

// Called at the start of every wait and Sleep, on the waiting thread: the class library
// starts the threads that this thread created running once their constructors are done.
using WaitHook = void (*)();
void SetWaitHook(WaitHook hook);
void RunWaitHook();

} // namespace qm::win
