// The notification queue (see notifyqueue.h).
#include "notify/notifyqueue.h"

#include "appearance/colorschemes.h"
#include "calendar/model/store.h"
#include "controls/iedit.h"
#include "notify/messagefrom.h"
#include "foundation/format.h"
#include "notify/notifycalendarevent.h"
#include "notify/traymenu.h"
#include "notify/traystate.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "runtime/instance.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "shell/messaging.h"
#include "shell/upgradewindow.h"
#include "shell/userdata.h"
#include "shell/windowregistry.h"

#include <memory>

// Keeps waiting notifications and those on display in two lists and moves entries from the first
// to the second. The feeding calls build an entry for NotifyGeneralEvent, which filters duplicates
// and updates sound, ticker, pop-ups and tray; NotifyDisplayNext takes the earliest due entry that
// can be shown and opens it. Messages and notices leave the second list once their display call
// returns, calendar reminders when their window reports through NotifyCalendarDisplayDone. A
// nesting counter holds pop-up updates back during a batch until the last NotifyClearChanging.
// NotifyQueueStart connects all this to the calendar model and the tray.
AList<NotifyEvent> NotifyEvents;
AList<NotifyEvent> DisplayingEvents;

namespace {

int changing = 0;
bool display_enabled = true;
bool waiting_when_disabled = false;
int blink_phase = 0;
void MessageFromClickedDo(void*, TObject* sender) {
    MessageFromClicked(sender);
}

int32_t ClockNow() {
    return static_cast<int32_t>(rtl_time());
}

// The ticker text of a notification: for a message "Message to %s" (in the Sent folder) or
// "Message from %s" with its correspondent, for a notice its text; none for a reminder.
void NotifyChanged(const NotifyEvent& e, bool add) {
    AnsiString text;
    if (e.type == 1 || e.type == 2) {
        if (const MessageSummary* message = MessageSummaryGet(e.number))
            text = alang_getf(message->in_sent ? "Message to %s" : "Message from %s",
                              message->to_from.c_str());
    } else if (e.type == 3) {
        text = e.text;
    }
    // Without a text there is nothing to add or find: a reminder, or a message with no summary,
    // leaves the ticker as it is.
    if (text.IsEmpty() || !MessageFrom) return;
    MessageFrom->ClickCallback = TNotifyEvent(&MessageFromClickedDo, nullptr);
    MessageFrom->TheLabel->SetColor(ColorPopupBackground());
    if (add)
        MessageFrom->AddMessage(0, text);
    else
        MessageFrom->RemoveMessage(0, text);
}

bool CanShow(const NotifyEvent& e) {
    if (e.type != 0) return true;
    CalendarEvent stored;
    // A reminder whose event has left the store is passed over, so that another entry can still be
    // shown.
    return CalendarEventFind(e.event_id, stored);
}

} // namespace

void NotifyEventClear(NotifyEvent& e) {
    e.type = 0;
    e.event_id.Clear();
    e.due = 0;
    e.shown = 0;
}

// The due time is not compared, so the same item with a new time counts as equal. A type outside 0
// to 3 equals nothing, not even itself.
bool NotifyEventEqual(const NotifyEvent& a, const NotifyEvent& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
    case 0:
        return a.event_id == b.event_id;
    case 1:
    case 2:
        return a.number == b.number;
    case 3:
        // One positive number is enough to compare by number: 7 "a" equals 7 "b" but differs from
        // 0 "a". Texts decide only when neither number is positive.
        if (a.number > 0 || b.number > 0) return a.number == b.number;
        return a.text == b.text;
    default:
        return false;
    }
}

// ---- feeding ----

void NotifyForCalendarEvent(const EventID& id, int32_t due) {
    NotifyEvent e;
    e.type = 0;
    e.event_id = id;
    e.due = due;
    NotifyGeneralEvent(e);
}

void NotifyForMessageReminder(int message_id, int32_t due) {
    NotifyEvent e;
    e.type = 1;
    e.number = message_id;
    e.due = due;
    NotifyGeneralEvent(e);
}

void NotifyForMessageUnSeen(int message_id, int32_t due) {
    NotifyEvent e;
    e.type = 2;
    e.number = message_id;
    e.due = due;
    NotifyGeneralEvent(e);
}

void NotifyWithCallback(AnsiString text, TNotifyEvent callback, int number) {
    NotifyEvent e;
    e.type = 3;
    e.text = text;
    e.callback = callback;
    e.number = number;
    e.due = ClockNow();
    NotifyGeneralEvent(e);
}

void NotifyGeneralEvent(const NotifyEvent& e) {
    QM_TRACE();
    for (int i = 0; i < NotifyEvents.Count(); ++i) {
        if (!NotifyEventEqual(NotifyEvents.Item(i), e)) continue;
        // A waiting duplicate takes the new data in its old place, without sound or another ticker
        // text.
        NotifyEvents.Item(i) = e;
        return;
    }
    for (int i = 0; i < DisplayingEvents.Count(); ++i) {
        const NotifyEvent& shown = DisplayingEvents.Item(i);
        // The due time counts here: a reminder on display for 9:00 is not queued again for 9:00,
        // but is for 9:05.
        if (NotifyEventEqual(shown, e) && shown.due == e.due) return;
    }
    // Only an entry into an empty queue plays the sound and restarts the blink.
    if (NotifyEvents.Count() == 0) {
        if (display_enabled) MyPlaySound();
        blink_phase = 0;
    }
    NotifyEvents.Add(e);
    NotifyChanged(e, true);
    NotifyNumChanged();
    NotifyCheckState();
}

// ---- batches and display control ----

bool NotifySetChanging() {
    ++changing;
    return true;
}

void NotifyClearChanging(bool recompute_reminders) {
    --changing;
    // Inner calls of a nest only count down; the outermost one acts, by its own argument.
    if (changing != 0) return;
    if (recompute_reminders)
        CalendarGenerateNotifies();
    else
        NotifyNumChanged();
}

int NotifyChanging() {
    return changing;
}

void NotifyCheckStateEnabled(bool enabled) {
    // Remembers whether entries already waited, so that enabling sounds only for a queue filled
    // meanwhile: none at disabling and two at enabling plays it, one and three does not.
    if (!enabled) waiting_when_disabled = NotifyEvents.Count() > 0;
    if (enabled && !display_enabled && NotifyEvents.Count() > 0 && !waiting_when_disabled)
        MyPlaySound();
    // Set after the test above, which needs the old value, and before NotifyCheckState, which does
    // nothing while this is false.
    display_enabled = enabled;
    if (enabled) NotifyCheckState();
}

void NotifyClear() {
    NotifyEvents.SetCount(0);
    NotifyCheckState();
}

void NotifyNumChanged() {
    if (changing != 0) return;
    std::unique_ptr<AList<TIForm*>> windows(QuillmateGetWindows());
    for (int i = 0; i < windows->Count(); ++i)
        if (auto* popup = dynamic_cast<TNotifyCalendarEvent*>(windows->Item(i)))
            popup->CaptionCheck();
}

// ---- cancelling ----

void NotifyCancel(int type, int number) {
    for (int i = 0; i < NotifyEvents.Count(); ++i) {
        const NotifyEvent& e = NotifyEvents.Item(i);
        if (e.type != type || e.number != number) continue;
        // Taken off the ticker before Delete, since e refers to the entry inside the list.
        NotifyChanged(e, false);
        NotifyEvents.Delete(i);
        return;
    }
}

void NotifyClearAllOfType(int type) {
    int i = 0;
    while (i < NotifyEvents.Count()) {
        if (NotifyEvents.Item(i).type != type) {
            ++i;
            continue;
        }
        NotifyChanged(NotifyEvents.Item(i), false);
        // The index stays, because the next entry moves into this place: with types 3, 3, 1,
        // clearing type 3 deletes twice at index 0.
        NotifyEvents.Delete(i);
    }
}

void NotifyWithCallbackCancel() {
    NotifyClearAllOfType(3);
}

// ---- display ----

void NotifyDisplayNext() {
    QM_TRACE();
    int chosen = -1;
    for (int i = 0; i < NotifyEvents.Count(); ++i) {
        const NotifyEvent& e = NotifyEvents.Item(i);
        // Only a strictly earlier time replaces the choice, so ties go to the entry nearer the
        // front: dues 50, 30, 30 choose index 1.
        if (chosen >= 0 && e.due >= NotifyEvents.Item(chosen).due) continue;
        if (CanShow(e)) chosen = i;
    }
    if (chosen < 0) return;
    NotifyEvent e = NotifyEvents.Item(chosen);
    NotifyChanged(e, false);
    NotifyEvents.Delete(chosen);
    NotifyNumChanged();
    e.shown = ClockNow();
    // Recorded before the display call, which for messages and notices takes the entry out again
    // before returning.
    DisplayingEvents.Add(e);
    NotifyDisplayEvent(e);
}

void NotifyDisplayEvent(const NotifyEvent& e) {
    QM_TRACE();
    switch (e.type) {
    case 0: {
        CalendarEvent stored;
        if (!CalendarEventFind(e.event_id, stored)) return;
        auto* popup = new TNotifyCalendarEvent(nullptr);
        popup->SetEvent(stored, e.due);
        FocusDummyWindow();
        OpenWindow(popup);
        // Returns without NotifyDoneDisplayEvent: the reminder counts as on display until its
        // window closes and reports.
        return;
    }
    case 1:
        FocusDummyWindow();
        MessagesShowReminderNow(e.number);
        break;
    case 2:
        FocusDummyWindow();
        MessagesShowUnSeenNow(e.number);
        break;
    case 3:
        FocusDummyWindow();
        if (e.callback) e.callback(nullptr);
        break;
    default:
        break;
    }
    NotifyDoneDisplayEvent(e);
}

void NotifyDoneDisplayEvent(const NotifyEvent& e) {
    for (int i = 0; i < DisplayingEvents.Count(); ++i) {
        if (!NotifyEventEqual(DisplayingEvents.Item(i), e)) continue;
        DisplayingEvents.Delete(i);
        return;
    }
}

void NotifyCalendarDisplayDone(const CalendarEvent& event, int32_t due, bool done) {
    QM_TRACE();
    int at = -1;
    for (int i = 0; i < DisplayingEvents.Count() && at < 0; ++i) {
        const NotifyEvent& e = DisplayingEvents.Item(i);
        // The due time is part of the match, because one event can be on display for two different
        // times at once.
        if (e.type == 0 && e.event_id == event.id && e.due == due) at = i;
    }
    if (at < 0) return;
    const NotifyEvent entry = DisplayingEvents.Item(at);
    // The batch holds updates back until the mark is stored and the entry is gone; the recompute
    // at its end then sees both.
    NotifySetChanging();
    if (done) {
        // A mark stored meanwhile (Dismiss All while this pop-up was open) is later than the
        // time this one was shown and already covers it: writing the earlier time over it
        // would bring the dismissed reminders back.
        CalendarEvent stored;
        // With 100 as the time shown, a stored mark of 40 is raised to 100 and one of 160 stays.
        if (CalendarEventFind(event.id, stored) && CalendarEventGetLastDoneAt(stored) < entry.shown)
            CalendarEventSetLastDoneAt(event, entry.shown);
    }
    NotifyDoneDisplayEvent(entry);
    NotifyClearChanging(true);
}

void NotifyDismissAll() {
    QM_TRACE();
    const int32_t now = ClockNow();
    NotifySetChanging();
    // The loops walk a copy, so a queue change made from within the calendar calls cannot shift
    // the entries under them.
    const AList<NotifyEvent> waiting = NotifyEvents;
    for (int i = 0; i < waiting.Count(); ++i) {
        const NotifyEvent& e = waiting.Item(i);
        if (e.type != 0) continue;
        CalendarEvent stored;
        if (CalendarEventFind(e.event_id, stored)) CalendarEventSetLastDoneAt(stored, now);
    }
    for (int i = 0; i < waiting.Count(); ++i)
        NotifyChanged(waiting.Item(i), false);
    // Messages and notices go too, without a mark. The reminders' marks must be stored before the
    // recompute that follows, or it would queue them again.
    NotifyEvents.SetCount(0);
    NotifyClearChanging(true);
}

void MessageFromClicked(TObject*) {
    NotifyDisplayNext();
}

// ---- tray and timers ----

int NotifyGetState() {
    if (NotifyEvents.Count() > 0) {
        // The entry at the front decides the state, which need not be the earliest due one that
        // NotifyDisplayNext would show.
        const NotifyEvent& first = NotifyEvents.Item(0);
        if (first.type == 0) return 1;
        if (first.type == 1 || first.type == 2) return 3;
        if (first.type == 3 && first.number == 1) return 3;
        return 2;
    }
    if (Upgrade && Upgrade->notifying) return 2;
    return 0;
}

int NotifyGetSubState() {
    return blink_phase;
}

int NotifyNumEvents() {
    return NotifyEvents.Count();
}

bool NotifyTrayLeftClick() {
    if (NotifyEvents.Count() > 0) {
        NotifyDisplayNext();
        return true;
    }
    if (Upgrade && Upgrade->notifying) {
        Upgrade->Clicked();
        return true;
    }
    return false;
}

void NotifyCheckState() {
    if (display_enabled) TrayStateChanged();
}

void NotifyEvery1() {
    NotifyCheckState();
}

void NotifyEveryPoint1() {
    // Runs from 0 to 9 and then starts again at 0.
    blink_phase = (blink_phase + 1) % 10;
}

namespace {

TIForm* PopupForTranslation() {
    return new TNotifyCalendarEvent(Application);
}

} // namespace

void NotifyQueueStart() {
    QM_TRACE();
    CalendarModelHooks& calendar = CalendarModelCalls;
    calendar.notify_changing = &NotifyChanging;
    calendar.notify_set_changing = [] { NotifySetChanging(); };
    calendar.notify_clear_changing = &NotifyClearChanging;
    calendar.notify_check_state_enabled = &NotifyCheckStateEnabled;
    calendar.notify_clear = &NotifyClear;
    calendar.notify_for_calendar_event = &NotifyForCalendarEvent;
    calendar.notify_form_create = &PopupForTranslation;
    TrayInputs().alert_state = &NotifyGetState;
    TrayInputs().alert_phase = &NotifyGetSubState;
    TrayAlerts().tray_left_click = &NotifyTrayLeftClick;
    TrayAlerts().num_events = &NotifyNumEvents;
    TrayAlerts().dismiss_all = &NotifyDismissAll;
}

void NotifyQueueReset() {
    // Open windows stay, and their later report finds no entry and does nothing. The hooks set by
    // NotifyQueueStart also remain.
    NotifyEvents.SetCount(0);
    DisplayingEvents.SetCount(0);
    changing = 0;
    display_enabled = true;
    waiting_when_disabled = false;
    blink_phase = 0;
}
