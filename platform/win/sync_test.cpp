// Tests of events, critical sections and the waits over events and real processes, from
// several threads.
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "platform/win/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Exercises the public calls with real threads and a child process. A wait of 0 ms serves as a
// probe of an object's state, though it also takes an auto-reset signal, so the order of probes
// matters. Long or unlimited waits stand where another thread or process must act first. The
// Events helper owns the handles of most tests, and threads that use them are joined before it
// goes out of scope.
long ElapsedMs(Clock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Makes one unsignalled event per list entry, manual-reset where the entry is true, and closes
// them all at the end of the scope.
struct Events {
    explicit Events(std::vector<bool> manual) {
        for (bool m : manual)
            handles.push_back(CreateEvent(nullptr, m, FALSE, nullptr));
    }
    ~Events() {
        for (HANDLE h : handles)
            CloseHandle(h);
    }
    std::vector<HANDLE> handles;
};

HANDLE StartProcess(const char* command) {
    // CreateProcessA takes the command line as a writable buffer, so the constant text is copied
    // first.
    std::string line = command;
    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return nullptr;
    // Only the process is waited on, so the thread handle is closed here. The caller owns the
    // returned process handle and must close it.
    CloseHandle(info.hThread);
    return info.hProcess;
}

TEST(Events, SignalStateAfterAWaitDependsOnTheResetKind) {
    struct Case {
        bool manual;
        bool initial;
        bool set;
        DWORD first_wait;
        DWORD second_wait;
    } cases[] = {
        {false, false, false, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {false, true, false, WAIT_OBJECT_0, WAIT_TIMEOUT}, // auto-reset: the wait takes it
        {false, false, true, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {true, false, true, WAIT_OBJECT_0, WAIT_OBJECT_0}, // manual-reset: it stays set
        {true, true, false, WAIT_OBJECT_0, WAIT_OBJECT_0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "manual " << c.manual << " initial " << c.initial << " set " << c.set);
        HANDLE event = CreateEvent(nullptr, c.manual, c.initial, nullptr);
        ASSERT_NE(nullptr, event);
        if (c.set) {
            EXPECT_TRUE(SetEvent(event));
            EXPECT_TRUE(SetEvent(event)); // signals do not add up
        }
        // The first wait shows whether the event was signalled, the second whether the first one
        // took the signal. In the third row two SetEvent calls still give WAIT_OBJECT_0 and then
        // WAIT_TIMEOUT.
        EXPECT_EQ(c.first_wait, WaitForSingleObject(event, 0));
        EXPECT_EQ(c.second_wait, WaitForSingleObject(event, 0));
        // Resetting succeeds on an event that is already unsignalled too, as in the first row.
        EXPECT_TRUE(ResetEvent(event));
        EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
        EXPECT_TRUE(CloseHandle(event));
    }
}

TEST(Events, NamedEventsAndForeignHandlesAreRefused) {
    // Cleared so that the error read below must come from the refused call.
    SetLastError(0);
    EXPECT_EQ(nullptr, CreateEvent(nullptr, FALSE, FALSE, "Global\\name"));
    EXPECT_EQ(ERROR_NOT_SUPPORTED, GetLastError());

    HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x1234));
    EXPECT_FALSE(SetEvent(bogus));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(bogus, 0));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    // The count is checked before the handles are looked up, so the same bogus handle now gives a
    // different error.
    EXPECT_EQ(WAIT_FAILED, WaitForMultipleObjects(0, &bogus, FALSE, 0));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

TEST(Waits, TimeOutIsWaitedInFull) {
    Events e({false});
    const auto start = Clock::now();
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(e.handles[0], 80));
    // Holds because the wait rounds its remaining time up: 79.4 ms left sleeps for 80. ElapsedMs
    // rounds down, so even 79.9 ms would fail here.
    EXPECT_GE(ElapsedMs(start), 80);
}

TEST(Waits, SetFromAnotherThreadEndsAWaitWithoutLimit) {
    Events e({false});
    std::thread setter([&] {
        // The delay makes it likely that the main thread is already asleep in the wait. If it is
        // not, the signal stays until taken and the test still passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        SetEvent(e.handles[0]);
    });
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(e.handles[0], INFINITE));
    setter.join();
}

TEST(Waits, OneSetOfAnAutoResetEventReleasesExactlyOneOfTwoWaiters) {
    for (int round = 0; round < 20; ++round) {
        Events e({false});
        std::atomic<int> released{0};
        auto waiter = [&] {
            // The loser waits out its full 300 ms, so the 20 rounds take about six seconds.
            if (WaitForSingleObject(e.handles[0], 300) == WAIT_OBJECT_0) ++released;
        };
        std::thread a(waiter), b(waiter);
        SetEvent(e.handles[0]);
        a.join();
        b.join();
        EXPECT_EQ(1, released.load()) << "round " << round;
    }
}

TEST(Waits, AnyOfSeveralGivesTheLowestSignalledIndexAndTakesOnlyThatOne) {
    struct Case {
        std::vector<int> set;
        DWORD expected;
    } cases[] = {
        {{}, WAIT_TIMEOUT},
        {{2}, WAIT_OBJECT_0 + 2},
        {{1, 3}, WAIT_OBJECT_0 + 1},
        {{0, 1, 2, 3}, WAIT_OBJECT_0},
    };
    for (const Case& c : cases) {
        Events e({false, false, false, false});
        for (int i : c.set)
            SetEvent(e.handles[static_cast<size_t>(i)]);
        // Each set list is in ascending order, so its first entry is the one reported and taken.
        // For {1, 3} the wait gives 1, and the loop below then finds event 3 still signalled.
        EXPECT_EQ(c.expected, WaitForMultipleObjects(4, e.handles.data(), FALSE, 0));
        // Only the reported one was taken; the others stay signalled.
        for (size_t k = 1; k < c.set.size(); ++k)
            EXPECT_EQ(WAIT_OBJECT_0,
                      WaitForSingleObject(e.handles[static_cast<size_t>(c.set[k])], 0));
    }
}

TEST(Waits, AllOfSeveralWaitsForEveryOneAndTakesThemTogether) {
    Events e({false, true, false});
    SetEvent(e.handles[0]);
    SetEvent(e.handles[1]);
    // Events 0 and 1 are ready but 2 is not, so the wait must run out.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(3, e.handles.data(), TRUE, 20));
    // Nothing was taken by the wait that timed out.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(e.handles[0], 0));
    // The probe above took this auto-reset signal, so it is put back for the next wait.
    SetEvent(e.handles[0]);

    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        SetEvent(e.handles[2]);
    });
    // The 5000 ms only bound a failure; the setter acts after about 30.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(3, e.handles.data(), TRUE, 5000));
    setter.join();
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(e.handles[0], 0));  // auto-reset: taken
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(e.handles[1], 0)); // manual: stays
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(e.handles[2], 0));

    HANDLE twice[2] = {e.handles[1], e.handles[1]};
    EXPECT_EQ(WAIT_FAILED, WaitForMultipleObjects(2, twice, TRUE, 0));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

TEST(Waits, AProcessThatEndsIsSeenAmongEvents) {
    Events e({false, true});
    // Has to outlive the zero-time wait below, which expects the process still running.
    HANDLE process = StartProcess("sleep 0.2");
    ASSERT_NE(nullptr, process);
    HANDLE handles[3] = {e.handles[0], e.handles[1], process};
    EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(3, handles, FALSE, 0));
    // Neither event is ever set, so only the process at index 2 can end this wait.
    EXPECT_EQ(WAIT_OBJECT_0 + 2, WaitForMultipleObjects(3, handles, FALSE, 10000));
    // Starts at 1, so the 0 expected below must have been written by the call.
    DWORD code = 1;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(0u, code);
    // An ended process stays signalled.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 0));
    CloseHandle(process);
}

TEST(Waits, ManyWaitersAndSettersLoseNoSignal) {
    // Each of 4 producers sets its own auto-reset event 200 times, each time after the consumer
    // has acknowledged the previous one; the consumer waits on all four at once.
    constexpr int kProducers = 4, kRounds = 200;
    Events work({false, false, false, false});
    Events acks({false, false, false, false});
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int r = 0; r < kRounds; ++r) {
                SetEvent(work.handles[static_cast<size_t>(p)]);
                // Without the acknowledgement a producer could set its event while it is still
                // signalled; two rounds would merge into one and the count would fall short of
                // 200.
                WaitForSingleObject(acks.handles[static_cast<size_t>(p)], INFINITE);
            }
        });
    int counts[kProducers] = {};
    for (int n = 0; n < kProducers * kRounds; ++n) {
        DWORD got = WaitForMultipleObjects(kProducers, work.handles.data(), FALSE, 10000);
        // Must stop the test before got is used as an index: WAIT_TIMEOUT is 258, far outside the
        // four counters.
        ASSERT_LT(got, WAIT_OBJECT_0 + kProducers);
        ++counts[got];
        SetEvent(acks.handles[got]);
    }
    for (std::thread& t : producers)
        t.join();
    for (int count : counts)
        EXPECT_EQ(kRounds, count);
}

TEST(CriticalSections, AreRecursiveForTheHolderAndExcludeOthers) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EXPECT_TRUE(TryEnterCriticalSection(&section)); // the holder may enter again
    // Starts true, so the false expected below must come from the failed try.
    bool other_entered = true;
    std::thread([&] { other_entered = TryEnterCriticalSection(&section); }).join();
    EXPECT_FALSE(other_entered);
    // Two leaves match the two entries; after only one the other thread would still be shut out.
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    std::thread([&] {
        other_entered = TryEnterCriticalSection(&section);
        // A recursive mutex must be released by the thread that locked it, and before it is
        // destroyed below.
        if (other_entered) LeaveCriticalSection(&section);
    }).join();
    EXPECT_TRUE(other_entered);
    DeleteCriticalSection(&section);
}

} // namespace
