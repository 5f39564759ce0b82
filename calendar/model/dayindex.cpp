// The index of occurrences by date (see dayindex.h).
#include "calendar/model/dayindex.h"

#include "calendar/model/event.h"
#include "calendar/model/repeats.h"
#include "runtime/trace.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace {

// Dates are whole day numbers as TDateTime counts them (day 1 is 31 December 1899). Only
// the dates from then to the end of year 9999 are indexed; a question about another date,
// or one whose month and day the date functions place on another day than its number (a
// time a fraction of a millisecond before midnight rounds up), is answered by the walk.
constexpr int kFirstIndexedDay = 1;
constexpr int kLastIndexedDay = 2958465;
constexpr int kBlockDays = 64;
// More blocks than this are dropped together: a long scroll through the years costs no more
// memory than this many.
constexpr std::size_t kMaxBlocks = 512;

int FloorDiv(int a, int b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The day number of a stored date, false when it is no number the index can hold (the
// event is then tried at every question).
bool DayNumber(double value, int& day) {
    if (!(std::fabs(value) < 1e9)) return false;
    day = static_cast<int>(std::floor(value));
    return true;
}

// What a repeating event's rule needs for finding its candidate dates, copied out of the
// event so that a block is worked out without reading the events themselves.
struct Rule {
    int position;
    int first;     // the date of its start
    int last;      // the last date a repeat may fall on (INT_MAX: no end)
    int type;      // 1 every `every_days` days, 2 the month rule
    int every_days;
    int start_year, start_month;
    int every_month, on_month;
    int day_rule; // index into day_rules
    // What can still refuse a candidate date of the rule in CalendarEventOccursOn: the
    // weekdays without occurrences (a bit per weekday, 0 Sunday) and the dates its exception
    // dates cancel (cancelled_count day numbers from cancelled_from in Index::cancelled,
    // ascending). Every other candidate is an occurrence by construction.
    unsigned dropped_weekdays;
    int cancelled_from, cancelled_count;
};

// The candidate positions of each date of one block of kBlockDays dates.
using Block = std::vector<std::vector<int>>;

struct Index {
    bool valid = false;
    std::vector<const CalendarEvent*> indexed; // CalendarEvents when it was built
    std::unordered_map<int, std::vector<int>> singles; // by the date of the start
    std::vector<int> always;                           // tried at every question
    std::vector<Rule> rules;                           // ascending by position
    std::vector<std::pair<int, int>> day_rules;        // distinct (x_repeat_day_num, _type)
    std::vector<int> cancelled;                        // the rules' cancelled dates
    std::unordered_map<int, Block> blocks;
    // By position: the start_date and whether the event is the user's own.
    std::vector<double> starts;
    std::vector<unsigned char> own;
};

Index store_index;
unsigned generation = 1;

void NextGeneration() {
    if (++generation == 0) ++generation;
}

bool StillIndexed() {
    if (!store_index.valid || static_cast<int>(store_index.indexed.size()) != CalendarEvents.Count())
        return false;
    if (store_index.indexed.empty()) return true;
    // One comparison of the two arrays of pointers: this runs at every question.
    return std::memcmp(store_index.indexed.data(), &CalendarEvents.Item(0),
                       store_index.indexed.size() * sizeof(CalendarEvent*)) == 0;
}

// Empties the index for a build of `count` events, keeping the room of its arrays when it is
// not far more than the store needs: a build follows every change of the store, and giving
// back and taking again the arrays of 100,000 events (which the allocator clears, and whose
// largest frees make it sort its small free blocks) cost as much as reading the events.
void Empty(Index& index, std::size_t count) {
    if (index.indexed.capacity() > 2 * count + 1024) {
        index = Index();
        return;
    }
    index.valid = false;
    index.indexed.clear();
    index.singles.clear();
    index.always.clear();
    index.rules.clear();
    index.day_rules.clear();
    index.cancelled.clear();
    index.blocks.clear();
    index.starts.clear();
    index.own.clear();
}

// How many events ahead of the one filed the build asks for the fields it reads.
constexpr int kFetchAhead = 8;

// Asks the processor to bring the fields the build reads of the event into the cache: a
// build follows every change of the store and reads every event, whose records lie far
// apart in memory, so the waits for those further on overlap with the filing of this one.
QM_UNTRACED void FetchFiled(const CalendarEvent& ev) {
    __builtin_prefetch(&ev.x_repeat_type);
    __builtin_prefetch(&ev.x_repeat_every_month);
    __builtin_prefetch(&ev.id.user);
    __builtin_prefetch(&ev.x_repeat_exceptions_time);
    __builtin_prefetch(&ev.exception_dates);
    __builtin_prefetch(&ev.start_date);
    __builtin_prefetch(&ev.last_repeat_date);
}

void Build() {
    NextGeneration();
    Empty(store_index, static_cast<std::size_t>(CalendarEvents.Count()));
    store_index.valid = true;
    std::unordered_map<int64_t, int> day_rule_ids;
    store_index.indexed.reserve(CalendarEvents.Count());
    store_index.starts.reserve(CalendarEvents.Count());
    store_index.own.reserve(CalendarEvents.Count());
    for (int i = 0; i < CalendarEvents.Count() && i < kFetchAhead; ++i)
        FetchFiled(*CalendarEvents.Item(i));
    for (int i = 0; i < CalendarEvents.Count(); ++i) {
        if (i + kFetchAhead < CalendarEvents.Count())
            FetchFiled(*CalendarEvents.Item(i + kFetchAhead));
        const CalendarEvent& ev = *CalendarEvents.Item(i);
        store_index.indexed.push_back(&ev);
        store_index.starts.push_back(double(ev.start_date));
        store_index.own.push_back(ev.id.user.IsEmpty());
        int first = 0;
        if (!DayNumber(ev.start_date, first)) {
            store_index.always.push_back(i);
            continue;
        }
        const int every_days = ev.x_repeat_interval / 86400;
        // Without a rule (a type of 0 or below, or days that never step) only the start's
        // date can hold an occurrence; types above 2 have none at all.
        if (ev.x_repeat_type <= 0 || (ev.x_repeat_type == 1 && every_days <= 0)) {
            if (CalendarEventOccursOn(ev, TDateTime(double(first))))
                store_index.singles[first].push_back(i);
            continue;
        }
        if (ev.x_repeat_type > 2) continue;
        Rule rule{};
        rule.position = i;
        rule.first = first;
        rule.last = INT_MAX;
        if (ev.x_event_last_repeat_at > 0) {
            const double last = std::floor(double(ev.last_repeat_date));
            if (std::isnan(last)) {
                store_index.always.push_back(i);
                continue;
            }
            rule.last = last >= INT_MAX ? INT_MAX : last <= INT_MIN ? INT_MIN : int(last);
        }
        rule.type = ev.x_repeat_type;
        rule.every_days = every_days;
        // As CalendarEventOccursOn reads them: an exception date cancels the date it falls on
        // when its time is 0 or below (a missing time reads as 0).
        rule.dropped_weekdays = 0;
        for (int weekday = 0; weekday < 7; ++weekday)
            if (ev.x_alternative_day_mask[weekday] == 1) rule.dropped_weekdays |= 1u << weekday;
        rule.cancelled_from = static_cast<int>(store_index.cancelled.size());
        for (int k = 0; k < ev.exception_dates.Count(); ++k) {
            const int time =
                k < ev.x_repeat_exceptions_time.Count() ? ev.x_repeat_exceptions_time.Item(k) : 0;
            if (time <= 0)
                store_index.cancelled.push_back(
                    static_cast<int>(std::floor(double(ev.exception_dates.Item(k)))));
        }
        const auto cancelled = store_index.cancelled.begin() + rule.cancelled_from;
        std::sort(cancelled, store_index.cancelled.end());
        store_index.cancelled.erase(std::unique(cancelled, store_index.cancelled.end()),
                                    store_index.cancelled.end());
        rule.cancelled_count = static_cast<int>(store_index.cancelled.size()) - rule.cancelled_from;
        if (rule.type == 2) {
            int day = 0;
            DecodeDate(ev.start_date, rule.start_year, rule.start_month, day);
            rule.every_month = ev.x_repeat_every_month;
            rule.on_month = ev.x_repeat_on_month;
            const int64_t key = (int64_t(ev.x_repeat_day_num) << 32) |
                                uint32_t(ev.x_repeat_day_type);
            const auto found = day_rule_ids.find(key);
            if (found != day_rule_ids.end()) {
                rule.day_rule = found->second;
            } else {
                rule.day_rule = static_cast<int>(store_index.day_rules.size());
                day_rule_ids.emplace(key, rule.day_rule);
                store_index.day_rules.push_back({ev.x_repeat_day_num, ev.x_repeat_day_type});
            }
        }
        store_index.rules.push_back(rule);
    }
}

// Whether CalendarEventOccursOn takes a date the rule gives (the start's own date of a day
// rule, or a date of the rule from its start on up to its end): unless the weekday has no
// occurrences or an exception date cancels it.
QM_UNTRACED bool Kept(const Rule& rule, const int* cancelled, int day) {
    const int weekday = (day % 7 + 7 + 6) % 7; // day 0 was a Saturday
    if (rule.dropped_weekdays & (1u << weekday)) return false;
    const int* from = cancelled + rule.cancelled_from;
    return !std::binary_search(from, from + rule.cancelled_count, day);
}

// Files the rule's candidate date in the block: with `ask` when CalendarEventOccursOn takes
// it, else when Kept does.
void Add(Block& block, int first_day, int day, const Rule& rule, bool ask) {
    std::vector<int>& list = block[day - first_day];
    if (!list.empty() && list.back() == rule.position) return;
    if (ask ? !CalendarEventOccursOn(*CalendarEvents.Item(rule.position), TDateTime(double(day)))
            : !Kept(rule, store_index.cancelled.data(), day))
        return;
    list.push_back(rule.position);
}

// The month of a block: its number and the dates of its first and last day.
struct Month {
    int year, month;
    int first, last; // dates
    int first_mday;  // the day of the month of `first`
};

// Works out the occurrences of every rule in the block that starts on first_day: the dates
// the rule falls on, less those CalendarEventOccursOn refuses. A month rule's own start date
// is always asked (it need not be a date of the rule); of every other candidate (the
// rule's dates, a rule of days' own start) that test refuses only those on a weekday without
// occurrences or cancelled by an exception date, which Kept tells from the rule's copies.
Block MakeBlock(int first_day) {
    Block block(kBlockDays);
    const int last_day = first_day + kBlockDays - 1;
    std::vector<Month> months;
    for (int day = first_day; day <= last_day;) {
        Month m{};
        int d = 0;
        DecodeDate(TDateTime(double(day)), m.year, m.month, d);
        m.first = day;
        m.first_mday = d;
        m.last = std::min(last_day, day + DaysInMonth(m.year, m.month) - d);
        months.push_back(m);
        day = m.last + 1;
    }
    // The days of each month that each day rule picks, a bit per day, worked out on first use.
    constexpr uint32_t kUnknown = 1u << 31;
    std::vector<uint32_t> picked(store_index.day_rules.size() * months.size(), kUnknown);

    for (const Rule& rule : store_index.rules) {
        // The start's own date is a candidate whatever the rule (a daily event occurs there
        // even past its end).
        if (rule.first >= first_day && rule.first <= last_day)
            Add(block, first_day, rule.first, rule, rule.type == 2);
        const int from = std::max(first_day, rule.first);
        const int to = std::min(last_day, rule.last);
        if (from > to) continue;
        if (rule.type == 1) {
            const int64_t step = rule.every_days;
            const int64_t behind = int64_t(from) - rule.first;
            for (int64_t day = rule.first + (behind + step - 1) / step * step; day <= to;
                 day += step)
                Add(block, first_day, int(day), rule, false);
            continue;
        }
        for (std::size_t k = 0; k < months.size(); ++k) {
            const Month& m = months[k];
            if (m.last < from || m.first > to) continue;
            if (rule.every_month > 0) {
                if (((m.month - rule.start_month) + (m.year - rule.start_year) * 12) %
                        rule.every_month !=
                    0)
                    continue;
            } else if (rule.on_month > 0) {
                if (m.month != rule.on_month) continue;
            } else {
                break;
            }
            uint32_t& bits = picked[rule.day_rule * months.size() + k];
            if (bits == kUnknown) {
                bits = 0;
                const auto [num, type] = store_index.day_rules[rule.day_rule];
                const int days = DaysInMonth(m.year, m.month);
                for (int d = 1; d <= days; ++d)
                    if (date_day_rule_matches(num, type, d, m.month, m.year)) bits |= 1u << (d - 1);
            }
            for (int day = std::max(from, m.first); day <= std::min(to, m.last); ++day)
                if (bits & (1u << (day - m.first + m.first_mday - 1)))
                    Add(block, first_day, day, rule, false);
        }
    }
    return block;
}

const std::vector<int>& BlockDay(int day) {
    const int number = FloorDiv(day, kBlockDays);
    auto found = store_index.blocks.find(number);
    if (found == store_index.blocks.end()) {
        if (store_index.blocks.size() >= kMaxBlocks) store_index.blocks.clear();
        found = store_index.blocks.emplace(number, MakeBlock(number * kBlockDays)).first;
    }
    return found->second[day - number * kBlockDays];
}

void Walk(TDateTime day, std::vector<int>& positions) {
    for (int i = 0; i < CalendarEvents.Count(); ++i)
        if (CalendarEventOccursOn(*CalendarEvents.Item(i), day)) positions.push_back(i);
}

// The positions of the two ascending lists, merged, as entries with the facts kept of them.
QM_UNTRACED void MergeEntries(const int* a, size_t a_count, const int* b, size_t b_count,
                              const double* starts, const unsigned char* own,
                              CalendarDayIndexEntry* out) {
    size_t i = 0, j = 0;
    while (i < a_count || j < b_count) {
        const int position = j == b_count || (i < a_count && a[i] < b[j]) ? a[i++] : b[j++];
        out->position = position;
        out->own = own[position] != 0;
        out->start_date = starts[position];
        ++out;
    }
}

// Answers from the index; false (and nothing given) for a date the walk must answer.
bool FromIndex(TDateTime day, std::vector<CalendarDayIndexEntry>& entries) {
    int number = 0;
    if (!DayNumber(day, number) || number < kFirstIndexedDay || number > kLastIndexedDay)
        return false;
    int y = 0, m = 0, d = 0, ny = 0, nm = 0, nd = 0;
    DecodeDate(day, y, m, d);
    DecodeDate(TDateTime(double(number)), ny, nm, nd);
    if (y != ny || m != nm || d != nd) return false;
    if (!StillIndexed()) Build();

    // The three sources are each ascending; merged, they keep the store's order. The singles
    // and the blocks hold occurrences only; the events tried at every question are asked.
    static const std::vector<int> none;
    const auto single = store_index.singles.find(number);
    const std::vector<int>& a = single == store_index.singles.end() ? none : single->second;
    const std::vector<int>& b = BlockDay(number);
    std::vector<int> c;
    for (int position : store_index.always)
        if (CalendarEventOccursOn(*CalendarEvents.Item(position), day)) c.push_back(position);
    std::vector<int> ab;
    if (!c.empty()) {
        std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(ab));
    }
    const std::vector<int>& first = c.empty() ? a : ab;
    const std::vector<int>& second = c.empty() ? b : c;
    entries.resize(first.size() + second.size());
    MergeEntries(first.data(), first.size(), second.data(), second.size(),
                 store_index.starts.data(), store_index.own.data(), entries.data());
    return true;
}

} // namespace

void CalendarDayIndexEvents(TDateTime day, std::vector<int>& positions) {
    positions.clear();
    std::vector<CalendarDayIndexEntry> entries;
    if (!FromIndex(day, entries)) {
        Walk(day, positions);
        return;
    }
    positions.reserve(entries.size());
    for (const CalendarDayIndexEntry& entry : entries)
        positions.push_back(entry.position);
}

bool CalendarDayIndexEntries(TDateTime day, std::vector<CalendarDayIndexEntry>& entries) {
    entries.clear();
    if (FromIndex(day, entries)) return true;
    std::vector<int> positions;
    Walk(day, positions);
    for (int position : positions) {
        const CalendarEvent& ev = *CalendarEvents.Item(position);
        entries.push_back({position, ev.id.user.IsEmpty(), double(ev.start_date)});
    }
    return false;
}

void CalendarDayIndexForget() {
    store_index.valid = false;
    store_index.blocks.clear();
    NextGeneration();
}

unsigned CalendarDayIndexGeneration() {
    return generation;
}
