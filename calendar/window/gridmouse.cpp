// The calendar window's grid under the mouse (see calendarday.h): the event panels have no
// window of their own, so every press, release, double click, move and hint over them reaches
// the window through MainGrid and is turned here into what the user pointed at; new events
// from a selected range of cells or hour labels; the grid's pop-up menu; and the operations on
// one event: selecting it, opening its editor, its pop-up menu and stepping to its other
// occurrences.
//
// Every action of the event pop-up menu runs after the menu has closed, possibly after other
// messages (a merge from the server) changed the store: each looks its event up again by its
// identity, and one that has gone is told to the user instead of being acted on.
#include "calendar/window/calendarday.h"

#include "appearance/popupmenu.h"
#include "calendar/model/daylists.h"
#include "calendar/model/delete.h"
#include "calendar/model/repeats.h"
#include "calendar/model/search.h"
#include "calendar/model/store.h"
#include "contacts/addressbookpage.h"
#include "contacts/display.h"
#include "foundation/format.h"
#include "foundation/timeconv.h"
#include "lang/layout.h"
#include "platform/win/wndmgr.h"
#include "prefs/store/preferences.h"
#include "runtime/crashreport.h"
#include "runtime/desktop.h"
#include "runtime/log.h"
#include "runtime/translate.h"
#include "shell/messagequeue.h"
#include "shell/startup.h"
#include "shell/windowregistry.h"

#include <cmath>

namespace {

constexpr int kHintMaxWidth = 300;
constexpr int kHintOffset = 10;
constexpr int kSecondsPerDay = 86400;

int DayOf(TDateTime date) {
    return static_cast<int>(std::floor(double(date)));
}

// The message for an event that left the store while its menu or a question was open.
void EventGone(const EventID& id) {
    QuillmateAddOKMessage("", alang_getf("Can't find event id %d", id.id));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Finding what the mouse is over

EventPanel* TCalendarDay::EventPanelFindAt(int x, int y) {
    if (Mode == kYearView) return nullptr;
    for (int c = 0; c < DayCount && c < 42; c++)
        for (int i = 0; i < DayEvents[c].Count(); i++) {
            EventPanel* panel = DayEvents[c].Item(i).panel;
            if (panel && PanelContains(panel->PanelRect(), x, y)) return panel;
        }
    return nullptr;
}

int TCalendarDay::DayColumnAt(int x, int y) {
    int col = -1, row = -1;
    MainGrid->MouseToCell(x, y, col, row);
    if (col < 0 || row < 0) return -1;
    const int column = Mode == kMonthView ? row * 7 + col : col;
    return column < DayCount && column < 42 ? column : -1;
}

bool TCalendarDay::MainGridMouseOver(IStringGrid*, bool over) {
    const TPoint at = MainGrid->ScreenToClient(MyMouseCursorPos());
    bool any = false;
    if (Mode == kYearView) {
        for (EventPanel* panel : MonthNamePanels) {
            if (!panel) continue;
            const bool inside = over && PanelContains(panel->PanelRect(), at.x, at.y);
            if (inside != panel->IsMouseOver) panel->MouseOverDo(inside);
            any = any || inside;
        }
        return any;
    }
    // A panel lies inside its day's column (a cell of the month view), so only the panels of
    // the column under the pointer, and of the one it was over before, are asked.
    const int column = over ? DayColumnAt(at.x, at.y) : -1;
    auto visit = [&](int c) {
        if (c < 0 || c >= DayCount || c >= 42) return;
        for (int i = 0; i < DayEvents[c].Count(); i++) {
            EventPanel* panel = DayEvents[c].Item(i).panel;
            if (!panel) continue;
            const bool inside = c == column && PanelContains(panel->PanelRect(), at.x, at.y);
            if (inside != panel->IsMouseOver) panel->MouseOverDo(inside);
            any = any || inside;
        }
    };
    if (over_column_ != column) visit(over_column_);
    visit(column);
    over_column_ = column;
    return any;
}

THintWindow* TCalendarDay::HintWindow() {
    if (!hint_window_) hint_window_ = std::make_unique<THintWindow>();
    return hint_window_.get();
}

void TCalendarDay::ShowMenu() {
    // No hint over the menu: the grid's hover notice may still come while the menu is open.
    HintShow("");
    menu_open_++;
    PopupShow();
    menu_open_--;
}

void TCalendarDay::MainGridOnHint(IStringGrid*, bool show) {
    if (!show || menu_open_ > 0) {
        HintShow("");
        return;
    }
    const TPoint at = MainGrid->ScreenToClient(MyMouseCursorPos());
    if (Mode == kYearView) {
        int col = -1, row = -1;
        MainGrid->MouseToCell(at.x, at.y, col, row);
        const TDateTime d = YearGetSelectedDate(col, row);
        const AnsiString list = DayOf(d) > 0 ? CalendarGetDayList(d) : AnsiString();
        HintShow(list.IsEmpty() ? AnsiString() : DateToStr(d) + "\n\n" + list);
        return;
    }
    EventPanel* panel = EventPanelFindAt(at.x, at.y);
    HintShow(panel ? panel->Hint() : AnsiString());
}

void TCalendarDay::HintShow(const AnsiString& text) {
    if (text.IsEmpty()) {
        if (hint_window_) hint_window_->ReleaseHandle();
        return;
    }
    THintWindow* hint = HintWindow();
    TRect r = hint->CalcHintRect(kHintMaxWidth, text);
    const TPoint at = MyMouseCursorPos();
    r = TRect(at.x + kHintOffset, at.y, at.x + kHintOffset + r.Width(), at.y + r.Height());
    hint->ActivateHint(r, text);
}

// ---------------------------------------------------------------------------------------------
// Presses, releases and double clicks

void TCalendarDay::MainGridMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y) {
    // A hint shown over the grid would lie over the menu a press opens.
    HintShow("");
    try {
        if (EventPanel* panel = EventPanelFindAt(x, y)) PanelMouseDown(panel, button);
    } catch (Exception& e) {
        HandleException(this, &e, "", false);
    }
}

void TCalendarDay::MainGridMouseUp(TObject*, TMouseButton button, TShiftState, int x, int y) {
    imsg("te.1");
    imsg("te.2");
    if (Mode == kYearView && button == mbLeft) {
        for (EventPanel* panel : MonthNamePanels)
            if (panel && PanelContains(panel->PanelRect(), x, y)) {
                MonthPanelClick(panel);
                return;
            }
        return;
    }
    EventPanel* panel = EventPanelFindAt(x, y);
    if (button == mbLeft && panel) {
        EventPanelSelect(panel->ID);
        return;
    }
    if (button == mbRight) {
        // The press on a panel opened the event's own menu; a second menu for the grid would
        // follow it as soon as that one closed.
        if (panel) return;
        const TPoint at = MainGrid->ScreenToClient(MyMouseCursorPos());
        int col = -1, row = -1;
        MainGrid->MouseToCell(at.x, at.y, col, row);
        GridPopup(col, row);
        return;
    }
    NewEventDoIfSelection(false);
}

void TCalendarDay::MainGridDblClick(TObject*) {
    const TPoint at = MainGrid->ScreenToClient(MyMouseCursorPos());
    if (EventPanel* panel = EventPanelFindAt(at.x, at.y)) {
        EventPanelClick(panel);
        return;
    }
    if (Mode == kDayView || Mode == kWeekView) {
        NewEventDo(false);
        return;
    }
    const int choice = Preferences ? Preferences->calendar_month_left_click_add_event : 2;
    if (choice == 2) {
        PopupGoToDay(nullptr);
    } else if (choice != 0) {
        NewEventDo(false);
    } else {
        int col = -1, row = -1;
        MainGrid->MouseToCell(at.x, at.y, col, row);
        GridPopup(col, row);
    }
}

void TCalendarDay::LeftGridMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    TimeClickNewEvent(false);
}

// ---------------------------------------------------------------------------------------------
// New events

void TCalendarDay::NewEventDoIfSelection(bool force) {
    const TGridRect s = MainGrid->Selection();
    if (s.Right > s.Left) {
        NewEventDo(force);
        return;
    }
    if (s.Top >= 0 && s.Top != s.Bottom) NewEventDo(force);
}

void TCalendarDay::NewEventDo(bool force) {
    TGridRect s = MainGrid->Selection();
    int c = s.Left, r = s.Top;
    dmsg("NewEventDo(%d) with %d,%d", force ? 1 : 0, c, r);
    if (Mode != kYearView && (c < 0 || r < 0 || c >= ColCount)) {
        if (!force) return;
        // The first cell alone: the rest of a selection outside the grid means nothing.
        s = TGridRect{0, 0, 0, 0};
        c = r = 0;
    }
    if (Mode == kMonthView) {
        CalendarEventNew(double(GridFirstDate) + c + 7 * r + 1.0 / 3, 3600, 1);
        return;
    }
    if (Mode == kYearView) {
        TDateTime start = YearGetSelectedDate(c, r);
        if (DayOf(start) <= 0) {
            if (!force) return;
            // A cell that shows no date proposes the framed date (the day the view was
            // built around), as the other views propose their first cell.
            start = DayOf(SelectedDate) > 0 ? SelectedDate : FirstDate;
        }
        CalendarEventNew(std::floor(double(start)) + 1.0 / 3, 3600, 1);
        return;
    }
    const int parts = HourParts > 0 ? HourParts : 1;
    const int seconds = r * 3600 / parts + FirstHour * 3600;
    const TDateTime start = std::floor(double(FirstDate)) + c + double(seconds) / kSecondsPerDay;
    const int duration = (s.Bottom - r + 1) * (3600 / parts);
    CalendarEventNew(start, duration, s.Right - c + 1);
}

void TCalendarDay::TimeClickNewEvent(bool force) {
    const TGridRect s = LeftGrid->Selection();
    int r = s.Top, bottom = s.Bottom;
    if (r < 0) {
        if (!force) return;
        r = bottom = 0;
    }
    const TDateTime start = std::floor(double(FirstDate)) + double(r + FirstHour) / 24;
    CalendarEventNew(start, (bottom - r + 1) * 3600, DayCount > 1 ? -1 : 0);
}

void TCalendarDay::NewButtonClick(TObject*) {
    dmsg("NewButtonClick()");
    NewEventDo(true);
    dmsg("NewButtonClick().1");
}

// ---------------------------------------------------------------------------------------------
// The grid's pop-up menu

void TCalendarDay::GridPopup(int col, int row) {
    if (col >= 0 && row >= 0) MainGrid->SetSelection(TGridRect{col, row, col, row});
    PopupClear();
    PopupAddOption(alang_get("Add event..."), TNotifyEvent(this, &TCalendarDay::PopupNewEvent));
    const bool has_day =
        Mode == kMonthView || (Mode == kYearView && DayOf(YearGetSelectedDate(col, row)) > 0);
    if (has_day && row >= 0) {
        PopupAddOption(alang_get("Go to day"), TNotifyEvent(this, &TCalendarDay::PopupGoToDay));
        AddDoubleLeftClickOptions();
    }
    ShowMenu();
}

void TCalendarDay::PopupNewEvent(TObject*) {
    NewEventDo(true);
}

void TCalendarDay::PopupGoToDay(TObject*) {
    const TGridRect s = MainGrid->Selection();
    int c = s.Left, r = s.Top;
    if (Mode == kYearView) {
        const TDateTime d = YearGetSelectedDate(c, r);
        if (DayOf(d) > 0) SwitchToDate(d);
        return;
    }
    if (Mode != kMonthView) return;
    if (c < 0 || r < 0 || c >= ColCount) c = r = 0;
    SwitchToDate(double(GridFirstDate) + c + 7 * r);
}

void TCalendarDay::AddDoubleLeftClickOptions() {
    TMenuItem* parent = PopupAddOption(alang_get("On double left click"), TNotifyEvent());
    if (!parent) return;
    const int current = Preferences ? Preferences->calendar_month_left_click_add_event : 2;
    const std::pair<const char*, int> choices[] = {
        {"Show menu", 0}, {"Add event", 1}, {"Go to day", 2}};
    for (const auto& [caption, value] : choices) {
        TMenuItem* item = PopupAddSubOption(
            parent, alang_get(caption), TNotifyEvent(this, &TCalendarDay::PopupLeftClickOption));
        if (!item) continue;
        item->Tag = value;
        item->SetChecked(value == current);
    }
}

void TCalendarDay::PopupLeftClickOption(TObject* sender) {
    const intptr_t tag = GetMenuTag(sender);
    if (tag < 0 || tag > 2 || !Preferences) return;
    Preferences->calendar_month_left_click_add_event = static_cast<int32_t>(tag);
    Preferences->Save();
}

void TCalendarDay::SetCanDrag(bool on) {
    can_drag_ = on;
    const TGridOptions options = MainGrid->Options();
    MainGrid->SetOptions(on ? options | goRangeSelect : options & ~TGridOptions(goRangeSelect));
}

void TCalendarDay::SetCanSelect(bool on) {
    can_select_ = on;
    MainGrid->ShowSelection = on;
}

// ---------------------------------------------------------------------------------------------
// One event: selection, editor, pop-up menu, other occurrences

void TCalendarDay::EventPanelSelect(const EventID& id) {
    // Every row of the list's selection is let go, not the first alone: the first selected row
    // is what the list then takes as the window's selected event.
    EventList->ClearSelection();
    SelectedEventID = id;
    for (int c = 0; c < DayCount && c < 42; c++)
        for (int i = 0; i < DayEvents[c].Count(); i++)
            if (EventPanel* panel = DayEvents[c].Item(i).panel)
                panel->SetIsGroupSelected(panel->ID == id);
    SelectEventInList(id);
}

void TCalendarDay::EventPanelClick(EventPanel* panel) {
    if (!panel) return;
    imsg("EventPanelClick()");
    const EventID id = panel->ID;
    const TDateTime day = panel->Day;
    EventPanelSelect(id);
    dmsg("SamplePanelClick");
    CalendarEventEdit(id, day, false);
}

void TCalendarDay::PanelMouseDown(EventPanel* panel, TMouseButton button) {
    if (!panel) return;
    dmsg("PanelMouseDown(%d).a", panel->ID.id);
    dmsg("PanelMouseDown(%d).b", panel->ID.id);
    CalendarEvent stored;
    if (!CalendarEventFind(panel->ID, stored)) return;
    dmsg("Found it.");
    if (button != mbRight) return;
    dmsg("PanelMouseRight()");
    const TDateTime day = panel->Day;
    EventPanelSelect(stored.id);
    EventPopup(stored, day, true, false, false);
}

void TCalendarDay::EventPopup(const CalendarEvent& event, TDateTime date, bool from_panel,
                              bool several_selected, bool any_repeating) {
    imsg("EventPopup()");
    PopupEventID = event.id;
    PopupTime = date;
    PopupClear();
    imsg("EventPopup.01()");
    const AnsiString n = EventNameShort(event);
    const AnsiString d = DateToStr(date);
    const bool repeats = event.x_repeat_type > 0;
    auto add = [this](const AnsiString& caption, void (TCalendarDay::*action)(TObject*)) {
        return PopupAddOption(caption, action ? TNotifyEvent(this, action) : TNotifyEvent());
    };
    add(alang_getf("Edit event %s ...", n.c_str()), &TCalendarDay::PopupEditEvent);
    imsg("EventPopup().1");
    if (from_panel) add(alang_getf("Select event %s", n.c_str()), &TCalendarDay::PopupSelectEvent);
    imsg("EventPopup().2");
    if (from_panel && repeats) {
        imsg("EventPopup().21");
        const TDateTime midnight = std::floor(double(date));
        const int32_t last_second = DateTimeToTm(midnight + 1) - 1;
        const int32_t at = DateTimeToTm(date);
        imsg("EventPopup().22");
        imsg("date1=[%s] tm=%d", DateTimeToStr(date).c_str(), last_second);
        imsg("date2=[%s] tm=%d", DateTimeToStr(date).c_str(), at);
        const TDateTime next = CalendarEventGetNextOccurance(event, last_second, false);
        // Strictly before the date: an occurrence at its midnight is this day's own.
        const TDateTime previous = CalendarEventGetNextOccurance(event, at - 1, true);
        if (DayOf(next) > 0)
            add(alang_getf("Find next occurance (on %s)", DateToStr(next).c_str()),
                &TCalendarDay::PopupNextEvent);
        if (DayOf(previous) > 0)
            add(alang_getf("Find previous occurance (on %s)", DateToStr(previous).c_str()),
                &TCalendarDay::PopupPreviousEvent);
        add("-", nullptr);
        add(alang_getf("Adjust event time for %s only", d.c_str()),
            &TCalendarDay::PopupAdjustThisDay);
    }
    imsg("EventPopup().3");
    add("-", nullptr);
    // The delete entries of an event the user may not change are shown, disabled, with the
    // reason in the status bar while the menu is open (the model refuses such a deletion too).
    const bool may_change = CalendarMayEditOwner(event.id.user);
    std::vector<TMenuItem*> deletes;
    if (event.x_repeat_type != 0 && DayOf(date) != 0) {
        deletes.push_back(add(alang_getf("Delete event %s on this date (%s)", n.c_str(), d.c_str()),
                              &TCalendarDay::PopupDeleteEventThis));
        deletes.push_back(add(alang_getf("Delete event %s on this and all future dates", n.c_str()),
                              &TCalendarDay::PopupDeleteEventFuture));
        deletes.push_back(add(alang_getf("Delete event %s on all dates", n.c_str()),
                              &TCalendarDay::PopupDeleteEvent));
    } else {
        deletes.push_back(
            add(alang_getf("Delete event %s", n.c_str()), &TCalendarDay::PopupDeleteEvent));
    }
    for (TMenuItem* item : deletes)
        if (item) item->SetEnabled(may_change);
    imsg("EventPopup().5");
    if (several_selected) {
        imsg("EventPopup().6");
        add("-", nullptr);
        std::vector<TMenuItem*> list_items;
        if (any_repeating && DayOf(date) != 0) {
            list_items.push_back(
                add(alang_getf("Delete all selected events on this date (%s)", d.c_str()),
                    &TCalendarDay::PopupDeleteEventThis));
            list_items.push_back(
                add(alang_get("Delete all selected events on this and all future dates"),
                    &TCalendarDay::PopupDeleteEventFuture));
            list_items.push_back(add(alang_get("Delete all selected events on all dates"),
                                     &TCalendarDay::PopupDeleteEvent));
        } else {
            list_items.push_back(
                add(alang_get("Delete selected events"), &TCalendarDay::PopupDeleteEvent));
        }
        for (TMenuItem* item : list_items)
            if (item) item->Tag = 1;
        imsg("EventPopup().7");
    }
    if (!event.id.user.IsEmpty() && CalendarShowForUser("")) {
        add("-", nullptr);
        add(alang_getf("Change color of events shared by %s",
                       UserDisplayTextWithEmail(event.id.user).c_str()),
            &TCalendarDay::EditSelectedContact);
    }
    imsg("EventPopup().8");
    const AnsiString status = Status->SimpleText();
    if (!may_change)
        Status->SetSimpleText(
            alang_getf("You are not allowed to edit the calendar of %s", event.id.user.c_str()));
    imsg("Show Event Popup");
    ShowMenu();
    imsg("after Show Event Popup");
    if (!may_change) Status->SetSimpleText(status);
}

void TCalendarDay::PopupEditEvent(TObject*) {
    CalendarEventEdit(PopupEventID, PopupTime, false);
}

void TCalendarDay::PopupAdjustThisDay(TObject*) {
    CalendarEventEdit(PopupEventID, PopupTime, true);
}

void TCalendarDay::PopupSelectEvent(TObject*) {
    CalendarEvent stored;
    if (!CalendarEventFind(PopupEventID, stored)) {
        EventGone(PopupEventID);
        return;
    }
    EventPanelSelect(PopupEventID);
}

void TCalendarDay::PopupNextEvent(TObject*) {
    CalendarEvent stored;
    if (!CalendarEventFind(PopupEventID, stored)) {
        EventGone(PopupEventID);
        return;
    }
    const int32_t last_second = DateTimeToTm(std::floor(double(PopupTime)) + 1) - 1;
    const TDateTime next = CalendarEventGetNextOccurance(stored, last_second, false);
    if (DayOf(next) <= 0) return;
    MoveMouseToEventOnDay(PopupEventID, next);
}

void TCalendarDay::PopupPreviousEvent(TObject*) {
    CalendarEvent stored;
    if (!CalendarEventFind(PopupEventID, stored)) {
        EventGone(PopupEventID);
        return;
    }
    const TDateTime previous =
        CalendarEventGetNextOccurance(stored, DateTimeToTm(PopupTime) - 1, true);
    if (DayOf(previous) <= 0) return;
    MoveMouseToEventOnDay(PopupEventID, previous);
}

namespace {

// Deletes the events of the entry over the window, in the scope; the event the menu was
// opened on must still be stored (the list's selection is checked by the model, event by
// event).
void DeleteFromMenu(TCalendarDay* window, TObject* sender, int scope) {
    const AList<EventID> ids = window->GetEventIDList(sender);
    if (GetMenuTag(sender) < 1) {
        CalendarEvent stored;
        if (!CalendarEventFind(window->PopupEventID, stored)) {
            EventGone(window->PopupEventID);
            return;
        }
    }
    CalendarEventDeleteAsk(window, ids, window->PopupTime, scope);
}

} // namespace

void TCalendarDay::PopupDeleteEventThis(TObject* sender) {
    DeleteFromMenu(this, sender, 1);
}

void TCalendarDay::PopupDeleteEventFuture(TObject* sender) {
    DeleteFromMenu(this, sender, 2);
}

void TCalendarDay::PopupDeleteEvent(TObject* sender) {
    DeleteFromMenu(this, sender, 0);
}

void TCalendarDay::EditSelectedContact(TObject*) {
    CalendarEvent stored;
    if (!CalendarEventFind(PopupEventID, stored)) {
        EventGone(PopupEventID);
        return;
    }
    if (TIForm* prefs = QuillmatePreferencesForm()) OpenWindow(prefs);
    ShowAddressBookFor(stored.id.user);
}

AList<EventID> TCalendarDay::GetEventIDList(TObject* item) {
    if (GetMenuTag(item) >= 1) return ListSelectedEventIDs;
    AList<EventID> one;
    one.Add(PopupEventID);
    return one;
}

void TCalendarDay::MoveMouseToEventOnDay(const EventID& id, TDateTime date) {
    MakeDayVisible(date);
    if (Mode == kYearView) return;
    const int index = DayOf(date) - DayOf(FirstDate);
    imsg("Day index=%d id=%d", index, id.id);
    if (index < 0 || index >= DayCount || index >= 42) return;
    for (int i = 0; i < DayEvents[index].Count(); i++) {
        const DayEntry& e = DayEvents[index].Item(i);
        if (!(e.id == id) || !e.panel) continue;
        imsg("found day index");
        const TPoint origin = MainGrid->ClientToScreen(TPoint(0, 0));
        const int x = origin.x + e.panel->Left() + e.panel->Width() / 2;
        const int y = origin.y + e.panel->Top() + e.panel->Height() / 2;
        const TPoint now = MyMouseCursorPos();
        imsg("Set mouse pos to %d,%d", x, y);
        imsg("Cur=%d,%d", now.x, now.y);
        SetCursorPos(x, y);
        const TPoint after = MyMouseCursorPos();
        imsg("new Cur=%d,%d", after.x, after.y);
    }
}
