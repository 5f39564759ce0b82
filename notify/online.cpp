// Presence detection (see online.h).
#include "notify/online.h"

#include "contacts/presence.h"
#include "foundation/paths.h"
#include "foundation/timebind.h"
#include "platform/win/errors.h"
#include "platform/win/input.h"
#include "platform/win/library.h"
#include "platform/win/system.h"
#include "prefs/store/preferences.h"
#include "runtime/desktop.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "sync/syncstate.h"

#include <cstdlib>

namespace {

using GetCountFunction = int (*)();
using SetHookFunction = void (*)(void*);
using GetHookFunction = void (*)(void**);

// Shared by both check paths, the start-up poll and the temporary states. Its start values -111
// and -1 mean "nothing recorded yet", which Check and OnlineInitialPoll rely on.
OnlineDetector detector;
// The questions of the tick before a check (OnlineEveryPoint1).
qm::InputQuery query;
// True only between a successful Ask and the next OnlineEveryPoint1, so Take is never tried
// without a question before it.
bool questions_asked = false;
void (*status_sink)(int, int32_t, AnsiString) = &SyncSetStatus;

// The keyboard hook library's binding.
HMODULE hook_library = nullptr;
void* hook_handle = nullptr;
GetCountFunction get_count = nullptr;
FARPROC hook_procedure = nullptr;
SetHookFunction set_hook = nullptr;
GetHookFunction get_hook = nullptr;

int32_t NowSeconds() {
    return timelib_time(nullptr);
}

// A positive time counts as pending even after it has passed; it ends only when Check sets it to
// 0.
bool Pending(int32_t until) {
    return until > 0;
}

} // namespace

OnlineDetector& OnlineState() {
    return detector;
}

void OnlineStartValues() {
    detector = OnlineDetector{};
    // Drops a question still under way, so the first check after a reset takes fresh readings
    // through OnlineEveryPoint2.
    questions_asked = false;
}

void SetOnlineStatusSink(void (*sink)(int, int32_t, AnsiString)) {
    status_sink = sink ? sink : &SyncSetStatus;
}

int OnlineIdleSeconds(int32_t time) {
    // For example, 5 gives 300 seconds and -20 gives 20.
    if (time > 0) return time * 60;
    if (time < 0) return -time;
    return 30;
}

int OnlineOfflineSeconds(int32_t time) {
    if (time > 0) return time * 60;
    if (time < 0) return -time;
    return 45;
}

int64_t GetLastInputTickCount() {
    LASTINPUTINFO info{};
    info.cbSize = sizeof(info);
    // A tick is an unsigned 32-bit value, so in the 64-bit result -1 cannot be mistaken for a real
    // one.
    if (!GetLastInputInfo(&info)) return -1;
    return info.dwTime;
}

namespace {

// The check on readings taken at one moment: the pointer's place and the last-input tick.
void Check(TPoint cursor, int64_t tick) {
    bool activity = false;
    // Tested for difference, not for growth, so the tick count's wrap to 0 does no harm. Where the
    // system gives no time, -1 meets the start value -1 and this sign stays silent.
    if (tick != detector.last_input_tick) {
        activity = true;
        detector.last_input_tick = tick;
    }
    // From a recorded x of 100, a move to 103 changes nothing; a further move to 106 is 6 away
    // from 100 and counts.
    if (std::abs(cursor.x - detector.last_x) > 4 || std::abs(cursor.y - detector.last_y) > 4) {
        if (detector.last_x != -111 || detector.last_y != -111) activity = true;
        detector.last_x = cursor.x;
        detector.last_y = cursor.y;
    }
    if (get_count) {
        const int count = get_count();
        if (count != detector.last_key_count) {
            if (detector.last_key_count != -1) activity = true;
            detector.last_key_count = count;
        }
    }
    const int32_t now = NowSeconds();
    if (activity && detector.automatic_state < 3) detector.automatic_state = 3;
    if (activity) {
        // A temporary time ends only on activity at or after its end. With an end of 1000, input
        // at 998 leaves it pending, input at 1000 clears it, and without input it stays pending
        // past 1000.
        if (Pending(detector.temp_idle_until) && now >= detector.temp_idle_until)
            detector.temp_idle_until = 0;
        if (Pending(detector.temp_offline_until) && now >= detector.temp_offline_until)
            detector.temp_offline_until = 0;
    }
    const bool temp_pending =
        Pending(detector.temp_idle_until) || Pending(detector.temp_offline_until);
    // While a temporary time is pending, activity does not renew last_activity, and the state just
    // raised to 3 is lowered again below before it is sent.
    if (activity && !temp_pending) {
        detector.last_activity = now;
    } else {
        const TPreferences* p = Preferences;
        // The comparison is strict: with 30 seconds and a last activity at 1000, 1030 is not yet
        // idle and 1031 is. The offline test must come second, since its 1 overwrites the 2 set
        // here. Without preferences only the temporary times can lower the state.
        if (Pending(detector.temp_idle_until) ||
            (p && p->messaging_idle_on &&
             now > detector.last_activity + OnlineIdleSeconds(p->messaging_idle_time)))
            detector.automatic_state = 2;
        if (Pending(detector.temp_offline_until) ||
            (p && p->messaging_offline_idle_on &&
             now > detector.last_activity + OnlineOfflineSeconds(p->messaging_offline_idle_time)))
            detector.automatic_state = 1;
    }
    OnlineSendState();
}

} // namespace

void OnlineEveryPoint1() {
    // Runs 0, 1, 2, 1, 2: a value of 1 checks and 2 asks. OnlineNextCallChecks repeats this
    // formula, so the two must change together.
    detector.tick_divider = detector.tick_divider % 2 + 1;
    // The readings of a check are asked for on the tick before it and taken on its own, so
    // that the idle program never sleeps on the X server's answers; they are one tick old.
    if (detector.tick_divider == 2) {
        questions_asked = query.Ask();
        return;
    }
    POINT cursor{};
    DWORD tick = 0;
    // When nothing was asked or Take fails, control falls through to OnlineEveryPoint2, so the
    // check is still made on this tick.
    if (questions_asked && query.Take(&cursor, &tick)) {
        questions_asked = false;
        QM_TRACE();
        Check(TPoint(cursor.x, cursor.y), tick);
        return;
    }
    questions_asked = false;
    OnlineEveryPoint2();
}

bool OnlineNextCallChecks() {
    return detector.tick_divider % 2 + 1 == 1;
}

bool OnlineReadingsAnswered() {
    return questions_asked && query.Answered();
}

void OnlineEveryPoint2() {
    QM_TRACE();
    const TPoint cursor = MyMouseCursorPos();
    Check(cursor, GetLastInputTickCount());
}

void OnlineInitialPoll() {
    QM_TRACE();
    // One recorded value is enough to end the poll, so the calls that follow later preference
    // changes leave the detector's readings alone.
    if (detector.last_key_count != -1 || detector.last_x != -111 || detector.last_y != -111) return;
    const TPoint cursor = MyMouseCursorPos();
    detector.last_x = cursor.x;
    detector.last_y = cursor.y;
    if (get_count) detector.last_key_count = get_count();
    const int64_t last_input = GetLastInputTickCount();
    // At tick 100000, a last input at 95000 is stored as it is and the first check finds no
    // change. One at 95001 stores 1 instead, which differs from the real tick and so counts as
    // activity.
    if (static_cast<int64_t>(GetTickCount()) > last_input + 4999)
        detector.last_input_tick = last_input;
    else
        detector.last_input_tick = 1;
}

int OnlineGetManualStatus() {
    return Preferences ? Preferences->online_manual_status : 0;
}

int OnlineGetAutomaticStatus() {
    return detector.automatic_state;
}

void OnlineSetManualStatus(int status) {
    QM_TRACE();
    if (!Preferences) return;
    // Must run before the status is overwritten, as it looks at the old one. A change from 2 to 1
    // keeps the earlier time.
    if (Preferences->online_manual_status == 3) Preferences->online_manual_since = NowSeconds();
    Preferences->online_manual_status = status;
    Preferences->Save();
    OnlineSendState();
}

void OnlineSetManualStateTemp(int state) {
    // The end lies ahead so that input within the next three seconds cannot bring the user back
    // online.
    if (state == 2) detector.temp_idle_until = NowSeconds() + 3;
    if (state == 1) detector.temp_offline_until = NowSeconds() + 3;
    OnlineEveryPoint2();
}

void OnlineSendState() {
    const int manual = OnlineGetManualStatus();
    int status = detector.automatic_state;
    int32_t time = detector.last_activity;
    // Without preferences the manual status reads as 0, so 0 is sent with time 0, not the
    // automatic state.
    if (manual != 3) {
        status = manual;
        time = Preferences ? Preferences->online_manual_since : 0;
    }
    status_sink(status, time, AnsiString());
}

void OnlineDllLoad() {
    QM_TRACE();
    // Called again on each preference change, so a loaded library is kept, even one whose binding
    // stopped halfway. After a failed load the handle is still null and the next call tries again.
    if (hook_library) return;
    hook_handle = nullptr;
    get_count = nullptr;
    if (GetLastInputTickCount() != -1) return;
    const AnsiString path = PathFile("KeyPress.dll");
    hook_library = LoadLibraryA(path.c_str());
    if (!hook_library) {
        emsg("Cannot load %s %d\n", path.c_str(), static_cast<int>(GetLastError()));
        return;
    }
    // Once set, the count is read by Check even if a later lookup below fails and returns.
    get_count = reinterpret_cast<GetCountFunction>(GetProcAddress(hook_library, "GetCount"));
    if (!get_count) {
        emsg("Could not get GetCount\n");
        return;
    }
    hook_procedure = GetProcAddress(hook_library, "_ParloKeyboardProc2@12");
    if (!hook_procedure) {
        emsg("Could not get keyboardhandler3\n");
        return;
    }
    set_hook = reinterpret_cast<SetHookFunction>(GetProcAddress(hook_library, "SetHook"));
    if (!set_hook) {
        emsg("Could not get SetHook\n");
        return;
    }
    get_hook = reinterpret_cast<GetHookFunction>(GetProcAddress(hook_library, "GetHook"));
    if (!get_hook) {
        emsg("Could not get GetHook (probably old dll version - restart computer)\n");
        return;
    }
    void* held = nullptr;
    get_hook(&held);
    if (held) {
        emsg("Can't hook into dll - another instance is using it - will not notice key-presses "
             "anymore when that instace exits");
        return;
    }
    // The system layer offers no system-wide keyboard hook: the install fails, and the bound
    // key count is read all the same.
    emsg("SetWindowsHookEx keyboard Failed");
    imsg("Keyboard hook library %s bound", path.c_str());
}

void OnlineDllFree() {
    QM_TRACE();
    if (hook_handle && set_hook) set_hook(nullptr);
    hook_handle = nullptr;
    if (hook_library) FreeLibrary(hook_library);
    hook_library = nullptr;
    // Must be cleared along with the library: Check calls get_count whenever it is not null, and
    // the code behind it may be gone.
    get_count = nullptr;
    hook_procedure = nullptr;
    set_hook = nullptr;
    get_hook = nullptr;
}

void OnlineDllLoadCheck() {
    // The load comes first so that the poll can record the starting key count through get_count.
    OnlineDllLoad();
    OnlineInitialPoll();
}

void OnlinePrefsChangedOrLoaded() {
    OnlineDllLoadCheck();
}

void OnlineFreeAll() {
    OnlineDllFree();
    online_htable_free();
}
