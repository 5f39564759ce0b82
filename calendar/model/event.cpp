// The calendar's records and the two process-wide lists (see event.h).
#include "calendar/model/event.h"

#include "calendar/model/dayindex.h"
#include "calendar/model/reminderkeep.h"
#include "calendar/model/storefile.h"

AList<CalendarEvent*> CalendarEvents;
AList<ChangeValue> CalendarChangeValues;
CalendarWindowHooks CalendarWindowCalls;

void CalendarEventStructClear(CalendarEvent& event) {
    // Assigning a fresh record releases every list's storage (count and capacity 0) and
    // starts an empty pair table, as a reset must.
    event = CalendarEvent();
}

void CalendarEventStructCopy(CalendarEvent& to, const CalendarEvent& from) {
    if (&to == &from) return;
    to = from;
}

CalendarEvent CalendarEventCopy(const CalendarEvent& event) {
    // AList and APairs copies own their storage, so a member-wise copy is independent.
    CalendarEvent copy;
    CalendarEventStructCopy(copy, event);
    return copy;
}

void CalendarEventsFreeAll() {
    // The last save reaches the disk before the program ends.
    CalendarFileWritesFinish();
    for (int i = 0; i < CalendarEvents.Count(); ++i) {
        CalendarEvent* event = CalendarEvents.Item(i);
        CalendarEventStructClear(*event);
        delete event;
    }
    CalendarEvents.SetCount(0);
    CalendarDayIndexForget();
    CalendarFileLinesClear();
    CalendarRemindersForget();
    CalendarChangeValues.SetCount(0);
    if (CalendarWindowCalls.day_free_all) CalendarWindowCalls.day_free_all();
}
