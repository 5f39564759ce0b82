// The scheduler: the 100 ms tick with its hooks, the delayed calls, the call-soon queue and
// deferred deletion (see scheduler.h).
#include "runtime/scheduler.h"

#include "platform/rtl/hotpath.h"
#include "runtime/alist.h"
#include "runtime/assertions.h"
#include "runtime/framestate.h"
#include "runtime/memtrack.h"
#include "runtime/log.h"
#include "runtime/statusbar.h"
#include "runtime/trace.h"

#include "platform/vcl/timers.h"

#include <chrono>
#include <thread>

namespace {

struct Hook {
    SchedulerHook callback = nullptr;
    void* context = nullptr;
};

// The deleter: its method deletes the sender.
class TMain : public TObject {
  public:
    void DeleteMethod(TObject* sender) {
        QM_TRACE();
        delete sender;
    }
};

AList<call_me> call_mes;
AList<CallMeSoonStruct> call_soons;
bool call_soon_busy = false;
Hook every_point1;
Hook every1;
Hook every10;
bool (*may_pair)(void*) = nullptr;
void* may_pair_context = nullptr;
bool in_pairs = false;
int tick_count = 0;
int half_second_count = 0;
TTimer* tick_timer = nullptr;
TTimer* soon_timer = nullptr;
TMain deleter;

TNotifyEvent DeleterMethod() {
    QM_TRACE();
    return TNotifyEvent(&deleter, &TMain::DeleteMethod);
}

// The busy flag is a plain flag: everything runs on one thread and it is clear whenever a
// callback runs, so the wait never waits in practice. It is held by a scope object, so that it
// is cleared on every way out, an exception from a growing or copied queue included (a flag
// left set would make the next caller wait for ever).
class BusyFlag {
  public:
    BusyFlag() {
        QM_TRACE();
        while (call_soon_busy)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        call_soon_busy = true;
    }
    ~BusyFlag() { call_soon_busy = false; }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;
};

void SetHook(Hook& hook, SchedulerHook callback, void* context) {
    QM_TRACE();
    CallMeInit();
    hook.callback = callback;
    hook.context = context;
}

// The forwarders on the tick's path make no trace entry of their own (the tick itself and
// the hooks it calls do): an idle tick then records one entry, not one per forwarder.
QM_IDLE_PATH QM_UNTRACED void CallHook(const Hook& hook) {
    if (hook.callback) hook.callback(hook.context);
}

constexpr unsigned kTickMs = 100;

// Back to one tick every 100 ms, counted from now.
void TickAlone() {
    if (!in_pairs) return;
    in_pairs = false;
    if (tick_timer) tick_timer->SetInterval(kTickMs);
}

// After a wake-up of the timer: pairs while nothing moves with the tenths and no delayed call
// would be late for them (the list is in order of due time).
QM_IDLE_PATH QM_UNTRACED void ChooseTickPace() {
    const bool pairs = may_pair && may_pair(may_pair_context) && !StatusBallsMoving() &&
                       (call_mes.Count() == 0 || call_mes.Item(0).tenths >= 2);
    if (pairs == in_pairs) return;
    if (!pairs) return TickAlone();
    in_pairs = true;
    tick_timer->SetInterval(2 * kTickMs);
}

// The timers' handlers.
QM_IDLE_PATH QM_UNTRACED void OnTick(void*, TObject* sender) {
    CallMeTime(sender);
    // A call that the first tick scheduled may have ended the pair.
    if (in_pairs) CallMeTime(sender);
    ChooseTickPace();
}

void OnSoon(void*, TObject* sender) {
    QM_TRACE();
    PendingCallsTimerCall(sender);
}

bool SameCall(const TNotifyEvent& a, TObject* a_argument, const TNotifyEvent& b,
              TObject* b_argument) {
    QM_TRACE();
    return a == b && a_argument == b_argument;
}

} // namespace

void SetOnEveryPoint1(SchedulerHook hook, void* context) {
    QM_TRACE();
    SetHook(every_point1, hook, context);
}

void SetOnEvery1(SchedulerHook hook, void* context) {
    QM_TRACE();
    SetHook(every1, hook, context);
}

void SetOnEvery10(SchedulerHook hook, void* context) {
    QM_TRACE();
    SetHook(every10, hook, context);
}

void SetTicksMayPair(bool (*may)(void*), void* context) {
    QM_TRACE();
    CallMeInit();
    may_pair = may;
    may_pair_context = context;
    if (!may) TickAlone();
}

bool TicksInPairs() {
    return in_pairs;
}

void CallMeInit() {
    QM_TRACE();
    if (tick_timer) return;
    call_mes.SetCount(0);
    tick_timer = new TTimer(nullptr);
    tick_timer->SetInterval(kTickMs);
    tick_timer->OnTimer = TNotifyEvent(&OnTick, nullptr);
    tick_timer->SetEnabled(true);
}

void CallMeInTenths(TNotifyEvent method, int tenths, TObject* argument) {
    QM_TRACE();
    CallMeInit();
    int at = 0;
    while (at < call_mes.Count() && call_mes.Item(at).tenths <= tenths)
        ++at;
    call_mes.Insert(at, call_me{tenths, method, argument});
    // Due on the next tick: a pair would run it a tenth late.
    if (tenths < 2) TickAlone();
}

void CallMeIn(TNotifyEvent method, int seconds, TObject* argument) {
    QM_TRACE();
    CallMeInTenths(method, seconds * 10, argument);
}

bool CallMeCancel(TNotifyEvent method, TObject* argument) {
    QM_TRACE();
    CallMeInit();
    dmsg("CallMeCancel()\n");
    bool removed = false;
    for (int i = 0; i < call_mes.Count();) {
        const call_me& entry = call_mes.Item(i);
        if (!SameCall(entry.method, entry.argument, method, argument)) {
            ++i;
            continue;
        }
        call_mes.Delete(i);
        dmsg("Removing the CallMe %d\n", i);
        dmsg("x1call_mes.Length=%d", call_mes.Count());
        removed = true;
    }
    return removed;
}

void CallMePoint1() {
    QM_TRACE();
    CallMeInit();
    for (int i = 0; i < call_mes.Count(); ++i)
        --call_mes.Item(i).tenths;
    for (int i = 0; i < call_mes.Count();) {
        if (call_mes.Item(i).tenths > 0) {
            ++i;
            continue;
        }
        imsg("CallMe calling back %d", i);
        const call_me due = call_mes.Get(i);
        call_mes.Delete(i);
        if (due.method) due.method(due.argument);
        i = 0;
    }
}

QM_IDLE_PATH void CallMeTime(TObject*) {
    QM_TRACE();
    const int start = warn_timer_start();
    ++tick_count;
    StatusEveryPoint1();
    if (every_point1.callback) {
        CallHook(every_point1);
        // Nothing to age without delayed calls.
        if (call_mes.Count() > 0) CallMePoint1();
    }
    if (tick_count % 5 != 0) {
        warn_timer_end(start, 30, "everypoint1");
        return;
    }
    ++half_second_count;
    if (half_second_count % 20 == 0) CallHook(every10);
    if (half_second_count % 2 == 0) {
        CallHook(every1);
        log_flush();
    }
    // The label is only written for a tick that ran long (most ticks do nothing).
    if (warn_timer_start() - start <= 10) return;
    char label[40];
    lib_snprintf(label, sizeof label - 1, "every %d", half_second_count % 120);
    warn_timer_end(start, 10, label);
}

void CallSoonInit() {
    QM_TRACE();
    if (soon_timer) return;
    call_soons.SetCount(0);
    soon_timer = new TTimer(nullptr);
    soon_timer->SetEnabled(false);
    soon_timer->SetInterval(1);
    soon_timer->OnTimer = TNotifyEvent(&OnSoon, nullptr);
}

void CallMeSoonStructClear(CallMeSoonStruct& entry) {
    QM_TRACE();
    entry.method = nullptr;
    entry.argument = nullptr;
}

void MakeCallSoonDo(TNotifyEvent method, TObject* argument, const char* file, int line) {
    QM_TRACE();
    CallSoonInit();
    CallMeSoonStruct entry;
    CallMeSoonStructClear(entry);
    entry.method = method;
    entry.argument = argument;
    dmsg("MakeCallSoonGeneral(%s,%d)", file ? file : "", line);
    BusyFlag busy;
    call_soons.Add(entry);
    soon_timer->SetEnabled(true);
}

bool MakeCallSoonCancel(TNotifyEvent method, TObject* argument) {
    QM_TRACE();
    CallSoonInit();
    BusyFlag busy;
    for (int i = 0; i < call_soons.Count(); ++i) {
        const CallMeSoonStruct& entry = call_soons.Item(i);
        if (SameCall(entry.method, entry.argument, method, argument)) {
            call_soons.Delete(i);
            return true;
        }
    }
    return false;
}

void PendingCallsTimerCall(TObject*) {
    QM_TRACE();
    CallSoonInit();
    dmsg("PendingCallsTimerCall");
    AList<CallMeSoonStruct> pass;
    {
        BusyFlag busy;
        pass = call_soons;
        mem_leak_ignore(__FILE__, __LINE__);
        call_soons.SetCount(0);
        soon_timer->SetEnabled(false);
    }
    for (int i = 0; i < pass.Count(); ++i) {
        const CallMeSoonStruct& entry = pass.Item(i);
        if (entry.method) entry.method(entry.argument);
    }
    pass.SetCount(0);
}

void DeleteSoon(TObject* object) {
    QM_TRACE();
    MakeCallSoon(DeleterMethod(), object);
}

void DeleteSoonDo() {
    QM_TRACE();
    CallSoonInit();
    const TNotifyEvent deleter_method = DeleterMethod();
    for (;;) {
        TObject* object = nullptr;
        bool found = false;
        {
            BusyFlag busy;
            for (int i = 0; i < call_soons.Count() && !found; ++i) {
                if (call_soons.Item(i).method != deleter_method) continue;
                object = call_soons.Item(i).argument;
                call_soons.Delete(i);
                found = true;
            }
        }
        // The flag is clear while a destructor runs, as for every callback: a destructor that
        // cancels its own queued calls would otherwise wait for the flag for ever.
        if (!found) return;
        delete object;
    }
}

int CallMeCount() {
    QM_TRACE();
    return call_mes.Count();
}

int CallSoonCount() {
    QM_TRACE();
    return call_soons.Count();
}

int CallsReaching(const void* object) {
    QM_TRACE();
    int count = 0;
    for (int i = 0; i < call_mes.Count(); ++i)
        count += call_mes.Item(i).method.Object() == object || call_mes.Item(i).argument == object;
    for (int i = 0; i < call_soons.Count(); ++i)
        count +=
            call_soons.Item(i).method.Object() == object || call_soons.Item(i).argument == object;
    return count;
}

TTimer* CallMeTimer() {
    QM_TRACE();
    return tick_timer;
}

// Read on every idle pass: no trace entry.
QM_IDLE_PATH QM_UNTRACED TTimer* CallSoonTimer() {
    return soon_timer;
}

void SchedulerTestingReset() {
    QM_TRACE();
    every_point1 = Hook();
    every1 = Hook();
    every10 = Hook();
    may_pair = nullptr;
    may_pair_context = nullptr;
    TickAlone();
    call_mes.SetCount(0);
    call_soons.SetCount(0);
    tick_count = 0;
    half_second_count = 0;
    if (soon_timer) soon_timer->SetEnabled(false);
}
