// The calendar's face towards the rest of the program: its initialisation once per run, the
// calendar window's showing and preparing, the four named actions, the placement records of
// its windows, the feature's names, the first day of the week, the reaction to changed
// preferences and the print command.
//
// The windows themselves (the calendar window, the event editor, the print preview, the
// reminder pop-up) belong to the modules above; they are made and driven through
// CalendarWindowCalls (event.h) and CalendarModelCalls (store.h). In a build without them the
// calendar still loads, its actions are registered and "New event" asks for an editor that
// does not open; nothing is shown.
//
// The actions, registered for the calendar module (kActionModuleCalendar) in this order:
//   "View calendar"    CalendarStart(true),
//   "New event"        CalendarNewEvent(),
//   "Export calendar"  the import/export wizard on "Export calendar events" at its file stage,
//   "Import calendar"  the wizard on "Import calendar events" at its file stage.
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/vcl/sysutils.h"
#include "runtime/placement.h"

class TCustomForm;
class TIForm;

// The calendar window once made, else null; the window registry clears it when it deletes
// the window after every window has closed.
extern TIForm* CalendarDay;
// The event editor and the reminder pop-up made by CalendarCreateAllForms, else null.
extern TIForm* CalendarEditEvent;
extern TIForm* NotifyCalendarEvent;

// The first call of the run that finds an account in the preferences initialises the
// calendar: with calendar_notify_while_not_running off it sets calendar_dont_notify_before to
// the present time and saves the preferences (reminders that fell due while the program was
// not running are not raised), then loads the calendar file (CalendarLoadEvents) under the
// busy cursor. Every later call does nothing; a call before the preferences hold an account
// does nothing either, so that the calendar of the account is the one loaded.
void CalendarInitCheck();
// Loads the account's calendar file into the store unless the store holds it already: the
// program started without an account and one was set since. Initialises the calendar as
// CalendarInitCheck does when that has not happened yet, without running the session's
// scheduler (the session calls this while it makes itself). Nothing without an account.
void CalendarLoadForAccount();
// Forgets that the calendar was initialised, so that the next CalendarInitCheck initialises
// it again: for tests that start the calendar more than once in one process.
void CalendarInitCheckReset();
// CalendarInitCheck, then with `show` CalendarShow, under the busy cursor.
void CalendarStart(bool show);
// Shows the calendar window through the window registry (registered when needed, its
// placement restored, brought to the front); nothing when the build has no calendar window.
void CalendarShow();
// The first registered calendar window, as it is; else the calendar window (made on first use,
// centred and registered for translation as "CalendarDay"), prepared: its mode from
// calendar_mode, today's date made visible, its panels rebuilt and its day columns filled.
// Null when the build has no calendar window.
TIForm* QuillmateFindCalendarDayWindow();
// Registers the four actions (see above); called once while the shell sets up its interface.
void CalendarCreateActions();
// "New event": initialises the calendar and opens the editor on a new event of an hour that
// starts at the next whole minute (10:15:30 gives 10:16:00, 23:59:30 the next day's 00:00).
void CalendarNewEvent();
// Sets `info` to calendar_day_window for a calendar window and to calendar_event_window for
// an event editor; leaves it as it is for any other form.
void CalendarWindowPrefsDo(TCustomForm* form, WinInfo*& info);
// The same as a placement finder of the window registry (shell/windowregistry.h): the record
// of a calendar window or an event editor, null for any other form or without preferences.
WinInfo* CalendarWindowPlacement(TCustomForm* form);
// For the phrase generator: makes the event editor, the calendar window and the reminder
// pop-up, in this order, each centred and registered for translation as "CalendarEditEvent",
// "CalendarDay" and "NotifyCalendarEvent".
void CalendarCreateAllForms();
// The translated "Calendar"; the program name, a blank and that.
AnsiString CalendarShortName();
AnsiString CalendarProgramName();
// The first day of the week holding `date`, at the same time of day: calendar_weekday_start
// (0 Sunday to 6 Saturday; any other value counts as Sunday).
TDateTime CalendarStartOfWeek(TDateTime date);
// After the preferences window applied changed preferences: every open calendar window
// switches to its mode again under them.
void CalendarPrefsManuallyChanged();
// Opens a new print preview through the window registry and draws into it
// (CalendarPrintToCanvas); nothing when the build has no print preview.
void CalendarPrint();
// The drawing step of the print preview, for the seven days from today on. Nothing is drawn
// yet: the printed page's content is still to be designed.
void CalendarPrintToCanvas();
