// The calendar's entry points and actions (see entrypoints.h).
#include "calendar/model/entrypoints.h"

#include "calendar/model/event.h"
#include "calendar/model/store.h"
#include "foundation/timebind.h"
#include "lang/langforms.h"
#include "platform/vcl/application.h"
#include "prefs/store/preferences.h"
#include "runtime/desktop.h"
#include "runtime/log.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "runtime/watchdog.h"
#include "shell/actions.h"
#include "shell/startmodules.h"
#include "shell/windowregistry.h"

#include <cmath>
#include <memory>

// Loads the calendar once a mail account exists and gives the shell its actions, windows and
// window placements. CalendarStart and CalendarNewEvent both pass through CalendarInitCheck, and
// the initialised flag turns its later calls into no-ops until CalendarInitCheckReset. Windows are
// made and driven through the function pointers in CalendarWindowCalls and CalendarModelCalls,
// tested for null first, so a build without a window still runs. The form pointers below keep what
// those hooks returned and stay null until then.
TIForm* CalendarDay = nullptr;
TIForm* CalendarEditEvent = nullptr;
TIForm* NotifyCalendarEvent = nullptr;

namespace {

bool initialised = false;

// Raises the busy count for as long as it lives, so that an exception lowers it too.
struct Busy {
    Busy() { SetBusy(); }
    ~Busy() { ClearBusy(); }
    // A copy would lower the busy count twice for a single SetBusy.
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
};

// Centres a form made for the calendar and registers it for translation under the name.
void Prepare(TIForm* form, const char* name) {
    CentreToDesktop(form);
    LangFormCreated(form, TDoLangEvent(form, &TIForm::DoLang), name);
}

bool IsDayWindow(TCustomForm* form) {
    // Without the hook no form counts as a day window, so the searches over the open windows match
    // nothing.
    return CalendarWindowCalls.is_day_window && CalendarWindowCalls.is_day_window(form);
}

// The action callbacks; each ignores the shell's sender.
void CalendarShow(void*, TObject*) {
    // Goes through CalendarStart, not straight to the CalendarShow without arguments, so that the
    // events are loaded before the window is filled.
    CalendarStart(true);
}

void NewEvent(void*, TObject*) {
    CalendarNewEvent();
}

void ExportCalendar(void*, TObject*) {
    if (StartupModuleHooks().import_or_export) StartupModuleHooks().import_or_export(1, true);
}

void ImportCalendar(void*, TObject*) {
    if (StartupModuleHooks().import_or_export) StartupModuleHooks().import_or_export(0, true);
}

} // namespace

namespace {

// The first initialisation of the run; the scheduler runs afterwards when asked.
void InitialiseOnce(bool run_scheduler) {
    // Set before the load, so that a CalendarInitCheck reached while loading returns instead of
    // starting a second one.
    initialised = true;
    if (!Preferences->calendar_notify_while_not_running) {
        // Stamped before either load below, so that generating the notifies already finds the new
        // moment.
        Preferences->calendar_dont_notify_before = timelib_time(nullptr);
        Preferences->Save();
    }
    Busy busy;
    if (run_scheduler) {
        CalendarLoadEvents();
    } else {
        CalendarEventLoadDisk();
        CalendarGenerateNotifies();
    }
    imsg("The calendar holds %d events", CalendarEvents.Count());
}

} // namespace

void CalendarInitCheck() {
    if (initialised) return;
    // Returns with the flag still false, so a later call tries again once an account has been
    // added.
    if (!Preferences || Preferences->accounts.Count() == 0) return;
    InitialiseOnce(true);
}

void CalendarLoadForAccount() {
    if (!Preferences || Preferences->accounts.Count() == 0) return;
    // Keeps a repeated call from reading the same account's file over the events in memory.
    if (CalendarStoreHoldsAccountFile()) return;
    if (!initialised) {
        // This path skips CalendarLoadEvents, and because it sets the flag, a later
        // CalendarInitCheck does not run it either.
        InitialiseOnce(false);
        return;
    }
    imsg("The calendar is loaded for the account %s", Preferences->accounts.Item(0).name.c_str());
    CalendarEventLoadDisk();
    CalendarGenerateNotifies();
    CalendarDaysRefresh();
}

void CalendarInitCheckReset() {
    // Clears only the flag: the events stay in the store until the next initialisation loads
    // again.
    initialised = false;
}

void CalendarStart(bool show) {
    Busy busy;
    CalendarInitCheck();
    if (show) CalendarShow();
}

void CalendarShow() {
    TIForm* window = QuillmateFindCalendarDayWindow();
    if (!window) {
        imsg("CalendarShow: this build has no calendar window");
        return;
    }
    OpenWindow(window);
}

TIForm* QuillmateFindCalendarDayWindow() {
    // The list belongs to the caller, the forms in it do not; the unique_ptr frees the list alone.
    std::unique_ptr<AList<TIForm*>> windows(QuillmateGetWindows());
    for (int i = 0; i < windows->Count(); ++i)
        if (IsDayWindow(windows->Item(i))) return windows->Item(i);
    // Reached only when no day window is among the open ones. A form created earlier is reused,
    // and either way it is set up afresh below, while an open window was returned untouched.
    if (!CalendarDay) {
        if (!CalendarWindowCalls.day_window_create) return nullptr;
        CalendarDay = CalendarWindowCalls.day_window_create();
        if (!CalendarDay) return nullptr;
        Prepare(CalendarDay, "CalendarDay");
        SetModuleWindow(kCalendarDayWindow, &CalendarDay);
    }
    const CalendarWindowHooks& w = CalendarWindowCalls;
    if (w.day_set_mode) w.day_set_mode(CalendarDay, Preferences ? Preferences->calendar_mode : 0);
    if (w.day_make_day_visible) w.day_make_day_visible(CalendarDay, Date());
    if (w.day_redo_events) w.day_redo_events(CalendarDay);
    if (w.day_fill_events) {
        EventID none;
        none.id = -1;
        w.day_fill_events(CalendarDay, none);
    }
    return CalendarDay;
}

void CalendarCreateActions() {
    // CalendarShow is overloaded; the TNotifyEvent parameter selects the callback with two
    // arguments.
    QuillmateAddAction("View calendar", TNotifyEvent(&CalendarShow, nullptr),
                       kActionModuleCalendar);
    QuillmateAddAction("New event", TNotifyEvent(&NewEvent, nullptr), kActionModuleCalendar);
    QuillmateAddAction("Export calendar", TNotifyEvent(&ExportCalendar, nullptr),
                       kActionModuleCalendar);
    QuillmateAddAction("Import calendar", TNotifyEvent(&ImportCalendar, nullptr),
                       kActionModuleCalendar);
}

void CalendarNewEvent() {
    CalendarInitCheck();
    int hour = 0, minute = 0, second = 0, ms = 0;
    // The clock is read once, so hour and date belong to the same moment even around midnight.
    const TDateTime now = Now();
    DecodeTime(now, hour, minute, second, ms);
    // The minutes counted from midnight, one more, as a fraction of a day on today's date:
    // 23:59 gives 1440 minutes, the next day's midnight.
    const double today = std::floor(static_cast<double>(now));
    // Seconds are dropped and a minute added, so the start is never in the past: 14:05:40 gives
    // 846 minutes, 14:06.
    const TDateTime start = today + (hour * 60 + minute + 1) / 1440.0;
    CalendarEventNew(start, 3600, 1);
}

WinInfo* CalendarWindowPlacement(TCustomForm* form) {
    if (!Preferences || !form) return nullptr;
    if (IsDayWindow(form)) return &Preferences->calendar_day_window;
    if (CalendarWindowCalls.is_editor && CalendarWindowCalls.is_editor(form))
        return &Preferences->calendar_event_window;
    return nullptr;
}

void CalendarWindowPrefsDo(TCustomForm* form, WinInfo*& info) {
    // For a form that is not the calendar's, info keeps the value it came with.
    if (WinInfo* found = CalendarWindowPlacement(form)) info = found;
}

void CalendarCreateAllForms() {
    if (CalendarWindowCalls.editor_create) {
        CalendarEditEvent = CalendarWindowCalls.editor_create();
        if (CalendarEditEvent) Prepare(CalendarEditEvent, "CalendarEditEvent");
    }
    if (CalendarWindowCalls.day_window_create) {
        CalendarDay = CalendarWindowCalls.day_window_create();
        if (CalendarDay) {
            Prepare(CalendarDay, "CalendarDay");
            SetModuleWindow(kCalendarDayWindow, &CalendarDay);
        }
    }
    if (CalendarModelCalls.notify_form_create) {
        NotifyCalendarEvent = CalendarModelCalls.notify_form_create();
        if (NotifyCalendarEvent) Prepare(NotifyCalendarEvent, "NotifyCalendarEvent");
    }
}

AnsiString CalendarShortName() {
    return alang_get("Calendar");
}

AnsiString CalendarProgramName() {
    return AProgramName() + " " + CalendarShortName();
}

TDateTime CalendarStartOfWeek(TDateTime date) {
    int first = Preferences ? Preferences->calendar_weekday_start : 0;
    // DayOfWeek less one runs from 0 (Sunday) to 6, so any other value would never match and the
    // loop below would not end.
    if (first < 0 || first > 6) first = 0;
    // With first 1 (Monday), Thursday 5 March 2026 gives 4 and steps back three days to 2 March;
    // the time of day is kept.
    while (DayOfWeek(date) - 1 != first)
        date -= 1;
    return date;
}

void CalendarPrefsManuallyChanged() {
    std::unique_ptr<AList<TIForm*>> windows(QuillmateGetWindows());
    for (int i = 0; i < windows->Count(); ++i)
        if (IsDayWindow(windows->Item(i)) && CalendarWindowCalls.day_set_mode_do)
            CalendarWindowCalls.day_set_mode_do(windows->Item(i));
}

void CalendarPrint() {
    if (!CalendarWindowCalls.print_preview_create) {
        imsg("CalendarPrint: this build has no print preview");
        return;
    }
    TIForm* preview = CalendarWindowCalls.print_preview_create();
    if (!preview) return;
    OpenWindow(preview);
    CalendarPrintToCanvas();
}

void CalendarPrintToCanvas() {}
