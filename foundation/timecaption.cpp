// Duration captions, typed intervals and times relative to now.
#include "foundation/timecaption.h"

#include "baselib/bounded.h"
#include "foundation/format.h"
#include "runtime/translate.h"
#include "platform/vcl/sysutils.h"
#include "runtime/trace.h"

#include <cctype>
#include <climits>
#include <cstdlib>

namespace {

// A rounded count with its unit word, the word translated on its own.
AnsiString count_of(long long count, const char* singular, const char* plural) {
    // The cast to int loses nothing: the largest count, from INT_MAX seconds, is 68 years, and the
    // smaller units stay below their own limits.
    return AnsiStringf("%1d %s", int(count), lang_get(count == 1 ? singular : plural));
}

// The size of a difference, kept within int.
int magnitude(int difference) {
    // std::abs(INT_MIN) would overflow, so that one value becomes INT_MAX, a second short of its
    // true size.
    return difference == INT_MIN ? INT_MAX : std::abs(difference);
}

} // namespace

AnsiString TimeCaption(int minutes) {
    QM_TRACE();
    if (minutes == 0) return alang_get("0 minutes");
    const int rest = minutes % 60;
    // A remainder of 30 goes on to the hour forms, except for 30 minutes itself, which would read
    // as "0.5 hours". 75 stops here, 90 goes on.
    if (rest != 0 && !(rest == 30 && minutes != 30)) {
        if (minutes == 1) return alang_get("1 minute");
        return alang_getf("%d minutes", minutes);
    }
    const int hours = minutes / 60;
    // Days need whole hours that divide by 24: 1440 falls through to "1 day", while 1470 (24
    // hours, rest 30) becomes "24.5 hours".
    if (hours % 24 != 0 || rest != 0) {
        if (rest == 30)
            return hours == 1 ? alang_get("1.5 hours") : alang_getf("%d.5 hours", hours);
        return hours == 1 ? alang_get("1 hour") : alang_getf("%d hours", hours);
    }
    const int days = hours / 24;
    return days == 1 ? alang_get("1 day") : alang_getf("%d days", days);
}

AnsiString TimeCaptionSeconds(int seconds) {
    QM_TRACE();
    if (seconds == 0) return alang_get("0 minutes");
    if (seconds % 60 == 0) return TimeCaption(seconds / 60);
    if (seconds == 1) return alang_get("1 second");
    return alang_getf("%d seconds", seconds);
}

AnsiString TimeCaptionApprox(int seconds) {
    QM_TRACE();
    // Negative values also end here, unrounded, so callers wanting a past time pass its size.
    if (seconds < 60) {
        if (seconds == 1) return alang_get("1 second");
        return AnsiStringf("%d %s", seconds, lang_get("seconds"));
    }
    // 30LL widens the sum, which would overflow int near INT_MAX. Halves round up: 89 gives 1, 90
    // gives 2.
    const long long minutes = (seconds + 30LL) / 60;
    if (minutes < 60) return count_of(minutes, "minute", "minutes");
    // Each unit is rounded from the count already rounded before it: 3570 seconds become 60
    // minutes and so 1 hour.
    const long long hours = (minutes + 30) / 60;
    if (hours < 24) return count_of(hours, "hour", "hours");
    const long long days = (hours + 12) / 24;
    if (days < 14) return count_of(days, "day", "days");
    const long long weeks = (days + 3) / 7;
    if (weeks < 8) return count_of(weeks, "week", "weeks");
    // A month counts as 30.5 days, doubled to stay in integers: 53 days give 136 / 61 = 2, so "1
    // month" does not occur.
    const long long months = (2 * days + 30) / 61;
    if (months < 20) return count_of(months, "month", "months");
    return count_of((days + 183) / 365, "year", "years");
}

void ParseTimeIntervalCheckOne(const char* rest, int& unit, const char* word, int seconds) {
    QM_TRACE();
    if (AnsiSameText(rest, word) || AnsiSameText(rest, alang_get(word))) unit = seconds;
}

int ParseTimeInterval(AnsiString text) {
    QM_TRACE();
    if (text.IsEmpty()) return 0;
    char copy[999];
    ncpy(copy, text.c_str(), 998);
    const double number = std::strtod(copy, nullptr);
    // strtod gives 0 when it finds no number, so a leading '0' tells a typed zero from a bare
    // "min".
    if (!(number > 0.0001) && copy[0] != '0') return -1;
    const char* rest = copy;
    // This scan starts at the text's first byte, not where strtod stopped, so a leading blank, a
    // sign or an exponent stays in rest and matches no unit.
    while (std::isdigit(static_cast<unsigned char>(*rest)) || *rest == '.')
        rest++;
    while (std::isspace(static_cast<unsigned char>(*rest)))
        rest++;
    static const struct {
        const char* word;
        int seconds;
    } units[] = {{"minute", 60}, {"minutes", 60}, {"hour", 3600}, {"hours", 3600},
                 {"day", 86400}, {"days", 86400}, {"min", 60},    {"mins", 60},
                 {"sec", 1},     {"secs", 1},     {"seconds", 1}, {"second", 1}};
    int unit = 0;
    // The loop runs on after a match, so if two translations coincide, the later entry decides.
    for (const auto& u : units)
        ParseTimeIntervalCheckOne(rest, unit, u.word, u.seconds);
    if (unit == 0) return -1;
    const double seconds = number * unit;
    // Converting a double beyond int's range is undefined, hence the clamp first.
    return seconds >= double(INT_MAX) ? INT_MAX : int(seconds);
}

AnsiString LibRelativeTimeText(int difference) {
    QM_TRACE();
    if (difference >= -59 && difference <= 2) return alang_get("Now");
    if (difference >= 3) return alang_getf("in %s", TimeCaptionApprox(difference).c_str());
    // The size is passed because TimeCaptionApprox would write a negative value as plain seconds.
    return alang_getf("%s ago", TimeCaptionApprox(magnitude(difference)).c_str());
}

AnsiString LibRelativeTimeText2(int difference) {
    QM_TRACE();
    if (difference == 0) return alang_get("Now");
    if (difference > 0) return alang_getf("in %s", TimeCaptionApprox(difference).c_str());
    return alang_getf("%s ago", TimeCaptionApprox(magnitude(difference)).c_str());
}
