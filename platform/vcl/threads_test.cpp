// Tests of TThread: terminate and wait, waits with a time-out on a thread's handle,
// Synchronize from workers (served by WaitFor and by the loop), OnTerminate and
// FreeOnTerminate, and waits over several threads.
#include "platform/vcl/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/timers.h"
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "platform/vcl/application_testing.h"

namespace {

using qm::vcl::test::LoopUntil;

// A thread whose body is a function given to it.
class FnThread : public TThread {
  public:
    FnThread(bool suspended, std::function<void(FnThread&)> body)
        : TThread(suspended), body_(std::move(body)) {}
    // Its Execute uses body_, so it ends the thread before body_ goes (TThread's own
    // destructor runs only after this class's parts are gone).
    ~FnThread() override {
        // A thread still suspended is left out because WaitFor throws EThread on one, and an
        // exception leaving a destructor would end the program. With FreeOnTerminate the object is
        // deleted as part of the thread's own ending, so there is nothing to wait for here.
        if (!FreeOnTerminate && !Suspended()) {
            Terminate();
            WaitFor();
        }
        // Written after the wait, so a test that sees true knows that Execute no longer uses this
        // object. The flag belongs to the test and must outlive the thread object.
        if (destroyed) *destroyed = true;
    }
    using TThread::ReturnValue;
    using TThread::Synchronize;
    using TThread::Terminated;
    // Optional: left null, the destructor reports to nobody.
    std::atomic<bool>* destroyed = nullptr;

  protected:
    void Execute() override {
        // Calling an empty std::function would throw std::bad_function_call, so a thread without a
        // body simply returns.
        if (body_) body_(*this);
    }

  private:
    std::function<void(FnThread&)> body_;
};

TEST(Threads, TerminateEndsALoopingExecuteAndWaitForGivesItsReturnValue) {
    std::atomic<int> turns{0};
    FnThread thread(false, [&](FnThread& self) {
        while (!self.Terminated()) {
            ++turns;
            Sleep(1);
        }
        // Set after the loop but before Execute returns; WaitFor hands this value back once the
        // thread has ended.
        self.ReturnValue = 42;
    });
    // Three turns prove that the body is really looping, so Terminate below stops a running
    // Execute and not one that has yet to start.
    while (turns.load() < 3)
        Sleep(1);
    EXPECT_FALSE(thread.Finished());
    thread.Terminate();
    EXPECT_EQ(42, thread.WaitFor());
    EXPECT_TRUE(thread.Finished());
    // The handle stays signalled after WaitFor has used it; a time-out of 0 only asks for its
    // state and does not block.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread.Handle(), 0));
}

TEST(Threads, ASuspendedThreadRunsOnlyOnceResumed) {
    std::atomic<bool> ran{false};
    FnThread thread(true, [&](FnThread&) { ran = true; });
    EXPECT_TRUE(thread.Suspended());
    // The handle is valid before the first Resume but not signalled, so the wait uses up its 30
    // ms, which also gives a wrongly started body time to set ran.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread.Handle(), 30));
    EXPECT_FALSE(ran);
    // Waiting for a thread that nobody has resumed could not end, so WaitFor refuses with EThread.
    EXPECT_THROW(thread.WaitFor(), EThread);
    thread.Resume();
    thread.WaitFor();
    EXPECT_TRUE(ran);
    EXPECT_NE(0u, thread.ThreadID());
    EXPECT_NE(GetCurrentThreadId(), thread.ThreadID());
}

TEST(Threads, DestroyingAThreadNeverResumedDoesNotRunExecute) {
    std::atomic<bool> ran{false};
    {
        // The inner scope runs the destructor while the thread is still suspended, which takes the
        // branch without Terminate and WaitFor.
        FnThread thread(true, [&](FnThread&) { ran = true; });
    }
    EXPECT_FALSE(ran);
}

TEST(Threads, DestroyingARunningThreadTerminatesItAndWaitsForItsEnd) {
    // Declared outside the inner scope, because the worker writes it while the thread object is
    // being destroyed.
    std::atomic<bool> ended{false};
    {
        FnThread thread(false, [&](FnThread& self) {
            while (!self.Terminated())
                Sleep(1);
            // The delay between seeing Terminated and setting ended exposes a destructor that only
            // asks the thread to stop: it would reach the check about 20 ms too early.
            Sleep(20);
            ended = true;
        });
        Sleep(5);
    }
    EXPECT_TRUE(ended);
}

TEST(Threads, AWaitOnTheHandleTimesOutWhileTheThreadRuns) {
    // Manual reset and not signalled at first: the worker blocks on it until SetEvent, however
    // late it starts, and this alone decides when the thread ends.
    HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    FnThread thread(false, [&](FnThread&) { WaitForSingleObject(go, INFINITE); });
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread.Handle(), 50));
    EXPECT_FALSE(thread.Finished());
    SetEvent(go);
    // The 10000 ms are only an upper limit that keeps a failure from hanging the run; the wait
    // returns as soon as the thread ends.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread.Handle(), 10000));
    // A thread's handle is not an event the program may set.
    EXPECT_FALSE(ResetEvent(thread.Handle()));
    // Neither the successful wait before nor the refused ResetEvent has cleared the signal: an
    // ended thread's handle stays signalled.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread.Handle(), 0));
    CloseHandle(go);
}

TEST(Threads, WaitsOverSeveralThreadsAndAnEventReportWhichEnded) {
    HANDLE release_first = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE release_second = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // Nobody sets this event. It takes index 0 in the array, so that the results below must carry
    // a real position and cannot pass by being plain WAIT_OBJECT_0.
    HANDLE never = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    FnThread first(false, [&](FnThread&) { WaitForSingleObject(release_first, INFINITE); });
    FnThread second(false, [&](FnThread&) { WaitForSingleObject(release_second, INFINITE); });
    HANDLE handles[3] = {never, first.Handle(), second.Handle()};
    EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(3, handles, FALSE, 20));
    SetEvent(release_second);
    // With FALSE one signalled handle is enough, and the result is WAIT_OBJECT_0 plus its index:
    // second stands at index 2, while never and first are still unsignalled.
    EXPECT_EQ(WAIT_OBJECT_0 + 2, WaitForMultipleObjects(3, handles, FALSE, 10000));
    // Starting at handles + 1 leaves out the event that is never set. With TRUE both threads must
    // have ended; second has, first has not, so the wait times out.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(2, handles + 1, TRUE, 20));
    SetEvent(release_first);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, handles + 1, TRUE, 10000));
    // Both threads have ended by now, so no worker is still waiting on a handle that is closed
    // here.
    for (HANDLE h : {release_first, release_second, never})
        CloseHandle(h);
}

TEST(Threads, SynchronizeRunsOnTheUserInterfaceThreadWhileWaitForWaits) {
    const DWORD ui = GetCurrentThreadId();
    // Needs no lock: the pushes run on this thread, and the worker stays blocked in Synchronize
    // until each has been made.
    std::vector<DWORD> ran_on;
    FnThread thread(false, [&](FnThread& self) {
        for (int i = 0; i < 3; ++i)
            self.Synchronize(TThreadMethod(
                +[](void* list) {
                    static_cast<std::vector<DWORD>*>(list)->push_back(GetCurrentThreadId());
                },
                &ran_on));
    });
    // WaitFor must run the workers' calls while it waits. Otherwise this thread would wait for the
    // worker and the worker for this thread, and neither would go on.
    thread.WaitFor();
    ASSERT_EQ(3u, ran_on.size());
    for (DWORD id : ran_on)
        EXPECT_EQ(ui, id);
}

TEST(Threads, SynchronizeIsServedByTheLoopAndOnTheUiThreadRunsAtOnce) {
    std::atomic<int> served{0};
    auto bump = +[](void* counter) { ++*static_cast<std::atomic<int>*>(counter); };
    // Called on the user-interface thread itself: at once.
    TThread::Synchronize(nullptr, TThreadMethod(bump, &served));
    EXPECT_EQ(1, served.load());

    constexpr int kWorkers = 4, kCalls = 25;
    std::vector<std::unique_ptr<FnThread>> workers;
    std::atomic<int> finished{0};
    for (int w = 0; w < kWorkers; ++w)
        workers.push_back(std::make_unique<FnThread>(false, [&](FnThread& self) {
            // Each call blocks its worker until the user-interface thread has run it, so finished
            // goes up only after all 25 calls of that worker have been counted.
            for (int i = 0; i < kCalls; ++i)
                self.Synchronize(TThreadMethod(bump, &served));
            ++finished;
        }));
    // The loop has to run here, since a bare sleep would leave the four workers blocked in their
    // first Synchronize.
    EXPECT_TRUE(LoopUntil([&] { return finished.load() == kWorkers; }));
    // One direct call plus 4 * 25 from the workers gives 101; a lost or doubled call would change
    // the sum.
    EXPECT_EQ(1 + kWorkers * kCalls, served.load());
}

TEST(Threads, AnExceptionInASynchronizedMethodIsRaisedInTheWorker) {
    AnsiString caught;
    FnThread thread(false, [&](FnThread& self) {
        try {
            // The throw happens on the user-interface thread, inside WaitFor below; Synchronize
            // carries it over and raises it again in the worker, where the catch sees it with its
            // type and message.
            self.Synchronize(TThreadMethod(
                +[](void*) { throw EConvertError("bad value"); }, nullptr));
        } catch (const EConvertError& e) {
            caught = e.Message;
        }
    });
    thread.WaitFor();
    EXPECT_EQ(AnsiString("bad value"), caught);
    // The body caught the exception itself, so nothing escaped Execute to be kept.
    EXPECT_FALSE(thread.FatalException());
}

TEST(Threads, AnExceptionEscapingExecuteIsKeptAndEndsTheThread) {
    FnThread thread(false, [](FnThread&) { throw EConvertError("broken"); });
    thread.WaitFor();
    // An ASSERT, because rethrowing a null exception pointer on the next line is undefined
    // behaviour.
    ASSERT_TRUE(thread.FatalException());
    EXPECT_THROW(std::rethrow_exception(thread.FatalException()), EConvertError);
}

// Handler object for OnTerminate. The initial 0 and null stand for "not called", so the checks on
// them also fail when the event never comes.
struct TerminateWatch {
    DWORD ran_on = 0;
    TObject* sender = nullptr;
    void Seen(TObject* s) {
        ran_on = GetCurrentThreadId();
        sender = s;
    }
};

TEST(Threads, OnTerminateRunsOnTheUserInterfaceThreadBeforeWaitForReturns) {
    TerminateWatch watch;
    // Created suspended so that OnTerminate is in place before the thread can end.
    FnThread thread(true, [](FnThread&) {});
    thread.OnTerminate = TNotifyEvent(&watch, &TerminateWatch::Seen);
    thread.Resume();
    thread.WaitFor();
    // No message loop runs in this test, so the handler can only have been called from within
    // WaitFor.
    EXPECT_EQ(GetCurrentThreadId(), watch.ran_on);
    EXPECT_EQ(&thread, watch.sender);
}

TEST(Threads, FreeOnTerminateDeletesTheObjectAfterOnTerminate) {
    TerminateWatch watch;
    std::atomic<bool> destroyed{false};
    // A raw pointer, because the object deletes itself; an owner such as unique_ptr would delete
    // it a second time.
    auto* thread = new FnThread(true, [](FnThread&) {});
    thread->FreeOnTerminate = true;
    thread->destroyed = &destroyed;
    thread->OnTerminate = TNotifyEvent(&watch, &TerminateWatch::Seen);
    // Must come before Resume: from then on the object may be deleted at its thread's end, and the
    // pointer is not used again.
    EXPECT_THROW(thread->WaitFor(), EThread);
    thread->Resume();
    // Polls the flag that the destructor sets, as the object itself can no longer be asked.
    EXPECT_TRUE(LoopUntil([&] { return destroyed.load(); }));
    EXPECT_EQ(GetCurrentThreadId(), watch.ran_on);
}

TEST(Threads, CriticalSectionObjectExcludesOtherThreads) {
    TCriticalSection lock;
    // A plain int on purpose: only the lock keeps the four threads' increments from being lost.
    int shared = 0;
    std::vector<std::unique_ptr<FnThread>> threads;
    for (int t = 0; t < 4; ++t)
        threads.push_back(std::make_unique<FnThread>(false, [&](FnThread&) {
            for (int i = 0; i < 10000; ++i) {
                lock.Enter();
                // The same thread enters a second time without blocking itself; each entry needs
                // its own exit, so the section is free for others only after both Release and
                // Leave.
                lock.Acquire(); // recursive
                ++shared;
                lock.Release();
                lock.Leave();
            }
        }));
    for (auto& t : threads)
        t->WaitFor();
    EXPECT_EQ(40000, shared);
}

} // namespace
