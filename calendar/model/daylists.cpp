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

// The exchanges the selection sort of CalenderOrderEvents makes on a list whose start_dates
// are `starts`, in their order: each position in turn with the first strictly earliest later
// entry. Only the dates are compared, so the exchanges are those of the events themselves.
std::vector<std::pair<int, int>> SelectionExchanges(std::vector<double> starts) {
    std::vector<std::pair<int, int>> exchanges;
    const int count = static_cast<int>(starts.size());
    for (int i = 0; i < count; ++i) {
        int earliest = i;
        for (int j = i + 1; j < count; ++j)
            if (starts[j] < starts[earliest]) earliest = j;
        if (earliest == i) continue;
        std::swap(starts[i], starts[earliest]);
        exchanges.emplace_back(i, earliest);
    }
    return exchanges;
}

} // namespace

AList<CalendarEvent> CalendarGetDayEvents(TDateTime day) {
    const bool own = CalendarShowForUser("");
    std::vector<int> positions;
    CalendarDayIndexEvents(day, positions);
    // The shown events and their starts moved onto the date, in the store's order; they are
    // put in order before they are copied, so that each is copied once, straight into its place.
    std::vector<int> shown;
    std::vector<double> starts;
    for (int i : positions) {
        const CalendarEvent& stored = *CalendarEvents.Item(i);
        if (!Shown(stored, own)) continue;
        const double start = static_cast<double>(stored.start_date);
        shown.push_back(i);
        starts.push_back(start + (std::floor(static_cast<double>(day)) - std::floor(start)));
    }
    std::vector<int> order(shown.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = static_cast<int>(k);
    for (const auto& [i, j] : SelectionExchanges(starts))
        std::swap(order[i], order[j]);
    AList<CalendarEvent> result;
    if (order.empty()) return result;
    result.SetCount(static_cast<int>(order.size()));
    for (std::size_t k = 0; k < order.size(); ++k) {
        CalendarEvent& copy = result.Item(static_cast<int>(k));
        CalendarEventStructCopy(copy, *CalendarEvents.Item(shown[order[k]]));
        copy.start_date = starts[order[k]];
    }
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
    std::vector<double> starts;
    for (int i = 0; i < events.Count(); ++i)
        starts.push_back(static_cast<double>(events.Item(i).start_date));
    for (const auto& [i, j] : SelectionExchanges(starts))
        std::swap(events.Item(i), events.Item(j));
}
