// The class library's thread class TThread, the synchronised call to the user-interface
// thread, and the critical-section object.
//
// A TThread runs its Execute on a thread of its own. It is created running or suspended
// (Resume or Start lets it run); Terminate only sets the flag that Execute reads
// (Terminated()); WaitFor waits for the end and gives ReturnValue. When Execute returns,
// OnTerminate runs on the user-interface thread (through Synchronize); then, with
// FreeOnTerminate set, the thread deletes its object. Destroying a thread that still runs
// terminates it and waits for its end; since the derived class's parts are gone by the time
// TThread's destructor runs, a derived class whose Execute uses its own members terminates and
// waits in its own destructor (as C++ requires of any thread class). Handle() is signalled once the
// thread has ended, for WaitForSingleObject and WaitForMultipleObjects (platform/win/sync.h).
//
// Synchronize(method) runs method on the user-interface thread and waits for it: at once when
// called there; otherwise it is queued to the loop (nested modal loops too), and TThread::WaitFor
// on the user-interface thread runs queued calls while it waits, so a thread that is being
// waited for may still synchronise. An exception from the method is raised again in the
// calling thread, as the class library does. Queueing is safe from any thread.
//
// Where the layer departs from the API, and why:
//  - Suspend is not offered: a thread cannot be stopped from outside safely here (nor, really,
//    in the API), and nothing in the program does so. Priority is not offered either.
//  - A thread created running starts once its constructor is done, as the class library's
//    does after construction: here at the creating thread's next wait (WaitForSingleObject,
//    WaitForMultipleObjects, Sleep, WaitFor) or next pass of its loop, or at Resume, whichever
//    comes first. Starting it inside the base constructor would run Execute before the derived
//    class exists. A derived constructor that needs the thread running at once calls Resume
//    last.
//  - A thread destroyed before it ever started ends without running Execute (the API
//    ran Execute once with Terminated set, which does work nobody asked for).
//  - An exception that escapes Execute ends the thread and is kept (FatalException), as the
//    class library keeps it; it is also written to standard error, since a thread that stops
//    without a word is hard to find.
//  - WaitFor called from the thread itself raises EThread instead of hanging for ever.
#pragma once

#include <exception>
#include <memory>

#include "platform/vcl/closure.h"
#include "platform/vcl/sysutils.h"
#include "platform/vcl/tobject.h"
#include "platform/win/sync.h"

// A method of no arguments, run by Synchronize.
using TThreadMethod = Closure<void()>;

class EThread : public Exception {
  public:
    using Exception::Exception;
};

class TThread : public TObject {
  public:
    // Starts the thread at once unless create_suspended. Call on the user-interface thread
    // (or once the application object exists): it makes sure that object exists.
    explicit TThread(bool create_suspended);
    ~TThread() override;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Lets a suspended thread run; nothing for one that runs or has ended.
    void Resume();
    void Start() { Resume(); }
    // Sets the terminated flag; Execute decides when to stop.
    void Terminate();
    // Waits for the end of Execute (and OnTerminate), then gives ReturnValue. On the
    // user-interface thread, queued Synchronize calls run meanwhile. Raises EThread when
    // called from the thread itself, or for a FreeOnTerminate thread (whose object may be gone
    // by the time the wait ends).
    int WaitFor();

    // Signalled once the thread has ended; the thread object owns it (do not close it).
    HANDLE Handle() const { return end_signal_; }
    // The system's id of the thread; 0 until it has started.
    DWORD ThreadID() const;
    bool Suspended() const;
    bool Finished() const;
    // The exception that ended Execute, if any.
    std::exception_ptr FatalException() const { return fatal_; }

    // Runs method on the user-interface thread and waits for it (see above).
    static void Synchronize(TThread* thread, TThreadMethod method);

    // Set before the thread ends; read only by the user-interface thread.
    bool FreeOnTerminate = false;
    // Runs on the user-interface thread once Execute has returned.
    TNotifyEvent OnTerminate;

  protected:
    // The thread's work.
    virtual void Execute() = 0;
    bool Terminated() const;
    void Synchronize(TThreadMethod method) { Synchronize(this, method); }
    // Runs OnTerminate through Synchronize; called on the thread after Execute.
    virtual void DoTerminate();
    // What WaitFor gives.
    int ReturnValue = 0;

  public:
    struct State; // inside the layer only

  private:
    static void Run(TThread* thread);
    void CallOnTerminate();

    std::shared_ptr<State> state_;
    HANDLE end_signal_;
    std::exception_ptr fatal_;
};

// Runs the Synchronize calls queued so far (on the user-interface thread; elsewhere it does
// nothing). Gives true when it ran any.
bool CheckSynchronize();

// A critical section as an object (Acquire/Enter and Release/Leave), recursive like the
// system's.
class TCriticalSection : public TObject {
  public:
    TCriticalSection();
    ~TCriticalSection() override;
    TCriticalSection(const TCriticalSection&) = delete;
    TCriticalSection& operator=(const TCriticalSection&) = delete;
    void Acquire();
    void Release();
    void Enter() { Acquire(); }
    void Leave() { Release(); }
    bool TryEnter();

  private:
    CRITICAL_SECTION section_;
};
