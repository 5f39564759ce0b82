// Repeats and occurrences (see repeats.h).
#include "calendar/model/repeats.h"

#include "calendar/model/dates.h"
#include "foundation/timebind.h"
#include "foundation/timeconv.h"
#include "runtime/trace.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

QM_UNTRACED int floor_div(int a, int b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
QM_UNTRACED int floor_mod(int a, int b) {
    return a - floor_div(a, b) * b;
}

// The conversions of the moments and local times asked while the times of the events on a
// date are worked out (CalendarOccurrenceDate): the events of a date share most of them (the
// date's midnight, the usual times of day), a view asks its dates again at every refresh and
// after every change of the store, and each conversion costs the run time's zone lookup (and
// a local time its search for the moment). Kept by the value converted, in two tables: a
// small one for the date's question only, in which a later value takes the place of an
// earlier one of the same slot and whose many lookups the question finds in the processor's
// cache, and behind it a large one for the zone in force, where the questions of other dates
// and later ones find the conversions already made. The large one holds two values a slot (a
// new one takes the place of the one of the two asked less lately): the tens of thousands of
// conversions of a month view fall on one slot by twos and threes, and with one value a slot
// each view asked again converted thousands of them again. The zone is that of the TZ
// variable's text (the run time reads it again at every conversion and reads its zone again
// only when the text has changed), so that every answer is that of the conversion itself in
// the zone in force while the date's events are asked. The large table's storage is taken
// from the system only where it is filled.
struct DateConversions {
    // An entry of zeros is one never filled: the tables start as zeroed memory.
    struct Local {
        unsigned key; // the question or the zone; 0: never filled
        int32_t t;
        bool converted;
        hl_tm fields;
        int day;          // date_day_number of the fields, when converted
        double date_time; // TmFieldsToDateTime of t and the fields (of none when not converted)
    };
    struct Utc {
        unsigned key;
        int year, month, day, hour, minute, second;
        int32_t t;
    };
    static_assert(std::is_trivial_v<Local> && std::is_trivial_v<Utc>);
    struct Table {
        explicit Table(unsigned table_bits)
            : bits(table_bits),
              locals(static_cast<Local*>(std::calloc(std::size_t{1} << bits, sizeof(Local)))),
              utcs(static_cast<Utc*>(std::calloc(std::size_t{1} << bits, sizeof(Utc)))) {
            if (!locals || !utcs) throw std::bad_alloc();
        }
        ~Table() {
            std::free(locals);
            std::free(utcs);
        }
        Table(const Table&) = delete;
        Table& operator=(const Table&) = delete;
        unsigned slot(uint32_t value) const { return (value * 2654435761u) >> (32 - bits); }
        unsigned bits;
        Local* locals;
        Utc* utcs;
    };
    Table question{11};
    Table zone{16};
    // The zone of the last question made, the only one whose lookups go on to the zone's table.
    unsigned last_question = 0;
    unsigned last_zone = 0;
};

DateConversions& date_conversions() {
    static DateConversions kept;
    return kept;
}

// The number of the zone in force, which changes whenever the TZ variable's text does
// (never 0).
unsigned zone_number() {
    static std::string text;
    static bool set = false;
    static unsigned number = 0;
    const char* now = std::getenv("TZ");
    if (number == 0 || set != (now != nullptr) || (now && text != now)) {
        set = now != nullptr;
        text = now ? now : "";
        if (++number == 0) ++number;
    }
    return number;
}

// Fills the entry with the local conversion of t.
void convert_local(DateConversions::Local& entry, int32_t t, unsigned key) {
    entry.key = key;
    entry.t = t;
    entry.converted = timelib_localtime_copy(&t, &entry.fields) != nullptr;
    entry.day = entry.converted ? date_day_number(entry.fields) : 0;
    entry.date_time = double(TmFieldsToDateTime(t, entry.converted ? &entry.fields : nullptr));
}

// The date's table entry of the local conversion of t, filled when it holds another.
const DateConversions::Local& local_entry(int32_t t, unsigned question) {
    DateConversions& kept = date_conversions();
    DateConversions::Local& entry = kept.question.locals[kept.question.slot(uint32_t(t))];
    if (entry.key == question && entry.t == t) return entry;
    if (question != kept.last_question) {
        convert_local(entry, t, question);
        return entry;
    }
    // The zone's table keeps two ways a slot (the later conversion first), so that the
    // conversions of a view's dates that fall on one slot do not take each other's place.
    DateConversions::Local* ways = &kept.zone.locals[kept.zone.slot(uint32_t(t)) & ~1u];
    const auto holds = [&](const DateConversions::Local& way) {
        return way.key == kept.last_zone && way.t == t;
    };
    if (!holds(ways[0])) {
        if (holds(ways[1])) {
            std::swap(ways[0], ways[1]);
        } else {
            ways[1] = ways[0];
            convert_local(ways[0], t, kept.last_zone);
        }
    }
    entry = ways[0];
    entry.key = question;
    return entry;
}

// timelib_localtime_copy of t, through the date's table when there is one.
const hl_tm* local_fields(int32_t t, hl_tm& out, unsigned question) {
    if (question == 0) return timelib_localtime_copy(&t, &out);
    const DateConversions::Local& entry = local_entry(t, question);
    out = entry.fields;
    return entry.converted ? &out : nullptr;
}

// date_tm_to_utc of the record, through the date's table when there is one.
int32_t local_to_utc(const hl_tm& q, unsigned question) {
    if (question == 0) return date_tm_to_utc(q);
    const uint32_t value =
        uint32_t(q.tm_sec) + 61u * (uint32_t(q.tm_min) + 61u * uint32_t(q.tm_hour)) +
        86413u * (uint32_t(q.tm_mday) + 37u * (uint32_t(q.tm_mon) + 13u * uint32_t(q.tm_year)));
    const auto holds = [&](const DateConversions::Utc& entry, unsigned key) {
        return entry.key == key && entry.year == q.tm_year && entry.month == q.tm_mon &&
               entry.day == q.tm_mday && entry.hour == q.tm_hour && entry.minute == q.tm_min &&
               entry.second == q.tm_sec;
    };
    const auto fill = [&](DateConversions::Utc& entry, unsigned key) {
        entry.key = key;
        entry.year = q.tm_year;
        entry.month = q.tm_mon;
        entry.day = q.tm_mday;
        entry.hour = q.tm_hour;
        entry.minute = q.tm_min;
        entry.second = q.tm_sec;
        entry.t = date_tm_to_utc(q);
    };
    DateConversions& kept = date_conversions();
    DateConversions::Utc& entry = kept.question.utcs[kept.question.slot(value)];
    if (holds(entry, question)) return entry.t;
    if (question != kept.last_question) {
        fill(entry, question);
        return entry.t;
    }
    // Two ways a slot, as the local conversions above.
    DateConversions::Utc* ways = &kept.zone.utcs[kept.zone.slot(value) & ~1u];
    if (!holds(ways[0], kept.last_zone)) {
        if (holds(ways[1], kept.last_zone)) {
            std::swap(ways[0], ways[1]);
        } else {
            ways[1] = ways[0];
            fill(ways[0], kept.last_zone);
        }
    }
    entry = ways[0];
    entry.key = question;
    return entry.t;
}

// The local calendar day of t; false when t cannot be converted.
bool local_day(int32_t t, int& day, hl_tm* fields = nullptr, unsigned question = 0) {
    if (question != 0) {
        // The date's table keeps the day of each conversion with it.
        const DateConversions::Local& entry = local_entry(t, question);
        if (!entry.converted) return false;
        day = entry.day;
        if (fields) *fields = entry.fields;
        return true;
    }
    hl_tm local;
    if (!local_fields(t, local, question)) return false;
    day = date_day_number(local);
    if (fields) *fields = local;
    return true;
}

// The day on which the broken-down time falls once its time of day is carried into the date
// (an alternative or exception time may be 86400 seconds or more).
QM_UNTRACED int falls_on_day(const hl_tm& q) {
    hl_tm date = q;
    date.tm_hour = date.tm_min = date.tm_sec = 0;
    return date_day_number(date) + floor_div(q.tm_hour * 3600 + q.tm_min * 60 + q.tm_sec, 86400);
}

// 0 (Sunday) to 6 of a day number; 1 January 1970 was a Thursday.
QM_UNTRACED int weekday_of_day(int day) {
    return floor_mod(day + 4, 7);
}

// What the search reads of an event once: the start's local fields and the exception dates
// as local day numbers.
struct Rule {
    explicit Rule(const CalendarEvent& event) : ev(event) {
        valid = local_day(ev.x_event_start, start_day, &start);
        const int count = ev.x_repeat_exceptions.Count();
        exception_days.resize(count);
        for (int k = 0; k < count; ++k) {
            // An exception date that cannot be converted matches no date.
            if (!local_day(static_cast<int32_t>(ev.x_repeat_exceptions.Item(k)), exception_days[k]))
                exception_days[k] = INT32_MIN;
        }
    }
    // The same, for the question of one date, read from the event's derived fields where
    // CalendarEventCalculate converted the same moments (its start_tm when occurrence_start
    // is its own start, and its exception_tms): a conversion it did not make or that failed
    // (a record of zeros) is made again, through the date's table.
    Rule(const CalendarEvent& event, unsigned date_question) : ev(event), question(date_question) {
        if (ev.occurrence_start == ev.x_event_start && ev.start_tm.tm_mday != 0) {
            valid = true;
            start = ev.start_tm;
            start_day = date_day_number(start);
        } else {
            valid = local_day(ev.x_event_start, start_day, &start, question);
        }
        const int count = ev.x_repeat_exceptions.Count();
        exception_days.resize(count);
        const bool derived = ev.exception_tms.Count() == count;
        for (int k = 0; k < count; ++k) {
            if (derived && ev.exception_tms.Item(k).tm_mday != 0) {
                exception_days[k] = date_day_number(ev.exception_tms.Item(k));
                continue;
            }
            if (!local_day(static_cast<int32_t>(ev.x_repeat_exceptions.Item(k)), exception_days[k],
                           nullptr, question))
                exception_days[k] = INT32_MIN;
        }
    }
    // The exception time of entry k; a missing entry reads as 0 (cancelled).
    int exception_time(int k) const {
        return k < ev.x_repeat_exceptions_time.Count() ? ev.x_repeat_exceptions_time.Item(k) : 0;
    }

    const CalendarEvent& ev;
    // The date's question whose table the conversions go through; 0 for none.
    unsigned question = 0;
    bool valid = false;
    hl_tm start{};
    int start_day = 0;
    std::vector<int> exception_days;
};

QM_UNTRACED void set_time_of_day(hl_tm& q, int seconds) {
    q.tm_hour = 0;
    q.tm_min = 0;
    q.tm_sec = seconds;
}

// The first day of the month (1-12) of the year that the day rule picks, 32 when it picks
// none: the month rule's search asks it of every month it tries, and a scan asks up to 31
// days. Pure calendar arithmetic, so kept for good, by month, in a small table in which a
// later month takes the place of an earlier one of the same slot.
int first_rule_day(int num, int type, int month, int year) {
    struct Entry {
        bool filled = false;
        int num = 0, type = 0, month = 0, year = 0;
        int day = 0;
    };
    static std::vector<Entry> table(512);
    const uint32_t key = uint32_t(num) * 40503u + uint32_t(type) * 977u + uint32_t(month) * 31u +
                         uint32_t(year) * 373u;
    Entry& entry = table[(key * 2654435761u) >> 23];
    if (!entry.filled || entry.num != num || entry.type != type || entry.month != month ||
        entry.year != year) {
        int d = 1;
        while (d <= 31 && !date_day_rule_matches(num, type, d, month, year))
            ++d;
        entry = {true, num, type, month, year, d};
    }
    return entry.day;
}

// One candidate (date_occurrence_step). A candidate after the end of the repeats gives 0, and
// is also stored through past_end, so that a backward search can go on before it.
int32_t step(const Rule& rule, int32_t t, bool backward, bool inclusive,
             int32_t* past_end = nullptr) {
    const CalendarEvent& ev = rule.ev;
    if (ev.x_repeat_type == 0) {
        if (backward) return ev.x_event_start <= t ? ev.x_event_start : 0;
        return ev.x_event_start >= t ? ev.x_event_start : 0;
    }
    if (ev.x_repeat_type != 1 && ev.x_repeat_type != 2) return 0;
    hl_tm T;
    int dT;
    if (!rule.valid || !local_day(t, dT, &T, rule.question)) return 0;
    const hl_tm& S = rule.start;

    hl_tm Q{};
    Q.tm_hour = S.tm_hour;
    Q.tm_min = S.tm_min;
    Q.tm_sec = S.tm_sec;
    Q.tm_year = T.tm_year;
    Q.tm_mon = T.tm_mon;
    Q.tm_mday = T.tm_mday;

    if (ev.x_repeat_type == 1) {
        const int n = ev.x_repeat_interval / 86400;
        if (n <= 0) return 0;
        const int dS = rule.start_day;
        int k;
        if (dT == dS)
            k = inclusive ? 0 : n;
        else if (backward) {
            k = (dT - dS) % n;
            if (k == 0) k = n;
        } else
            k = n - (dT - dS) % n;
        if (k == n && inclusive) k = 0;
        Q.tm_mday += backward ? -k : k;
    } else {
        const int m = (T.tm_year - S.tm_year) * 12 + (T.tm_mon - S.tm_mon);
        int month_step;
        if (ev.x_repeat_every_month > 0) {
            const int e = ev.x_repeat_every_month;
            int r = backward ? -(m % e) : e - (m % e);
            if (r == e) r = 0;
            Q.tm_mon = T.tm_mon + r;
            month_step = backward ? -e : e;
        } else if (ev.x_repeat_on_month > 0) {
            Q.tm_mon = ev.x_repeat_on_month - 1;
            if (backward && Q.tm_mon > T.tm_mon) Q.tm_year -= 1;
            if (!backward && Q.tm_mon < T.tm_mon) Q.tm_year += 1;
            month_step = backward ? -12 : 12;
        } else
            return 0;
        // A month of the rule without a matching day (no 31st in April, no fifth Monday) is
        // passed over for the rule's next month, so that the search reaches the next month
        // that has one; 48 months cover a 29 February of a yearly rule.
        bool placed = false;
        for (int pass = 0; pass < 48 && !placed; ++pass) {
            Q.tm_year += floor_div(Q.tm_mon, 12);
            Q.tm_mon = floor_mod(Q.tm_mon, 12);
            const int d = first_rule_day(ev.x_repeat_day_num, ev.x_repeat_day_type, Q.tm_mon + 1,
                                         Q.tm_year + 1900);
            const bool this_month = Q.tm_year == T.tm_year && Q.tm_mon == T.tm_mon;
            const bool wrong_side = backward ? d > T.tm_mday : d < T.tm_mday;
            if (d > 31 || (this_month && (wrong_side || (d == T.tm_mday && !inclusive)))) {
                Q.tm_mon += month_step;
                continue;
            }
            Q.tm_mday = d;
            placed = true;
        }
        if (!placed) return 0;
    }

    // The weekday's alternative time, then a moved exception of the same date.
    const int q_day = falls_on_day(Q);
    const int weekday = weekday_of_day(q_day);
    if (ev.x_alternative_day_mask[weekday] == 2)
        set_time_of_day(Q, ev.x_alternative_day_time[weekday]);
    const int exceptions =
        std::min(ev.x_repeat_exceptions.Count(), ev.x_repeat_exceptions_time.Count());
    for (int k = 0; k < exceptions; ++k) {
        const int time = ev.x_repeat_exceptions_time.Item(k);
        if (time > 0 && rule.exception_days[k] == falls_on_day(Q)) set_time_of_day(Q, time - 1);
    }

    const int32_t q = local_to_utc(Q, rule.question);
    if (q == -1) return 0;
    if (ev.x_event_last_repeat_at > 0 && ev.x_event_last_repeat_at < q) {
        if (past_end) *past_end = q;
        return 0;
    }
    if (q < ev.x_event_start) return 0;
    return q;
}

// Whether the search drops the candidate c: its weekday is marked 1, or an exception of its
// date cancels it.
bool dropped(const Rule& rule, int32_t c) {
    hl_tm local;
    int day;
    if (!local_day(c, day, &local, rule.question)) return true;
    if (rule.ev.x_alternative_day_mask[local.tm_wday] == 1) return true;
    for (size_t k = 0; k < rule.exception_days.size(); ++k)
        if (rule.exception_days[k] == day && rule.exception_time(static_cast<int>(k)) <= 0)
            return true;
    return false;
}

QM_UNTRACED int whole_day(TDateTime value) {
    return static_cast<int>(std::floor(double(value)));
}

// 0 (Sunday) to 6 of a TDateTime's date (day 0, 30 December 1899, was a Saturday).
QM_UNTRACED int weekday_of(TDateTime value) {
    return floor_mod(whole_day(value) + 6, 7);
}

} // namespace

namespace {

// The entries of the exception dates from `from` to `to`: one local conversion a date, and no
// log line (an event may hold tens of thousands).
void ExceptionEntries(CalendarEvent& ev, int from, int to) {
    for (int i = from; i < to; ++i) {
        const int32_t date = static_cast<int32_t>(ev.x_repeat_exceptions.Item(i));
        const hl_tm* fields = timelib_localtime_copy(&date, &ev.exception_tms.Item(i));
        ev.exception_dates.Item(i) = TmFieldsToDateTime(date, fields);
    }
}

// Every derived field but the exception dates' entries, which are made room for. The dates
// come from the local fields without TmToDateTime's two debug lines each: the derived fields
// are worked out for every event a load reads and for every occurrence the calendar window
// places, whose lines would crowd every other message out of the log ring (as for the
// exception dates above); the start's local fields are those kept in start_tm.
void CalculateHead(CalendarEvent& ev, int32_t start, int duration) {
    ev.occurrence_start = start;
    ev.occurrence_end = duration < 0 ? start : start + duration;
    const hl_tm* start_fields = timelib_localtime_copy(&start, &ev.start_tm);
    ev.start_date = TmFieldsToDateTime(start, start_fields);
    ev.end_date = double(ev.start_date) + duration / 86400.0;
    const AnsiString start_text = TimeNoSeconds(ev.start_date);
    const bool timeless = ev.x_duration < 0;
    ev.short_time_text = timeless ? AnsiString() : start_text;
    const int32_t last = ev.x_event_last_repeat_at;
    hl_tm last_fields;
    ev.last_repeat_date = 0.0;
    if (last != 0)
        ev.last_repeat_date = TmFieldsToDateTime(last, timelib_localtime_copy(&last, &last_fields));
    if (duration > 0 && !timeless) {
        // The start, " - " and the end made in room of their length at once, not grown.
        const AnsiString end_text = TimeNoSeconds(ev.end_date);
        std::string text;
        text.reserve(static_cast<size_t>(start_text.Length() + 3 + end_text.Length()));
        text += start_text.str();
        text += " - ";
        text += end_text.str();
        ev.time_text = AnsiString(std::move(text));
    } else {
        ev.time_text = ev.short_time_text;
    }
    // Room for exactly the entries: most events keep these lists as a load made them.
    const int count = ev.x_repeat_exceptions.Count();
    ev.exception_dates.Reserve(count);
    ev.exception_dates.SetCount(count);
    ev.exception_tms.Reserve(count);
    ev.exception_tms.SetCount(count);
    const int32_t end = start + duration;
    timelib_localtime_copy(&end, &ev.end_tm);
}

} // namespace

void CalendarEventCalculateDo(CalendarEvent& ev, int32_t start, int duration) {
    CalculateHead(ev, start, duration);
    ExceptionEntries(ev, 0, ev.x_repeat_exceptions.Count());
}

void CalendarEventCalculate(CalendarEvent& ev) {
    CalendarEventCalculateDo(ev, ev.x_event_start, ev.x_duration);
}

int CalendarEventCalculatePart(CalendarEvent& ev, int from, int count) {
    if (from <= 0) {
        CalculateHead(ev, ev.x_event_start, ev.x_duration);
        from = 0;
    }
    const int total = ev.x_repeat_exceptions.Count();
    const int to = count >= total - from ? total : from + count;
    ExceptionEntries(ev, from, to);
    return to;
}

void CalendarEventClear(CalendarEvent& ev) {
    CalendarEventStructClear(ev);
}

bool date_nth_kind_day(int day, int month, int year, int n, bool from_end, bool weekend) {
    if (n <= 0) return false;
    if (n > 31) n = 31;
    const int days = date_days_in_month(month, year);
    for (int i = 0; i < days; ++i) {
        const int d = from_end ? days - i : i + 1;
        const int weekday = date_weekday(year, month, d);
        const bool is_weekend = weekday == 0 || weekday == 6;
        if (is_weekend != weekend) continue;
        if (--n == 0) return d == day;
    }
    return false;
}

bool date_day_rule_matches(int num, int type, int day, int month, int year) {
    const int days = date_days_in_month(month, year);
    if (day > days) return false;
    if (type == 9) return num == 99 ? day == days : day == num;
    if (type >= 0 && type <= 6) {
        if (date_weekday(year, month, day) != type) return false;
        if (num <= 1) return day <= 7;
        if (num == 99) return day + 6 >= days;
        return day >= 7 * num - 6 && day <= 7 * num;
    }
    if (type == 7 || type == 8) {
        const bool weekend = type == 8;
        if (num == 99) return date_nth_kind_day(day, month, year, 1, true, weekend);
        return date_nth_kind_day(day, month, year, num, false, weekend);
    }
    return false;
}

int32_t date_occurrence_step(const CalendarEvent& ev, int32_t t, bool backward, bool inclusive) {
    return step(Rule(ev), t, backward, inclusive);
}

namespace {

int32_t find(const Rule& rule, int32_t t, bool backward) {
    const CalendarEvent& ev = rule.ev;
    if (backward && ev.x_event_last_repeat_at > 0 && ev.x_event_last_repeat_at < t)
        t = ev.x_event_last_repeat_at;
    if (!backward && ev.x_event_start > t) t = ev.x_event_start;
    int32_t from = t;
    bool inclusive = true;
    for (int candidates = 0; candidates < 100; ++candidates) {
        int32_t past_end = 0;
        const int32_t c = step(rule, from, backward, inclusive, &past_end);
        inclusive = false;
        if (c == 0) {
            // Backward, a date whose occurrence lies after the end of the repeats (the end at
            // 09:00, the event at 10:00) leads on to the dates before it.
            if (backward && past_end != 0) {
                from = past_end;
                continue;
            }
            return 0;
        }
        const bool right_side = backward ? c <= t : c >= t;
        if (right_side && (ev.x_repeat_type == 0 || !dropped(rule, c))) return c;
        from = c;
    }
    return 0;
}

} // namespace

int32_t date_occurrence_find(const CalendarEvent& ev, int32_t t, bool backward) {
    return find(Rule(ev), t, backward);
}

TDateTime CalendarEventGetNextOccurance(const CalendarEvent& ev, int32_t t, bool backward) {
    const int32_t r = date_occurrence_find(ev, t, backward);
    return r == 0 ? TDateTime(0.0) : TmToDateTime(r);
}

bool CalendarEventOccursOn(const CalendarEvent& ev, TDateTime day) {
    const int sd = whole_day(ev.start_date);
    const int dd = whole_day(day);
    if (sd > dd) return false;
    if (ev.x_repeat_type > 0) {
        for (int k = 0; k < ev.exception_dates.Count(); ++k) {
            const int time =
                k < ev.x_repeat_exceptions_time.Count() ? ev.x_repeat_exceptions_time.Item(k) : 0;
            if (whole_day(ev.exception_dates.Item(k)) == dd && time <= 0) return false;
        }
    }
    const int weekday_code = ev.x_alternative_day_mask[weekday_of(day)];
    if (sd == dd) {
        if (weekday_code == 1) return false;
        if (ev.x_repeat_type <= 1) return true;
    }
    if (ev.x_event_last_repeat_at > 0 && double(dd) > double(ev.last_repeat_date)) return false;
    if (ev.x_repeat_type == 0) return false;
    if (weekday_code == 1) return false;
    if (ev.x_repeat_type == 1) {
        const int n = ev.x_repeat_interval / 86400;
        if (n <= 0) return false;
        return (dd - sd) % n == 0;
    }
    if (ev.x_repeat_type != 2) return false;
    int ys, ms, ds, yd, md, ddm;
    DecodeDate(ev.start_date, ys, ms, ds);
    DecodeDate(day, yd, md, ddm);
    if (ev.x_repeat_every_month > 0) {
        if (((md - ms) + (yd - ys) * 12) % ev.x_repeat_every_month != 0) return false;
    } else if (ev.x_repeat_on_month > 0) {
        if (md != ev.x_repeat_on_month) return false;
    } else
        return false;
    return date_day_rule_matches(ev.x_repeat_day_num, ev.x_repeat_day_type, ddm, md, yd);
}

namespace {

// The fields of CalculateHead that the occurrence's times keep; `timeless` the x_duration of
// the record CalculateHead would read below 0. The start's date is converted as TmToDateTime
// converts it, without its two debug lines.
void OccurrenceHead(CalendarOccurrenceTimes& t, const CalendarEvent& ev, int32_t start,
                    int duration, bool timeless, unsigned question) {
    t.occurrence_end = duration < 0 ? start : start + duration;
    hl_tm local;
    const hl_tm* fields = nullptr;
    if (question != 0) {
        // The date's table keeps the conversion's date with it.
        const DateConversions::Local& entry = local_entry(start, question);
        fields = entry.converted ? &entry.fields : nullptr;
        t.start_date = entry.date_time;
    } else {
        fields = local_fields(start, local, question);
        t.start_date = TmFieldsToDateTime(start, fields);
    }
    if (timeless) {
        t.time_text = t.short_time_text = "";
        return;
    }
    // The texts show the times of day of the start and the end alone: at the own start's
    // time of day and duration they are the own start's texts.
    if (fields && duration == ev.x_duration && fields->tm_hour == ev.start_tm.tm_hour &&
        fields->tm_min == ev.start_tm.tm_min && fields->tm_sec == ev.start_tm.tm_sec) {
        t.time_text = ev.time_text;
        t.short_time_text = ev.short_time_text;
        return;
    }
    t.short_time_text = TimeNoSeconds(t.start_date);
    t.time_text = t.short_time_text;
    if (duration > 0)
        t.time_text += " - " + TimeNoSeconds(double(t.start_date) + duration / 86400.0);
}

// The time of day and duration the event has on the date where they are its own choice: the
// weekday's alternative time, or an exception date moved to another time (the last one of
// that date wins). False when the date keeps the event's usual time.
bool TimeChosenForDate(const CalendarEvent& ev, const hl_tm& date, int weekday, int* time,
                       int* duration) {
    bool chosen = false;
    if (ev.x_alternative_day_mask[weekday] == 2) {
        chosen = true;
        *time = ev.x_alternative_day_time[weekday];
        *duration = ev.x_alternative_day_duration[weekday];
    }
    for (int i = 0; i < ev.x_repeat_exceptions.Count(); ++i) {
        const int moved =
            i < ev.x_repeat_exceptions_time.Count() ? ev.x_repeat_exceptions_time.Item(i) : 0;
        if (moved <= 0 || i >= ev.exception_tms.Count()) continue;
        if (!tm_same_day(ev.exception_tms.Item(i), date)) continue;
        chosen = true;
        *time = moved - 1;
        *duration = i < ev.x_repeat_exceptions_duration.Count()
                        ? ev.x_repeat_exceptions_duration.Item(i)
                        : 0;
    }
    return chosen;
}

} // namespace

CalendarOccurrenceDate CalendarOccurrenceDateOf(TDateTime date) {
    CalendarOccurrenceDate d;
    d.date = date;
    d.from = DateTimeToTm(date);
    d.fields = DateTimeToStructTm(date);
    d.weekday = weekday_of(date);
    static unsigned questions = 0;
    if (++questions == 0) ++questions; // 0 stands for no table
    d.question = questions;
    DateConversions& kept = date_conversions();
    kept.last_question = questions;
    kept.last_zone = zone_number();
    d.zone = kept.last_zone;
    return d;
}

CalendarOccurrenceTimes CalendarEventOccurrenceTimes(const CalendarEvent& ev,
                                                     const CalendarOccurrenceDate& date,
                                                     TDateTime moved_start) {
    // The steps of CalendarEventAdjustTimeForDate, on the fields it changes.
    CalendarOccurrenceTimes t;
    t.start = ev.x_event_start;
    t.duration = ev.x_duration;
    t.start_date = moved_start;
    t.occurrence_end = ev.occurrence_end;
    // The texts are the event's own unless the occurrence found sets them.
    const auto own_texts = [&] {
        t.time_text = ev.time_text;
        t.short_time_text = ev.short_time_text;
        return t;
    };
    if (date.from == -1) return own_texts();
    // A time of day the event chose for the date sets every field the search would have set,
    // so the search is made only when there is none (or it cannot be converted).
    int time = 0;
    int duration = 0;
    if (TimeChosenForDate(ev, date.fields, date.weekday, &time, &duration)) {
        hl_tm fields = date.fields;
        set_time_of_day(fields, time);
        const int32_t start = timelib_tm_to_time(&fields);
        if (start != -1) {
            t.start = start;
            t.duration = duration;
            OccurrenceHead(t, ev, start, duration, duration < 0, date.question);
            return t;
        }
    }
    const int32_t r = find(Rule(ev, date.question), date.from, false);
    if (r <= 0) return own_texts();
    t.start = r;
    OccurrenceHead(t, ev, r, ev.x_duration, ev.x_duration < 0, date.question);
    return t;
}

void CalendarEventAdjustTimeForDate(CalendarEvent* ev, TDateTime date) {
    const int32_t from = DateTimeToTm(date);
    if (from == -1) return;
    const int32_t r = date_occurrence_find(*ev, from, false);
    if (r > 0) {
        ev->x_event_start = r;
        CalendarEventCalculateDo(*ev, r, ev->x_duration);
    }
    int time = 0;
    int duration = 0;
    const hl_tm wanted = DateTimeToStructTm(date);
    if (!TimeChosenForDate(*ev, wanted, weekday_of(date), &time, &duration)) return;
    hl_tm fields = wanted;
    set_time_of_day(fields, time);
    const int32_t start = timelib_tm_to_time(&fields);
    if (start == -1) return;
    ev->x_event_start = start;
    ev->x_duration = duration;
    CalendarEventCalculateDo(*ev, start, duration);
}
