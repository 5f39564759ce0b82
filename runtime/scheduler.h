// The scheduler: all deferred work of the program runs on the user-interface thread through
// it.
//
//   - A 100 ms timer animates the status balls and calls three hooks: every tick (0.1 s),
//     every second and every 10 seconds. The delayed calls are counted down on every tick
//     on which the 0.1 s hook is set (the shell sets it at start).
//   - Ticks in pairs: while the pairing hook allows it (nothing that the hooks' owners show
//     moves with the tenths), no status ball moves and no delayed call is due within two
//     tenths, the timer waits 200 ms and each of its wake-ups runs two ticks in a row: the
//     hooks and the countdown keep their rhythm in tenths, and a program with nothing moving
//     wakes five times a second instead of ten. A delayed call scheduled for fewer than two
//     tenths while the ticks go in pairs brings back the 100 ms timer at once, counted from
//     then, and the second tick of a pair is left out when a call of the first one did so.
//   - Delayed calls, counted in tenths of a second (CallMeInTenths, CallMeIn, CallMeCancel),
//     kept in one list in order of due time; calls due at the same time run in the order in
//     which they were scheduled. A call scheduled with n >= 1 tenths runs on the n-th tick
//     after; with 0 or fewer on the next tick, or in the same countdown pass when a delayed
//     call schedules it.
//   - The call-soon queue (MakeCallSoon): calls made on the next pass of the message loop,
//     from a 1 ms timer or when the application becomes idle (the frame's idle handler calls
//     PendingCallsTimerCall). A pass runs what was queued before it started; calls queued
//     during a pass run in the next one.
//   - Deferred deletion (DeleteSoon): an object that queued events may still reach is deleted
//     by the call-soon queue; DeleteSoonDo deletes at once what is still queued (shutdown).
//
// Bursts are coalesced by cancelling the pending call and scheduling it again. Calls are
// method closures (code and object) with a TObject* argument passed as the sender; a call is
// found for cancelling by the closure's equality and the argument.
//
// No guard against re-entry: a callback that runs a nested message loop (a modal window) lets
// further ticks and queue passes run inside it. That is safe: a delayed call is taken off the
// list before it is called, a queue pass works on its own copy, and the queue's busy flag is
// clear whenever a callback runs, so callbacks may schedule, cancel and queue freely. An
// exception from a hook or callback leaves the lists consistent (and loses the rest of that
// queue pass); it goes to the application's exception handler as every timer's does.
//
// Both timers are created on first use and live until the process ends.
#pragma once

#include "platform/vcl/closure.h"
#include "platform/vcl/tobject.h"

class TTimer;

// A hook: a plain callback with the context it was set with.
using SchedulerHook = void (*)(void* context);

// Set (or replace) the 0.1 s, 1 s and 10 s hooks; each starts the 100 ms timer first.
void SetOnEveryPoint1(SchedulerHook hook, void* context);
void SetOnEvery1(SchedulerHook hook, void* context);
void SetOnEvery10(SchedulerHook hook, void* context);

// Set (or replace) the pairing hook: whether the coming ticks may run in pairs (see above),
// asked after every wake-up of the timer. Unset (the start): every tick on its own.
void SetTicksMayPair(bool (*may_pair)(void* context), void* context);
// Whether the timer now runs its ticks in pairs (for tests and diagnostics).
bool TicksInPairs();

// On the first call only: empties the delayed-call list and starts the 100 ms timer.
void CallMeInit();

// Calls method with argument as the sender after tenths tenths of a second (see above).
void CallMeInTenths(TNotifyEvent method, int tenths, TObject* argument);
// CallMeInTenths with seconds * 10.
void CallMeIn(TNotifyEvent method, int seconds, TObject* argument);
// Removes every delayed call of this method with this argument; true when one was removed.
bool CallMeCancel(TNotifyEvent method, TObject* argument);

// Queues method for the next pass of the call-soon queue; file and line name the caller in
// the debug log (the MakeCallSoon macro passes them).
void MakeCallSoonDo(TNotifyEvent method, TObject* argument, const char* file, int line);
#define MakeCallSoon(method, argument) MakeCallSoonDo((method), (argument), __FILE__, __LINE__)
// Removes the first queued call of this method with this argument; true when one was removed.
bool MakeCallSoonCancel(TNotifyEvent method, TObject* argument);

// Queues the deletion of the object (through its virtual destructor) for the next pass of the
// call-soon queue; a null object is ignored then.
void DeleteSoon(TObject* object);
// Deletes at once every object whose deletion is still queued; other queued calls stay.
void DeleteSoonDo();

// On the first call only: empties the queue and creates the 1 ms timer, disabled.
void CallSoonInit();

// One entry of the delayed-call list.
struct call_me {
    int tenths = 0;
    TNotifyEvent method;
    TObject* argument = nullptr;
};
// One entry of the call-soon queue.
struct CallMeSoonStruct {
    TNotifyEvent method;
    TObject* argument = nullptr;
};
// Resets an entry: no method, no argument.
void CallMeSoonStructClear(CallMeSoonStruct& entry);

// One tick, as the timer runs it (once, or twice in a row for a pair): status ball animation, the
// 0.1 s hook and the countdown, every half second the 10 s and 1 s hooks and the log flush, and a
// warning in the log when the tick took too long.
void CallMeTime(TObject* sender);
// One countdown pass over the delayed calls (part of a tick).
void CallMePoint1();
// One pass of the call-soon queue: the 1 ms timer's handler; the frame's idle handler calls
// it too.
void PendingCallsTimerCall(TObject* sender);

// For tests: puts the scheduler back into the state of a process that has used it before:
// no hooks (the pairing hook neither: ticks one by one, 100 ms apart), no delayed or queued calls
// (queued deletions are dropped, not done), the tick counts at zero and the call-soon timer off;
// the two timers stay, as they live until the process ends. A test that sets hooks with a context
// of its own calls it before the context goes, so that no later tick calls into it, and starts with
// it, so that the hooks' rhythm counts from its first tick whatever ran before in the same process.
// The program never calls it.
void SchedulerTestingReset();

// The number of delayed calls and of queued calls (for tests and diagnostics).
int CallMeCount();
int CallSoonCount();
// The two timers, once created (null before): tests drive the scheduler through their
// handlers and look at whether they are enabled.
TTimer* CallMeTimer();
TTimer* CallSoonTimer();
