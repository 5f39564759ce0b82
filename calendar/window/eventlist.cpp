// The calendar window's event list and find (see calendarday.h): the rows of every stored
// event, their order, choosing, deleting and opening them, and the find box's steps through
// the matching events.
#include "calendar/window/calendarday.h"

#include "appearance/popupmenu.h"
#include "calendar/model/delete.h"
#include "calendar/model/repeats.h"
#include "calendar/model/search.h"
#include "calendar/model/store.h"
#include "calendar/window/eventidlist.h"
#include "calendar/window/eventlist.h"
#include "foundation/format.h"
#include "foundation/timebind.h"
#include "platform/win/input.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "runtime/translate.h"

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace {

int DataNumber(const TListItem* item) {
    return item ? static_cast<int>(reinterpret_cast<intptr_t>(item->Data())) : -1;
}

int32_t NowSeconds() {
    return static_cast<int32_t>(timelib_time(nullptr));
}

// The moment to bring into view for an event: its next occurrence from now, else its last one.
TDateTime OccurrenceToShow(const CalendarEvent& event) {
    const int32_t now = NowSeconds();
    TDateTime when = CalendarEventGetNextOccurance(event, now, false);
    if (std::trunc(double(when)) == 0) when = CalendarEventGetNextOccurance(event, now, true);
    return when;
}

} // namespace

void TCalendarDay::WireEventList() {
    EventList->OnClick = TNotifyEvent(this, &TCalendarDay::EventListClick);
    EventList->OnKeyUp = TKeyEvent(this, &TCalendarDay::EventListKeyUp);
    EventList->OnKeyDown = TKeyEvent(this, &TCalendarDay::EventListKeyDown);
    EventList->OnMouseDown = TMouseEvent(this, &TCalendarDay::EventListMouseDown);
    EventList->OnDblClick = TNotifyEvent(this, &TCalendarDay::EventListDblClick);
    EventList->OnCompare = TLVCompareEvent(this, &TCalendarDay::EventListCompare);
    EventList->OnColumnRightClick =
        TLVColumnRClickEvent(this, &TCalendarDay::EventListColumnRightClick);
    ListButton->OnClick = TNotifyEvent(this, &TCalendarDay::ListButtonClick);
    FindButton->OnClick = TNotifyEvent(this, &TCalendarDay::FindButtonClick);
    FindText2->OnKeyPress = TKeyPressEvent(this, &TCalendarDay::FindText2KeyPress);
}

void TCalendarDay::FillEvents() {
    EventID none;
    none.id = -1;
    FillEvents(none);
}

void TCalendarDay::FillEvents(const EventID& select) {
    QM_TRACE();
    if (!ListOn) {
        // Filled when the list is shown: a hidden list costs a change of the store nothing.
        list_stale_ = true;
    } else {
        list_stale_ = false;
        ListFillCount++;
        const int32_t now = NowSeconds();
        TListItems* rows = EventList->Items();
        rows->BeginUpdate();
        rows->Clear();
        list_keys_.clear();
        for (int i = 0; i < CalendarEvents.Count(); i++) {
            CalendarEvent& event = *CalendarEvents.Item(i);
            const int number = EventIDToInt(event.id);
            event.next_occurrence = CalendarEventGetNextOccurance(event, now, false);
            event.previous_occurrence = CalendarEventGetNextOccurance(event, now, true);
            TListItem* row = rows->Add();
            row->SetCaption(EventNameShort(event));
            row->SubItems()->Add(EventListNextText(event.next_occurrence, event.previous_occurrence,
                                                   event.x_duration >= 0));
            row->SubItems()->Add(EventListModifiedText(event.pairs.GetInt("x_last_modified")));
            EventListKey& key = list_keys_[number];
            key.description = event.x_name;
            key.next_occurrence = event.next_occurrence;
            key.previous_occurrence = event.previous_occurrence;
            key.last_modified = event.pairs.GetInt("x_last_modified");
            row->SetData(reinterpret_cast<void*>(static_cast<intptr_t>(number)));
            if (event.id == select) row->SetSelected(true);
        }
        // The rows are sorted by the list's column and direction as the update ends.
        rows->EndUpdate();
    }
    if (select.id >= 0) SelectedEventID = select;
    CalendarEventPanelsSetBlue(select, true);
}

void TCalendarDay::EventListCompare(TObject*, TListItem* a, TListItem* b, int, int& compare) {
    compare = 0;
    const auto first = list_keys_.find(DataNumber(a));
    const auto second = list_keys_.find(DataNumber(b));
    if (first == list_keys_.end() || second == list_keys_.end()) return;
    compare = EventListCompareKeys(first->second, second->second, EventList->sort_column,
                                   EventList->sort_up);
}

void TCalendarDay::EventListChanged(bool show) {
    const EventID id = IntToEventID(DataNumber(EventList->Selected()));
    if (id.id >= 0) SelectedEventID = id;
    CalendarEventPanelsSetBlue(id, true);
    CalendarEvent event;
    if (show && id.id >= 0 && CalendarEventFind(id, event)) MakeDayVisible(OccurrenceToShow(event));
}

void TCalendarDay::SelectEventInList(const EventID& id) {
    TListItems* rows = EventList->Items();
    bool found = false;
    for (int i = 0; i < rows->Count(); i++) {
        TListItem* row = rows->Item(i);
        if (IntToEventID(DataNumber(row)) != id) continue;
        row->SetSelected(true);
        row->MakeVisible(false);
        found = true;
    }
    // A hidden list waiting for its fill has no row of the event: the selection the caller
    // made in the grid stays as it is.
    if (found) EventListChanged(false);
}

void TCalendarDay::CalendarEventPanelsSetBlue(const EventID& id, bool on) {
    for (int c = 0; c < DayCount && c < 42; c++)
        for (int i = 0; i < DayEvents[c].Count(); i++) {
            DayEntry& entry = DayEvents[c].Item(i);
            if (entry.panel) entry.panel->SetIsGroupSelected(on && entry.id == id);
        }
}

void TCalendarDay::FetchSelectedEventList() {
    ListSelectedEventIDs.Clear();
    TListItems* rows = EventList->Items();
    for (int i = 0; i < rows->Count(); i++) {
        TListItem* row = rows->Item(i);
        if (!row->Selected()) continue;
        const EventID id = IntToEventID(DataNumber(row));
        if (CalendarEventFindIndex(id) >= 0) ListSelectedEventIDs.Add(id);
    }
}

void TCalendarDay::EventListClick(TObject*) {
    EventListChanged(true);
}

void TCalendarDay::EventListKeyUp(TObject*, WORD&, TShiftState) {
    EventListChanged(true);
}

void TCalendarDay::EventListKeyDown(TObject*, WORD& key, TShiftState) {
    if (key != VK_DELETE) return;
    key = 0;
    FetchSelectedEventList();
    // Only events the user may change go to the question; the others are named and left
    // alone, so that one refused row never stops the rest nor is asked about.
    AList<EventID> allowed;
    std::map<std::string, AnsiString> refused; // by owner: the names, one a line
    for (int i = 0; i < ListSelectedEventIDs.Count(); i++) {
        const EventID id = ListSelectedEventIDs.Item(i);
        if (CalendarMayEditOwner(id.user)) {
            allowed.Add(id);
            continue;
        }
        CalendarEvent event;
        if (!CalendarEventFind(id, event)) continue;
        AnsiString& names = refused[id.user.str()];
        names = names + "\n" + EventNameShort(event);
    }
    for (const auto& [owner, names] : refused) {
        imsg("Not deleting events of %s: no right to change that calendar", owner.c_str());
        CalendarGiveUserMessage(
            alang_getf("You are not allowed to edit the calendar of %s", owner.c_str()) + ":\n" +
            names);
    }
    if (allowed.Count() > 0) CalendarEventDeleteAsk(this, allowed, 0, 0);
}

void TCalendarDay::EventListMouseDown(TObject*, TMouseButton button, TShiftState, int, int) {
    if (button != mbRight) return;
    FetchSelectedEventList();
    bool repeating = false;
    for (int i = 0; i < ListSelectedEventIDs.Count(); i++) {
        CalendarEvent event;
        if (CalendarEventFind(ListSelectedEventIDs.Item(i), event) && event.x_repeat_type != 0)
            repeating = true;
    }
    // The menu is for the selected row that has the focus; none without one.
    TListItem* focused = EventList->ItemFocused();
    if (!focused || !focused->Selected()) return;
    CalendarEvent event;
    if (!CalendarEventFind(IntToEventID(DataNumber(focused)), event)) return;
    const TDateTime date =
        std::trunc(double(event.next_occurrence)) != 0 ? event.next_occurrence : Date();
    EventPopup(event, date, false, ListSelectedEventIDs.Count() > 1, repeating);
}

void TCalendarDay::EventListDblClick(TObject*) {
    const EventID id = IntToEventID(DataNumber(EventList->Selected()));
    CalendarEvent event;
    if (id.id < 0 || !CalendarEventFind(id, event)) return;
    CalendarEventEdit(id, event.start_date, false);
}

void TCalendarDay::EventListColumnRightClick(TObject*, TListColumn*, TPoint) {
    PopupListView(EventList);
}

void TCalendarDay::ListButtonClick(TObject*) {
    SetListOn(!ListOn);
}

void TCalendarDay::FindButtonClick(TObject*) {
    DoFind();
}

void TCalendarDay::FindText2KeyPress(TObject*, char& key) {
    if (key == VK_RETURN) {
        key = 0;
        DoFind();
        return;
    }
    // Any other key starts the search again at its first match.
    FindLabel->SetCaption("");
    FindIndex = -1;
}

void TCalendarDay::DoFind() {
    const AnsiString text = FindText2->Text();
    if (text.IsEmpty()) {
        FindLabel->SetCaption(alang_get("Type some text to find in the text box"));
        return;
    }
    std::unique_ptr<AList<EventID>> matches(CalendarEventSearch(text));
    const int count = matches ? matches->Count() : 0;
    FindIndex = FindIndex < 0 ? 0 : FindIndex + 1;
    if (FindIndex >= count) FindIndex = 0;
    if (count == 0) {
        FindIndex = -1;
        FindLabel->SetCaption(alang_get("No matching results"));
        return;
    }
    const EventID found = matches->Item(FindIndex);
    FindLabel->SetCaption(alang_getf("Match %d of %d", FindIndex + 1, count));
    SelectedEventID = found;
    if (EventListPanel->Visible()) {
        CalendarEventPanelsSetBlue(found, true);
        // The rows of earlier matches are let go: the first selected row is what the window
        // takes as its selected event, and Delete and the pop-up menu act on the selection.
        EventList->ClearSelection();
        SelectEventInList(found);
    }
    CalendarEvent event;
    if (CalendarEventFind(found, event)) MakeDayVisible(OccurrenceToShow(event));
    CalendarEventPanelsSetBlue(found, true);
}
