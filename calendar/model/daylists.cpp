// Day lists and event order (see daylists.h).
#include "calendar/model/daylists.h"

#include "calendar/model/dayindex.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "prefs/store/preferences.h"
#include "runtime/trace.h"

#include <cmath>
#include <unordered_map>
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

// Sorts the positions 0 .. count - 1 by their date in starts, equal dates by position (a
// merge sort, stable from the positions in order); `spare` has room for count entries.
QM_UNTRACED void SortByDate(const double* starts, int count, int* sorted, int* spare) {
    for (int i = 0; i < count; ++i)
        sorted[i] = i;
    int* from = sorted;
    int* to = spare;
    for (int width = 1; width < count; width *= 2) {
        for (int lo = 0; lo < count; lo += 2 * width) {
            const int mid = lo + width < count ? lo + width : count;
            const int hi = lo + 2 * width < count ? lo + 2 * width : count;
            int a = lo, b = mid, k = lo;
            while (a < mid && b < hi)
                to[k++] = starts[from[b]] < starts[from[a]] ? from[b++] : from[a++];
            while (a < mid)
                to[k++] = from[a++];
            while (b < hi)
                to[k++] = from[b++];
        }
        int* kept = from;
        from = to;
        to = kept;
    }
    if (from != sorted)
        for (int i = 0; i < count; ++i)
            sorted[i] = from[i];
}

// Restores the smallest-first order of the heap of `size` positions after its top changed.
QM_UNTRACED void SiftDown(int* heap, int size) {
    int at = 0;
    const int moved = heap[0];
    for (;;) {
        int child = 2 * at + 1;
        if (child >= size) break;
        if (child + 1 < size && heap[child + 1] < heap[child]) ++child;
        if (heap[child] >= moved) break;
        heap[at] = heap[child];
        at = child;
    }
    heap[at] = moved;
}

// The exchanges of the selection sort, worked out by groups of entries of one date. The sort
// fills the positions in the order of the dates; of a group of one date it takes, each time,
// the entry at the lowest position, where earlier exchanges may have moved it. An exchange at
// position i sends the entry found away to the group of the entry that stood at i, which then
// holds i as its lowest position (every entry not yet placed lies at i or beyond). So each
// group keeps the positions of its entries in a heap, smallest first: a day of thousands of
// occurrences costs n log n steps, most of them in the sort by date. `work` has room for
// 3 * count entries.
QM_UNTRACED void GroupExchanges(const double* starts, int count, int* work,
                                std::pair<int, int>* out, int* made) {
    int* heaps = work;                   // the positions of each group, group after group
    int* group_of = work + count;        // the group of the entry at each position
    int* group_start = work + 2 * count; // where each group's heap begins in heaps
    SortByDate(starts, count, heaps, group_of);
    int groups = 0;
    for (int k = 0; k < count; ++k) {
        if (k == 0 || starts[heaps[k]] != starts[heaps[k - 1]]) group_start[groups++] = k;
        group_of[heaps[k]] = groups - 1;
    }
    *made = 0;
    int i = 0;
    for (int g = 0; g < groups; ++g) {
        int* heap = heaps + group_start[g];
        int size = (g + 1 < groups ? group_start[g + 1] : count) - group_start[g];
        // Each group's heap keeps its room: the sizes of the groups not yet reached are
        // their whole ranges, and a group's size is needed only while it is placed or hit.
        while (size > 0) {
            const int found = heap[0];
            heap[0] = heap[--size];
            SiftDown(heap, size);
            if (found != i) {
                out[(*made)++] = {i, found};
                const int other = group_of[i];
                int* other_heap = heaps + group_start[other];
                const int other_size =
                    (other + 1 < groups ? group_start[other + 1] : count) - group_start[other];
                other_heap[0] = found;
                SiftDown(other_heap, other_size);
                group_of[found] = other;
            }
            ++i;
        }
    }
}

std::vector<std::pair<int, int>> SelectionExchanges(std::vector<double> starts) {
    const int count = static_cast<int>(starts.size());
    std::vector<std::pair<int, int>> exchanges(starts.size());
    int made = 0;
    // The groups are ordered by date, which is the scan's choice only when every date
    // compares (a date that is not a number would stop the scan's replacements).
    bool numbers = true;
    for (double start : starts)
        numbers = numbers && !std::isnan(start);
    if (count < 16 || !numbers) {
        ScanExchanges(starts.data(), count, exchanges.data(), &made);
    } else {
        std::vector<int> work(3 * static_cast<size_t>(count));
        GroupExchanges(starts.data(), count, work.data(), exchanges.data(), &made);
    }
    exchanges.resize(static_cast<size_t>(made));
    return exchanges;
}

} // namespace

namespace {

// The order of the shown occurrences of the dates asked: a month view asks its dates again
// at every refresh and after every change of the store, and a busy date's order is most of
// its cost. The order is that of the selection sort over the starts alone, so it is taken
// again only when the date's starts are not the same as when it was last worked out (a
// start that is not a number never compares equal), and a change of the store leaves the
// orders of the dates it did not touch as they were.
struct DayOrder {
    std::vector<double> starts;
    std::vector<int> order;
};
std::unordered_map<int, DayOrder> day_orders;
// More dates than this are dropped together (a scroll through the years).
constexpr std::size_t kMaxDayOrders = 1024;

std::vector<int> SelectionOrder(const std::vector<double>& starts) {
    std::vector<int> order(starts.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = static_cast<int>(k);
    for (const auto& [i, j] : SelectionExchanges(starts))
        std::swap(order[i], order[j]);
    return order;
}

// The selection sort's order of the shown occurrences of the date whose starts are given.
std::vector<int> DayOrderOf(TDateTime day, const std::vector<double>& starts) {
    if (day_orders.size() >= kMaxDayOrders) day_orders.clear();
    DayOrder& known = day_orders[static_cast<int>(std::floor(static_cast<double>(day)))];
    if (known.starts != starts || known.order.size() != starts.size()) {
        known.starts = starts;
        known.order = SelectionOrder(starts);
    }
    return known.order;
}

} // namespace

std::vector<CalendarDayOccurrence> CalendarGetDayOccurrences(TDateTime day) {
    const bool own = CalendarShowForUser("");
    std::vector<CalendarDayIndexEntry> entries;
    const bool indexed = CalendarDayIndexEntries(day, entries);
    // The shown events and their starts moved onto the date, in the store's order, then put
    // in the order of the selection sort of CalenderOrderEvents. The user's own events are
    // shown with the own calendar without reading them.
    std::vector<int> shown;
    std::vector<double> starts;
    shown.reserve(entries.size());
    starts.reserve(entries.size());
    const double date = std::floor(static_cast<double>(day));
    for (const CalendarDayIndexEntry& entry : entries) {
        if (!(entry.own && own) && !Shown(*CalendarEvents.Item(entry.position), own)) continue;
        shown.push_back(entry.position);
        starts.push_back(entry.start_date + (date - std::floor(entry.start_date)));
    }
    const std::vector<int> order = indexed ? DayOrderOf(day, starts) : SelectionOrder(starts);
    std::vector<CalendarDayOccurrence> result(order.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        result[k] = {CalendarEvents.Item(shown[order[k]]), starts[order[k]]};
    return result;
}

namespace {

// How many occurrences ahead of the one worked out the records are fetched: far enough that
// a record asked for from memory has come by the time it is read.
constexpr std::size_t kFetchAhead = 16;

// Asks the processor to bring the stored event's record (the times read fields in all of it)
// into the cache.
QM_UNTRACED void FetchRecord(const CalendarEvent* event) {
    const char* bytes = reinterpret_cast<const char*>(event);
    for (std::size_t at = 0; at < sizeof(CalendarEvent); at += 64)
        __builtin_prefetch(bytes + at);
    __builtin_prefetch(bytes + sizeof(CalendarEvent) - 1);
}

// Asks the processor to bring the entries of the stored event's exception lists into the
// cache, once its record has come: a copy copies them from storage of their own, apart from
// the record.
QM_UNTRACED void FetchLists(const CalendarEvent& event) {
    if (event.x_repeat_exceptions.Count()) __builtin_prefetch(&event.x_repeat_exceptions.Item(0));
    if (event.x_repeat_exceptions_time.Count())
        __builtin_prefetch(&event.x_repeat_exceptions_time.Item(0));
    if (event.x_repeat_exceptions_duration.Count())
        __builtin_prefetch(&event.x_repeat_exceptions_duration.Item(0));
    if (event.exception_dates.Count()) __builtin_prefetch(&event.exception_dates.Item(0));
    if (event.exception_tms.Count()) __builtin_prefetch(&event.exception_tms.Item(0));
}

// The times of the occurrences, one stored event after the other.
std::vector<CalendarOccurrenceTimes> WorkOutTimes(const std::vector<CalendarDayOccurrence>& found,
                                                  const CalendarOccurrenceDate& on) {
    // The events of a busy date lie all over the store's memory, so each one read waits for
    // its record: the records of the occurrences further on (which hold their time texts) are
    // asked for while one is worked out, so that the waits overlap.
    std::vector<CalendarOccurrenceTimes> times;
    times.reserve(found.size());
    for (std::size_t k = 0; k < found.size() && k < kFetchAhead; ++k)
        FetchRecord(found[k].event);
    for (std::size_t k = 0; k < found.size(); ++k) {
        if (k + kFetchAhead < found.size()) FetchRecord(found[k + kFetchAhead].event);
        times.push_back(CalendarEventOccurrenceTimes(*found[k].event, on, found[k].start_date));
    }
    return times;
}

// The times of the dates asked: a view asks its dates again at every refresh, and the times
// of a busy date's occurrences are most of what its questions cost. Kept by date with what
// they were worked out from, and worked out again when any of it differs: the date itself,
// the zone of its conversions, the day index's generation (which changes with every change
// of the store, CalendarDayIndexGeneration) and the date's occurrences (the stored events and
// their moved starts). A date's times are kept from its second question in a generation on,
// so that the questions of a view after every change of the store pay nothing for them.
struct DayTimes {
    double date = 0;
    bool held = false; // the times and the occurrences they were worked out from are kept
    std::vector<const CalendarEvent*> events;
    std::vector<double> starts;
    std::vector<CalendarOccurrenceTimes> times;
};
// The dates of one generation and zone: the others are dropped at the first question after
// a change of either.
std::unordered_map<int, DayTimes> day_times;
unsigned day_times_generation = 0;
unsigned day_times_zone = 0;
std::size_t day_times_held = 0; // the occurrences of all of them
// More dates or occurrences than these are dropped together (a scroll through the years, a
// store of very many events).
constexpr std::size_t kMaxDayTimes = 128;
constexpr std::size_t kMaxDayTimesHeld = std::size_t{1} << 18;

// Whether the kept times were worked out from the occurrences of this question.
bool SameOccurrences(const DayTimes& kept, const std::vector<CalendarDayOccurrence>& found) {
    if (!kept.held || kept.events.size() != found.size()) return false;
    for (std::size_t k = 0; k < found.size(); ++k)
        if (kept.events[k] != found[k].event || !(kept.starts[k] == double(found[k].start_date)))
            return false;
    return true;
}

} // namespace

std::vector<CalendarOccurrenceTimes>
CalendarDayOccurrenceTimes(const std::vector<CalendarDayOccurrence>& found,
                           const CalendarOccurrenceDate& on) {
    const double date = std::floor(static_cast<double>(on.date));
    if (!(std::fabs(date) < 1e9) || on.zone == 0) return WorkOutTimes(found, on);
    const unsigned generation = CalendarDayIndexGeneration();
    if (day_times_generation != generation || day_times_zone != on.zone) {
        day_times.clear();
        day_times_held = 0;
        day_times_generation = generation;
        day_times_zone = on.zone;
    }
    auto known = day_times.find(static_cast<int>(date));
    const bool asked = known != day_times.end() && known->second.date == double(on.date);
    if (asked && SameOccurrences(known->second, found)) return known->second.times;
    std::vector<CalendarOccurrenceTimes> times = WorkOutTimes(found, on);
    if (known != day_times.end()) {
        day_times_held -= known->second.times.size();
        day_times.erase(known);
    }
    const std::size_t held = asked ? times.size() : 0;
    if (day_times.size() >= kMaxDayTimes || day_times_held + held > kMaxDayTimesHeld) {
        day_times.clear();
        day_times_held = 0;
    }
    if (held > kMaxDayTimesHeld) return times;
    DayTimes& kept = day_times[static_cast<int>(date)];
    kept.date = double(on.date);
    kept.held = asked;
    if (!asked) return times;
    kept.events.resize(found.size());
    kept.starts.resize(found.size());
    for (std::size_t k = 0; k < found.size(); ++k) {
        kept.events[k] = found[k].event;
        kept.starts[k] = double(found[k].start_date);
    }
    kept.times = times;
    day_times_held += held;
    return times;
}

AList<CalendarEvent> CalendarGetDayEvents(TDateTime day) {
    const std::vector<CalendarDayOccurrence> occurrences = CalendarGetDayOccurrences(day);
    AList<CalendarEvent> result;
    if (occurrences.empty()) return result;
    // Each copy is made once in its slot, in room for the copies alone: a list grown to the
    // count would take twice the room, which the allocator clears, and make every record
    // empty before it is assigned. The records are read far apart in the store's memory, so
    // those further on (and the exception lists of the next ones, whose records have come by
    // then) are asked for while one is copied, as WorkOutTimes does.
    result.Reserve(static_cast<int>(occurrences.size()));
    for (std::size_t k = 0; k < occurrences.size() && k < kFetchAhead; ++k)
        FetchRecord(occurrences[k].event);
    for (std::size_t k = 0; k < occurrences.size(); ++k) {
        if (k + kFetchAhead < occurrences.size()) FetchRecord(occurrences[k + kFetchAhead].event);
        if (k + kFetchAhead / 2 < occurrences.size())
            FetchLists(*occurrences[k + kFetchAhead / 2].event);
        CalendarEvent& copy = result.AddCopy(*occurrences[k].event);
        copy.start_date = occurrences[k].start_date;
    }
    return result;
}

AnsiString CalendarGetDayList(TDateTime day) {
    AnsiString text;
    bool first = true;
    for (const CalendarDayOccurrence& occurrence : CalendarGetDayOccurrences(day)) {
        const CalendarEvent& event = *occurrence.event;
        if (!first) text += "\n";
        first = false;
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
