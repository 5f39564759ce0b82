// Test helpers for the application loop: run it until a condition holds, or for a while.
//
// The loop sleeps until an event arrives, so on its own it would never look at a time limit
// again; a 5 ms timer keeps it waking while these helpers run.
#pragma once

#include <chrono>

#include "platform/vcl/application.h"
#include "platform/vcl/timers.h"

namespace qm::vcl::test {

// Runs the application loop until done() gives true or limit_ms have passed; gives done().
template <class Pred> bool LoopUntil(Pred done, int limit_ms = 20000) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    TTimer wake(nullptr);
    wake.SetInterval(5);
    wake.SetEnabled(true);
    Application->LoopUntil([&] { return done() || std::chrono::steady_clock::now() >= limit; });
    return done();
}

// Undoes what a test did to the one application object that would reach the later tests of
// the same process: an earlier Terminate (every loop would end at once), the idle and
// exception handlers (their objects go with the test), and a main form it set.
inline void ResetApplication() {
    Application->ForgetTerminateForTesting();
    Application->OnIdle = nullptr;
    Application->OnException = nullptr;
    Application->SetMainForm(nullptr);
    Application->ShowMainForm = true;
}

// ResetApplication at the start and at the end of a scope (a test's body).
struct FreshApplication {
    FreshApplication() { ResetApplication(); }
    ~FreshApplication() { ResetApplication(); }
    FreshApplication(const FreshApplication&) = delete;
    FreshApplication& operator=(const FreshApplication&) = delete;
};

// Runs the application loop for ms milliseconds.
inline void RunLoopFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    LoopUntil([&] { return std::chrono::steady_clock::now() >= end; });
}

} // namespace qm::vcl::test
