// Tests of the scheduler, driven tick by tick through the timers' handlers: ordering of the
// delayed calls, the hooks' rhythm, cancelling and coalescing, the call-soon queue's passes and
// re-entry, deferred deletion; and one run of the real loop.
#include "runtime/scheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "runtime/frame.h"
#include "runtime/logring_testing.h"
#include "platform/vcl/application.h"
#include "platform/vcl/timers.h"
#include "runtime/memtrack.h"

namespace {

// Records which call ran on which tick.
struct Recorder : TObject {
    std::vector<std::string> calls;
    int tick = 0;
    TObject* tag_a = reinterpret_cast<TObject*>(0x10);
    TObject* tag_b = reinterpret_cast<TObject*>(0x20);

    void A(TObject* arg) { calls.push_back("A" + std::to_string(tick) + Arg(arg)); }
    void B(TObject* arg) { calls.push_back("B" + std::to_string(tick) + Arg(arg)); }
    std::string Arg(TObject* arg) const { return arg == tag_a ? "a" : arg == tag_b ? "b" : ""; }
};

void Point1Hook(void* context) {
    static_cast<Recorder*>(context)->calls.push_back("p");
}
void Every1Hook(void* context) {
    auto* r = static_cast<Recorder*>(context);
    r->calls.push_back("s" + std::to_string(r->tick));
}
void Every10Hook(void* context) {
    auto* r = static_cast<Recorder*>(context);
    r->calls.push_back("t" + std::to_string(r->tick));
}

class Scheduler : public ::testing::Test {
  protected:
    void SetUp() override {
        SchedulerTestingReset();
        SetOnEveryPoint1(&Point1Hook, &r);
        r.calls.clear();
    }
    // The hooks hold the recorder, which goes with the test.
    void TearDown() override { SchedulerTestingReset(); }
    // One 100 ms tick, numbered from 1.
    void Tick() {
        ++r.tick;
        CallMeTimer()->OnTimer(CallMeTimer());
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i)
            Tick();
    }
    // The calls without the 0.1 s hook's marks.
    std::vector<std::string> Seen() const {
        std::vector<std::string> out;
        for (const auto& c : r.calls)
            if (c != "p") out.push_back(c);
        return out;
    }
    TNotifyEvent A() { return TNotifyEvent(&r, &Recorder::A); }
    TNotifyEvent B() { return TNotifyEvent(&r, &Recorder::B); }
    Recorder r;
};

using Calls = std::vector<std::string>;

TEST_F(Scheduler, TwoSecondsRunOnTheTwentiethTickAndZeroTenthsOnTheNext) {
    CallMeIn(A(), 2, nullptr);
    CallMeInTenths(B(), 0, nullptr);
    Ticks(19);
    EXPECT_EQ(Seen(), (Calls{"B1"}));
    Tick();
    EXPECT_EQ(Seen(), (Calls{"B1", "A20"}));
    EXPECT_EQ(CallMeCount(), 0);
}

TEST_F(Scheduler, EqualTenthsRunInSchedulingOrderAndEarlierDueFirst) {
    CallMeInTenths(A(), 5, r.tag_a);
    CallMeInTenths(B(), 5, r.tag_b);
    CallMeInTenths(B(), 3, r.tag_a);
    CallMeInTenths(A(), 5, r.tag_b);
    Ticks(5);
    EXPECT_EQ(Seen(), (Calls{"B3a", "A5a", "B5b", "A5b"}));
}

TEST_F(Scheduler, CancelRemovesEveryEntryOfTheMethodAndArgumentOnly) {
    CallMeInTenths(A(), 2, r.tag_a);
    CallMeInTenths(A(), 4, r.tag_a);
    CallMeInTenths(A(), 3, r.tag_b);
    CallMeInTenths(B(), 3, r.tag_a);
    EXPECT_TRUE(CallMeCancel(A(), r.tag_a));
    EXPECT_FALSE(CallMeCancel(A(), r.tag_a));
    Ticks(5);
    EXPECT_EQ(Seen(), (Calls{"A3b", "B3a"}));
}

TEST_F(Scheduler, CancelAndScheduleCoalescesABurstIntoOneLateCall) {
    for (int i = 0; i < 5; ++i) {
        CallMeCancel(A(), nullptr);
        CallMeInTenths(A(), 3, nullptr);
        Tick();
    }
    Ticks(3);
    EXPECT_EQ(Seen(), (Calls{"A7"})); // three ticks after the last scheduling, once
}

// A delayed call that schedules more: 0 tenths run in the same pass, 1 tenth on the next tick.
struct Rescheduler : TObject {
    std::vector<std::string>* calls;
    int* tick;
    void First(TObject*) {
        calls->push_back("first" + std::to_string(*tick));
        CallMeInTenths(TNotifyEvent(this, &Rescheduler::Now), 0, nullptr);
        CallMeInTenths(TNotifyEvent(this, &Rescheduler::Next), 1, nullptr);
    }
    void Now(TObject*) { calls->push_back("now" + std::to_string(*tick)); }
    void Next(TObject*) { calls->push_back("next" + std::to_string(*tick)); }
};

TEST_F(Scheduler, ACallbackSchedulingZeroTenthsRunsInTheSamePass) {
    Rescheduler s;
    s.calls = &r.calls;
    s.tick = &r.tick;
    CallMeInTenths(TNotifyEvent(&s, &Rescheduler::First), 1, nullptr);
    Ticks(2);
    EXPECT_EQ(Seen(), (Calls{"first1", "now1", "next2"}));
}

// The 0.1 s hook that schedules delayed calls while none wait: they count down on that very
// tick all the same (a tick with no delayed calls skips the count-down).
struct HookScheduler {
    Recorder* r;
    bool done = false;
};
void SchedulingHook(void* context) {
    auto* h = static_cast<HookScheduler*>(context);
    if (h->done || h->r->tick != 3) return;
    h->done = true;
    CallMeInTenths(TNotifyEvent(h->r, &Recorder::A), 2, nullptr);
    CallMeInTenths(TNotifyEvent(h->r, &Recorder::B), 1, nullptr);
    CallMeInTenths(TNotifyEvent(h->r, &Recorder::A), 0, h->r->tag_a);
}

TEST_F(Scheduler, CallsThePoint1HookSchedulesOnAnEmptyListCountDownOnThatTick) {
    HookScheduler h{&r};
    SetOnEveryPoint1(&SchedulingHook, &h);
    Ticks(2);
    EXPECT_EQ(CallMeCount(), 0);
    Ticks(3);
    EXPECT_EQ(r.calls, (Calls{"A3a", "B3", "A4"}));
    EXPECT_EQ(CallMeCount(), 0);
}

TEST_F(Scheduler, HooksRunEverySecondAndEveryTenSecondsAfterThePoint1Hook) {
    SetOnEvery1(&Every1Hook, &r);
    SetOnEvery10(&Every10Hook, &r);
    Ticks(100);
    Calls expected;
    for (int t = 10; t < 100; t += 10)
        expected.push_back("s" + std::to_string(t));
    expected.push_back("t100");
    expected.push_back("s100");
    EXPECT_EQ(Seen(), expected);
    // On tick 100: the 0.1 s hook, then the 10 s hook, then the 1 s hook.
    ASSERT_GE(r.calls.size(), 3u);
    EXPECT_EQ(r.calls[r.calls.size() - 3], "p");
}

bool pairing_allowed = true;
bool PairingHook(void*) {
    return pairing_allowed;
}

// The hook's marks on each wake-up of the timer, with the timer's interval after it.
std::vector<std::string> PairedWakeUps(Recorder& r, int wake_ups) {
    std::vector<std::string> out;
    for (int i = 0; i < wake_ups; ++i) {
        const size_t before = r.calls.size();
        ++r.tick;
        CallMeTimer()->OnTimer(CallMeTimer());
        std::string seen;
        for (size_t c = before; c < r.calls.size(); ++c)
            seen += r.calls[c];
        out.push_back(seen + "/" + std::to_string(CallMeTimer()->Interval()));
    }
    return out;
}

TEST_F(Scheduler, TicksGoInPairsWhileAllowedAndKeepTheirRhythmInTenths) {
    pairing_allowed = true;
    SetOnEvery1(&Every1Hook, &r);
    SetTicksMayPair(&PairingHook, nullptr);
    EXPECT_FALSE(TicksInPairs());
    // A single tick, then pairs: the 1 s hook on the tenth tenth (the sixth wake-up).
    EXPECT_EQ(PairedWakeUps(r, 6),
              (Calls{"p/200", "pp/200", "pp/200", "pp/200", "pp/200", "ps6p/200"}));
    EXPECT_TRUE(TicksInPairs());
    // A call due in five tenths: two pairs count it down to one, then one tick alone runs it.
    CallMeInTenths(A(), 5, nullptr);
    EXPECT_EQ(PairedWakeUps(r, 4), (Calls{"pp/200", "pp/100", "pA9/200", "pp/200"}));
    // A call due on the next tick ends the pair at once and runs 100 ms later, alone.
    CallMeInTenths(B(), 1, nullptr);
    EXPECT_FALSE(TicksInPairs());
    EXPECT_EQ(CallMeTimer()->Interval(), 100u);
    EXPECT_EQ(PairedWakeUps(r, 2), (Calls{"pB11/200", "ps12p/200"}));
    // Not allowed: one tick at a time.
    pairing_allowed = false;
    EXPECT_EQ(PairedWakeUps(r, 2), (Calls{"pp/100", "p/100"}));
    pairing_allowed = true;
}

// The 0.1 s hook of the second wake-up schedules a call for the next tick.
void SchedulingOnSecondWakeUp(void* context) {
    auto* r = static_cast<Recorder*>(context);
    r->calls.push_back("p");
    if (r->tick == 2) CallMeInTenths(TNotifyEvent(r, &Recorder::A), 1, nullptr);
}

TEST_F(Scheduler, ACallDueOnTheNextTickLeavesOutThePairsSecondTick) {
    pairing_allowed = true;
    SetOnEveryPoint1(&SchedulingOnSecondWakeUp, &r);
    SetTicksMayPair(&PairingHook, nullptr);
    // The hook's call is counted down on its own tick (it runs at once); the pair's second
    // tick is left out, so that a call for the next tick never runs in the same wake-up.
    EXPECT_EQ(PairedWakeUps(r, 3), (Calls{"p/200", "pA2/200", "pp/200"}));
    SetTicksMayPair(nullptr, nullptr);
    EXPECT_FALSE(TicksInPairs());
    EXPECT_EQ(CallMeTimer()->Interval(), 100u);
}

void SlowHook(void*) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
}

bool RingHolds(const std::string& text) {
    for (const std::string& line : LogRingLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TEST_F(Scheduler, ASlowTickIsLoggedWithItsLabel) {
    msg_ring_init(50);
    SetOnEveryPoint1(&SlowHook, nullptr);
    Tick();
    EXPECT_TRUE(RingHolds("milli-seconds to do everypoint1"));
    Ticks(4); // the fifth tick: the first half second
    EXPECT_TRUE(RingHolds("milli-seconds to do every 1"));
    msg_ring_free();
}

TEST_F(Scheduler, WithoutThePoint1HookNothingCountsDownButTheOtherHooksRun) {
    SetOnEveryPoint1(nullptr, nullptr);
    SetOnEvery1(&Every1Hook, &r);
    CallMeInTenths(A(), 1, nullptr);
    Ticks(20);
    EXPECT_EQ(Seen(), (Calls{"s10", "s20"}));
    EXPECT_EQ(CallMeCount(), 1);
}

TEST_F(Scheduler, AnUnsetMethodIsRemovedAndNothingCalled) {
    CallMeInTenths(TNotifyEvent(), 1, nullptr);
    MakeCallSoon(TNotifyEvent(), nullptr);
    Tick();
    PendingCallsTimerCall(nullptr);
    EXPECT_EQ(CallMeCount(), 0);
    EXPECT_EQ(CallSoonCount(), 0);
    EXPECT_TRUE(Seen().empty());
}

// A queued call that queues itself again.
struct Requeuer : TObject {
    int runs = 0;
    void Run(TObject*) {
        ++runs;
        MakeCallSoon(TNotifyEvent(this, &Requeuer::Run), nullptr);
    }
};

TEST_F(Scheduler, QueuedCallsRunInOnePassAndTheTimerIsOnExactlyWhileSomeWait) {
    MakeCallSoon(A(), nullptr);
    MakeCallSoon(A(), nullptr);
    EXPECT_TRUE(CallSoonTimer()->Enabled());
    PendingCallsTimerCall(nullptr);
    EXPECT_EQ(Seen(), (Calls{"A0", "A0"}));
    EXPECT_FALSE(CallSoonTimer()->Enabled());

    Requeuer q;
    MakeCallSoon(TNotifyEvent(&q, &Requeuer::Run), nullptr);
    PendingCallsTimerCall(nullptr);
    EXPECT_EQ(q.runs, 1);
    EXPECT_TRUE(CallSoonTimer()->Enabled());
    PendingCallsTimerCall(nullptr);
    EXPECT_EQ(q.runs, 2);
    MakeCallSoonCancel(TNotifyEvent(&q, &Requeuer::Run), nullptr);
}

TEST_F(Scheduler, SoonCancelRemovesOnlyTheFirstOfTwoEqualCalls) {
    MakeCallSoon(A(), r.tag_a);
    MakeCallSoon(B(), r.tag_a);
    MakeCallSoon(A(), r.tag_a);
    EXPECT_TRUE(MakeCallSoonCancel(A(), r.tag_a));
    EXPECT_FALSE(MakeCallSoonCancel(A(), r.tag_b));
    PendingCallsTimerCall(nullptr);
    EXPECT_EQ(Seen(), (Calls{"B0a", "A0a"}));
}

// An object whose destruction is counted, and which cancels its own queued call as it goes.
struct Doomed : TObject {
    int* deleted;
    explicit Doomed(int* d) : deleted(d) {}
    ~Doomed() override {
        ++*deleted;
        MakeCallSoonCancel(TNotifyEvent(this, &Doomed::Poke), nullptr);
    }
    void Poke(TObject*) {}
};

TEST_F(Scheduler, DeleteSoonDeletesOnTheNextPass) {
    int deleted = 0;
    DeleteSoon(new Doomed(&deleted));
    DeleteSoon(nullptr);
    EXPECT_EQ(deleted, 0);
    PendingCallsTimerCall(nullptr);
    EXPECT_EQ(deleted, 1);
}

TEST_F(Scheduler, DeleteSoonDoDeletesOnceAndLeavesOtherCallsQueued) {
    int deleted = 0;
    MakeCallSoon(A(), nullptr);
    DeleteSoon(new Doomed(&deleted));
    MakeCallSoon(B(), nullptr);
    DeleteSoonDo();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(CallSoonCount(), 2);
    PendingCallsTimerCall(nullptr);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(Seen(), (Calls{"A0", "B0"}));
}

// A callback that throws: the entry is gone before the call, the queue is emptied first.
struct Thrower : TObject {
    void Throw(TObject*) { throw Exception("callback failed"); }
};

TEST_F(Scheduler, AThrowingCallbackLeavesTheListsConsistent) {
    Thrower t;
    CallMeInTenths(TNotifyEvent(&t, &Thrower::Throw), 1, nullptr);
    CallMeInTenths(A(), 2, nullptr);
    EXPECT_THROW(Tick(), Exception);
    EXPECT_EQ(CallMeCount(), 1);
    Tick();
    EXPECT_EQ(Seen(), (Calls{"A2"}));

    MakeCallSoon(TNotifyEvent(&t, &Thrower::Throw), nullptr);
    EXPECT_THROW(PendingCallsTimerCall(nullptr), Exception);
    EXPECT_EQ(CallSoonCount(), 0);
    MakeCallSoon(B(), nullptr);
    PendingCallsTimerCall(nullptr);
    EXPECT_EQ(Seen(), (Calls{"A2", "B2"}));
}

// Refuses the first memory request of at least `size` bytes made after it was armed, so that
// growing or copying the call-soon queue fails as it would when memory runs out.
struct RefuseOneRequest {
    static mem_manager& Under() {
        static mem_manager under;
        return under;
    }
    static std::size_t& Size() {
        static std::size_t size = 0;
        return size;
    }
    static void* Get(std::size_t size) {
        if (Size() && size >= Size()) {
            Size() = 0;
            return nullptr;
        }
        return Under().get(size);
    }
    static void Free(void* block) { Under().free(block); }
    static void* Reallocate(void* block, std::size_t size) {
        return Under().reallocate(block, size);
    }
    explicit RefuseOneRequest(std::size_t size) {
        Under() = mem_set_previous_manager({&Get, &Free, &Reallocate});
        Size() = size;
    }
    ~RefuseOneRequest() {
        Size() = 0;
        mem_set_previous_manager(Under());
    }
};

// An empty queue grows to 12 entries at its first call, and a pass copies all 12 slots.
constexpr std::size_t kQueueStorage = 12 * sizeof(CallMeSoonStruct);

TEST_F(Scheduler, AFailedQueueingOrPassCopyLeavesTheQueueUsable) {
    PendingCallsTimerCall(nullptr);
    ASSERT_EQ(CallSoonCount(), 0);
    {
        RefuseOneRequest refuse(kQueueStorage);
        EXPECT_THROW(MakeCallSoon(A(), nullptr), std::bad_alloc);
    }
    EXPECT_EQ(CallSoonCount(), 0);
    // A flag left set would make this wait for ever.
    MakeCallSoon(A(), nullptr);
    {
        RefuseOneRequest refuse(kQueueStorage);
        EXPECT_THROW(PendingCallsTimerCall(nullptr), std::bad_alloc);
    }
    EXPECT_EQ(CallSoonCount(), 1) << "the call is still queued";
    EXPECT_TRUE(MakeCallSoonCancel(B(), nullptr) == false);
    PendingCallsTimerCall(nullptr);
    EXPECT_EQ(Seen(), (Calls{"A0"}));
}

// The program's idle handler runs one pass; when that pass queued more (a task going on in
// slices), it asks the loop to look again rather than wait, and the next idle pass runs them.
struct Chain : TObject {
    int runs = 0;
    int length = 0;
    void Run(TObject*) {
        if (++runs < length) MakeCallSoon(TNotifyEvent(this, &Chain::Run), nullptr);
    }
};

TEST_F(Scheduler, TheIdleHandlerAsksForAnotherLookWhileItsPassesQueueMore) {
    Chain chain;
    chain.length = 3;
    MakeCallSoon(TNotifyEvent(&chain, &Chain::Run), nullptr);
    for (int pass = 1; pass <= 3; ++pass) {
        bool done = true;
        GuiUtilitiesIdle(nullptr, done);
        EXPECT_EQ(chain.runs, pass) << "one pass of the queue per idle call";
        EXPECT_EQ(done, pass == 3) << "pass " << pass;
    }
    bool done = true;
    GuiUtilitiesIdle(nullptr, done);
    EXPECT_TRUE(done) << "nothing queued: the loop may wait";
    EXPECT_EQ(chain.runs, 3);
}

// Queued calls run from the application's idle event as the frame hooks it.
struct IdleRunner : TObject {
    void Idle(TObject* sender, bool&) { PendingCallsTimerCall(sender); }
};

TEST_F(Scheduler, CallSoonRunsFromTheIdleEventAndTheRealTimer) {
    Application->Initialize();
    IdleRunner idle;
    Application->OnIdle = TIdleEvent(&idle, &IdleRunner::Idle);
    MakeCallSoon(A(), nullptr);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Application->LoopUntil(
        [&] { return !r.calls.empty() || std::chrono::steady_clock::now() > end; });
    Application->OnIdle = nullptr;
    EXPECT_EQ(Seen(), (Calls{"A0"}));
}

TEST_F(Scheduler, CallMeInTwoRunsAfterAboutTwoSecondsInTheRealLoop) {
    Application->Initialize();
    std::chrono::steady_clock::time_point ran;
    struct Stamp : TObject {
        std::chrono::steady_clock::time_point* at;
        void Run(TObject*) { *at = std::chrono::steady_clock::now(); }
    } stamp;
    stamp.at = &ran;
    const auto start = std::chrono::steady_clock::now();
    CallMeIn(TNotifyEvent(&stamp, &Stamp::Run), 2, nullptr);
    Application->LoopUntil([&] {
        return ran.time_since_epoch().count() != 0 ||
               std::chrono::steady_clock::now() - start > std::chrono::seconds(60);
    });
    ASSERT_NE(ran.time_since_epoch().count(), 0);
    // Twenty ticks of 100 ms: never early (less a tick's slack), late only under load.
    EXPECT_GE(ran - start, std::chrono::milliseconds(1900));
}

} // namespace
