// Day lists and event order (see daylists.h).
#include "calendar/model/daylists.h"

#include "calendar/model/dayindex.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "prefs/store/preferences.h"
#include "runtime/trace.h"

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
QM_UNTRACED void ScanExchanges(double* starts, int count, std::pair<int, int>* out, int* made) {
    *made = 0;
    for (int i = 0; i < count; ++i) {
        int earliest = i;
        for (int j = i + 1; j < count; ++j)
            if (starts[j] < starts[earliest]) earliest = j;
        if (earliest == i) continue;
        const double kept = starts[i];
        starts[i] = starts[earliest];
        starts[earliest] = kept;
        out[(*made)++] = {i, earliest};
    }
}

// The earlier of two entries of starts: the one with the earlier date, on a tie the one at the
// lower position (as the selection sort's scan keeps the first earliest it meets).
QM_UNTRACED inline int Earlier(const double* starts, int a, int b) {
    if (a < 0) return b;
    if (b < 0) return a;
    if (starts[b] < starts[a]) return b;
    if (starts[a] < starts[b]) return a;
    return a < b ? a : b;
}

// The exchanges of the selection sort, found with a tree over the positions whose every node
// holds the earliest entry of its range: each step asks the tree for the earliest entry from
// its position on, so a day of thousands of occurrences costs n log n comparisons, not n².
QM_UNTRACED void TreeExchanges(double* starts, int count, int* tree, int size,
                               std::pair<int, int>* out, int* made) {
    for (int i = 0; i < size; ++i)
        tree[size + i] = i < count ? i : -1;
    for (int node = size - 1; node >= 1; --node)
        tree[node] = Earlier(starts, tree[2 * node], tree[2 * node + 1]);
    *made = 0;
    for (int i = 0; i < count; ++i) {
        // The earliest entry of positions i .. count - 1.
        int found = -1;
        for (int lo = i + size, hi = count - 1 + size + 1; lo < hi; lo /= 2, hi /= 2) {
            if (lo & 1) found = Earlier(starts, found, tree[lo++]);
            if (hi & 1) found = Earlier(starts, found, tree[--hi]);
        }
        if (found == i) continue;
        const double kept = starts[i];
        starts[i] = starts[found];
        starts[found] = kept;
        out[(*made)++] = {i, found};
        for (int leaf : {i, found})
            for (int node = (leaf + size) / 2; node >= 1; node /= 2)
                tree[node] = Earlier(starts, tree[2 * node], tree[2 * node + 1]);
    }
}

std::vector<std::pair<int, int>> SelectionExchanges(std::vector<double> starts) {
    const int count = static_cast<int>(starts.size());
    std::vector<std::pair<int, int>> exchanges(starts.size());
    int made = 0;
    // The tree orders by date and then position, which is the scan's choice only when every
    // date compares (a date that is not a number would stop the scan's replacements).
    bool numbers = true;
    for (double start : starts)
        numbers = numbers && !std::isnan(start);
    if (count < 16 || !numbers) {
        ScanExchanges(starts.data(), count, exchanges.data(), &made);
    } else {
        int size = 1;
        while (size < count)
            size *= 2;
        std::vector<int> tree(2 * static_cast<size_t>(size));
        TreeExchanges(starts.data(), count, tree.data(), size, exchanges.data(), &made);
    }
    exchanges.resize(static_cast<size_t>(made));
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
