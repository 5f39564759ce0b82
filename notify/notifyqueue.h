// The notification queue: the alerts that wait for the user (NotifyEvents, in order of
// arrival) and the ones on screen (DisplayingEvents). Queueing shows nothing by itself: it
// plays the alert sound when the queue was empty, lets the tray icon blink with an alert
// picture (NotifyGetState, NotifyGetSubState) and hands a notice's or message's text to the
// new-item ticker (MessageFrom, messagefrom.h, once start-up made it), whose click shows the
// next notification. The user pulls the next one (a tray click, "Display next alert", the ticker,
// the reminder pop-up's Next button): the waiting notification due first is shown, a calendar
// reminder in a reminder pop-up of its own (notifycalendarevent.h), a message in a message
// window, a notice by running its callback.
//
// The calendar model recomputes its due reminders in one batch: NotifySetChanging,
// NotifyCheckStateEnabled(false), NotifyClear, one NotifyForCalendarEvent per due reminder,
// NotifyCheckStateEnabled(true), NotifyClearChanging(false). So across a recomputation the
// alert sound plays once when reminders arrive in an empty queue and not when they join
// others still waiting, and a reminder on screen with the same event and due time is not
// queued again. While a batch is open the pop-ups' captions are not touched, and a
// recomputation asked for by an inner NotifyClearChanging(true) waits for the outermost one.
//
// Done marks never go back in time: closing a reminder marks it done at the time it was
// shown only when the event's own done mark is earlier, so that a later mark (a Dismiss All
// made while the pop-up was open) is kept and the dismissed reminder does not come back.
//
// Everything runs on the user-interface thread; nothing here asks a question or runs a
// nested loop.
#pragma once

#include "calendar/model/event.h"
#include "platform/vcl/ansistring.h"
#include "platform/vcl/classes.h"
#include "runtime/alist.h"

#include <cstdint>

// One notification, a value record copied in and out of the lists.
struct NotifyEvent {
    // 0 calendar reminder, 1 message reminder, 2 new (unseen) message, 3 text notice.
    int type = 0;
    EventID event_id;      // type 0: the calendar event
    int number = 0;        // types 1 and 2: the message id; type 3: the caller's number
    int32_t due = 0;       // seconds since 1970: when it fell due (type 3: when queued)
    int32_t shown = 0;     // 0 while waiting; the time it went on screen
    AnsiString text;       // type 3: the notice text
    TNotifyEvent callback; // type 3: what a display runs, with a null sender
};

// Type 0, empty event id, due and shown 0 (text and callback are left).
void NotifyEventClear(NotifyEvent& e);
// Same type and: type 0 equal event ids; types 1 and 2 equal numbers; type 3 equal numbers
// when either is above 0, else equal texts (letter case significant). The due time plays no
// part.
bool NotifyEventEqual(const NotifyEvent& a, const NotifyEvent& b);

extern AList<NotifyEvent> NotifyEvents;
extern AList<NotifyEvent> DisplayingEvents;

// ---- feeding ----
void NotifyForCalendarEvent(const EventID& id, int32_t due);
void NotifyForMessageReminder(int message_id, int32_t due);
void NotifyForMessageUnSeen(int message_id, int32_t due);
// Due now.
void NotifyWithCallback(AnsiString text, TNotifyEvent callback, int number);
// The common step: an equal waiting entry is overwritten (nothing else happens); an equal one
// on screen with the same due time keeps it out; else it is appended, with the alert sound
// (display enabled) and blink phase 0 when the queue was empty, its ticker text put up, the
// pop-ups' captions and the tray brought up to date.
void NotifyGeneralEvent(const NotifyEvent& e);

// ---- batches and display control ----
bool NotifySetChanging();
// At the outermost level: recomputes the calendar's reminders when asked, else
// NotifyNumChanged.
void NotifyClearChanging(bool recompute_reminders);
int NotifyChanging();
// Off remembers whether entries were waiting; on again plays the alert sound when entries
// wait now and none waited then, and updates the tray.
void NotifyCheckStateEnabled(bool enabled);
// Empties the waiting list (the ticker is not told), then NotifyCheckState.
void NotifyClear();
// Outside a batch: every open reminder pop-up brings its buttons up to date.
void NotifyNumChanged();

// ---- cancelling (the tray follows at the next NotifyEvery1) ----
void NotifyCancel(int type, int number);
void NotifyClearAllOfType(int type);
void NotifyWithCallbackCancel();

// ---- display ----
// The waiting entry due first (the earlier queued on a tie) among those that can be shown
// (a calendar reminder only while its event exists) goes on screen.
void NotifyDisplayNext();
void NotifyDisplayEvent(const NotifyEvent& e);
// Drops the first entry on screen equal to e.
void NotifyDoneDisplayEvent(const NotifyEvent& e);
// The reminder pop-up of the event and due time closed: with done, the reminder is marked
// done at the time it was shown (unless a later mark is stored); then the reminders are
// recomputed.
void NotifyCalendarDisplayDone(const CalendarEvent& event, int32_t due, bool done);
// Every waiting calendar reminder whose event exists is marked done now, the waiting list is
// emptied and the reminders recomputed; what is on screen stays.
void NotifyDismissAll();
// The ticker's click handler: NotifyDisplayNext.
void MessageFromClicked(TObject* sender);

// ---- tray and timers ----
// 1 a calendar reminder waits first (the oldest entry), 3 a message or notice number 1, 2 any
// other notice or, with nothing waiting, a notifying upgrade window; 0 otherwise.
int NotifyGetState();
// The blink phase, 0 to 9.
int NotifyGetSubState();
int NotifyNumEvents();
// Shows the next waiting notification, or the upgrade offer; false when there is neither.
bool NotifyTrayLeftClick();
void NotifyCheckState();
void NotifyEvery1();
void NotifyEveryPoint1();

// Connects the queue to the calendar model's reminder hooks (CalendarModelCalls), to the tray
// icon's alert inputs (TrayInputs) and to the tray menus (TrayAlerts).
void NotifyQueueStart();
// Empties both lists and resets the batch counter, the display switch and the blink phase:
// for tests that run the queue more than once in one process.
void NotifyQueueReset();
