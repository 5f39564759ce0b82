// The event list's row texts and order (see eventlist.h).
#include "calendar/window/eventlist.h"

#include "foundation/calendardate.h"
#include "foundation/timeconv.h"
#include "runtime/translate.h"

#include <cmath>

namespace {

// A time of day without a date counts as none, since 0.4 truncates to 0. A negative value such as
// -1.5 still passes.
bool IsDate(TDateTime value) {
    return std::trunc(double(value)) != 0;
}

int Sign(int64_t value) {
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

int CompareNext(const EventListKey& a, const EventListKey& b) {
    const bool n1 = IsDate(a.next_occurrence), n2 = IsDate(b.next_occurrence);
    // Equal next occurrences tie at once, without a look at the previous ones. With no next
    // occurrence on either side, the previous ones decide.
    if ((!n1 && !n2) || double(a.next_occurrence) == double(b.next_occurrence)) {
        if (n1 || n2) return 0;
        const bool p1 = IsDate(a.previous_occurrence), p2 = IsDate(b.previous_occurrence);
        if ((!p1 && !p2) || double(a.previous_occurrence) == double(b.previous_occurrence))
            return 0;
        if (!p2) return -1;
        if (!p1) return 1;
        return double(b.previous_occurrence) > double(a.previous_occurrence) ? 1 : -1;
    }
    if (!n2) return 1;
    if (!n1) return -1;
    return double(b.next_occurrence) > double(a.next_occurrence) ? 1 : -1;
}

} // namespace

int ACompare(const AnsiString& a, const AnsiString& b) {
    if (a == b) return 0;
    if (a.IsEmpty()) return -1;
    if (b.IsEmpty()) return 1;
    // The arguments are swapped to give the descending order: for "a" and "B" this compares "B"
    // with "a", which is positive, so "B" comes first.
    return CompareText(b, a);
}

int EventListCompareKeys(const EventListKey& a, const EventListKey& b, int column, bool ascending) {
    int result = 0;
    switch (column) {
    case kListLastModified:
        if (a.last_modified != b.last_modified) {
            // The subtraction is done in 64 bits, so two times far apart cannot overflow. 100
            // against 900 gives 800, hence 1, and the later change comes first.
            result = Sign(int64_t(b.last_modified) - a.last_modified);
            break;
        }
        [[fallthrough]];
    case kListDescription:
        result = ACompare(a.description, b.description);
        break;
    case kListNextOccurance:
        result = CompareNext(a, b);
        break;
    default:
        break;
    }
    // A column outside the three leaves 0, a tie in both directions.
    return ascending ? -result : result;
}

AnsiString EventListNextText(TDateTime next, TDateTime previous, bool timed) {
    AnsiString text;
    TDateTime moment = 0;
    // IsDate lets negative values through, so the second test keeps dates before day 1 out of the
    // text.
    if (IsDate(next) && double(next) >= 1) {
        text = ShortDateFormatWithWeekDay(next);
        moment = next;
    } else if (IsDate(previous) && double(previous) >= 1) {
        text = "(" + alang_get("Previous") + ") " + ShortDateFormatWithWeekDay(previous);
        moment = previous;
    } else {
        text = "-";
    }
    if (timed) {
        text = text + " ";
        if (IsDate(moment)) text = text + TimeNoSeconds(moment);
    }
    return text;
}

AnsiString EventListModifiedText(int32_t last_modified) {
    if (last_modified < 1) return AnsiString();
    const TDateTime when = TmToDateTime(last_modified);
    if (!IsDate(when)) return AnsiString();
    return ShortDateFormatWithWeekDay(when) + " " + TimeNoSeconds(when);
}
