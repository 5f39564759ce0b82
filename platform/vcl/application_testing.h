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

// Runs the application loop for ms milliseconds.
inline void RunLoopFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    LoopUntil([&] { return std::chrono::steady_clock::now() >= end; });
}

} // namespace qm::vcl::test
