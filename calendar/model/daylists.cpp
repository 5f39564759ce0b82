// Day lists and event order (see daylists.h).
#include "calendar/model/daylists.h"

#include "calendar/model/dayindex.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "prefs/store/preferences.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

bool Shown(const CalendarEvent& event, bool own) {
    const AnsiString& owner = event.id.user;
    if (owner.IsEmpty() && own) return true;
    if (CalendarShowForUser(owner)) return true;
    if (!own || !Preferences || !Preferences->calendar_show_shared_events) return false;
    if (!CalendarModelCalls.contact_show_their_calendar ||
        !CalendarModelCalls.contact_show_their_calendar(owner))
        return false;
    const AnsiString me = Preferences->GetUserDom();
    return ShareListContains(event.pairs.Get("p_share_with"), me) ||
           ShareListContains(event.pairs.Get("p_share_write_with"), me);
}

} // namespace

AList<CalendarEvent> CalendarGetDayEvents(TDateTime day) {
    const bool own = CalendarShowForUser("");
    AList<CalendarEvent> result;
    std::vector<int> positions;
    CalendarDayIndexEvents(day, positions);
    for (int i : positions) {
        const CalendarEvent& stored = *CalendarEvents.Item(i);
        if (!Shown(stored, own)) continue;
        result.Add(CalendarEventCopy(stored));
        CalendarEvent& copy = result.Item(result.Count() - 1);
        copy.start_date +=
            std::floor(static_cast<double>(day)) - std::floor(static_cast<double>(copy.start_date));
    }
    CalenderOrderEvents(result);
    return result;
}

AnsiString CalendarGetDayList(TDateTime day) {
    const AList<CalendarEvent> events = CalendarGetDayEvents(day);
    AnsiString text;
    for (int i = 0; i < events.Count(); ++i) {
        const CalendarEvent& event = events.Item(i);
        if (i > 0) text += "\n";
        if (!event.time_text.IsEmpty()) text += event.time_text + ": ";
        text += event.x_name;
    }
    return text;
}

bool CalendarDayHasEvents(TDateTime day) {
    std::vector<int> positions;
    CalendarDayIndexEvents(day, positions);
    return !positions.empty();
}

void CalenderOrderEvents(AList<CalendarEvent>& events) {
    for (int i = 0; i < events.Count(); ++i) {
        int earliest = i;
        for (int j = i + 1; j < events.Count(); ++j)
            if (events.Item(j).start_date < events.Item(earliest).start_date) earliest = j;
        if (earliest != i) std::swap(events.Item(i), events.Item(earliest));
    }
}
