// Time texts and clocks.
#include "baselib/timetext.h"

#include "baselib/bounded.h"
#include "baselib/text.h"
#include "platform/rtl/clock.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Turns times into fixed English texts, reads some date and duration forms back, and asks the
// clock and the zone through the rtl_ calls. Most formatters split a time_t into fields, take
// names from the tables here and print into a caller buffer that must hold kOut bytes. The date
// formatters that return const char* answer a failed conversion with bad_time and leave out
// untouched, so callers must use the returned pointer. State kept between calls is the zone text
// that tz_set_name sets for date_rfc822, the base of ms_clock and the buffer of time_compact_utc.
const char* const short_months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const long_months[] = {"January",   "Febuary", "March",    "April",
                                   "May",       "June",    "July",     "August",
                                   "September", "October", "November", "December"};
const char* const short_days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const long_days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char bad_time[] = "Bad Time    ";
// The size assumed for the out buffers; it is passed to the bounded calls but cannot be checked
// against the caller's real buffer.
constexpr int kOut = 100;

// Empty means that date_rfc822 works out the offset itself; otherwise this text is printed as it
// stands.
char zone_override[101] = "";

int hour12(int hour) {
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    return hour % 12 == 0 ? 12 : hour % 12;
}
const char* am_pm(int hour) {
    return hour < 12 ? "am" : "pm";
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long days_from_civil(long long year, int month, int day) {
    // Years are counted from March, so that a leap day is the last day of its year; January and
    // February belong to the year before.
    year -= month <= 2;
    long long era = (year >= 0 ? year : year - 399) / 400;
    long long of_era = year - era * 400;
    // March becomes month 0 and February month 11; the fraction spreads the 30 and 31 day months.
    // January 1 gives (153 * 10 + 2) / 5 = 306.
    long long of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    long long of_cycle = of_era * 365 + of_era / 4 - of_era / 100 + of_year;
    // An era of 400 years has 146097 days. For 1970-01-01 the era is 4 and of_cycle 135080,
    // together 719468, so the result is 0.
    return era * 146097 + of_cycle - 719468;
}

// The zone offset in whole hours east of UTC, daylight saving time counted.
int zone_hours(const rtl_tm& local) {
    return static_cast<int>(-rtl_timezone() / 3600) + (local.tm_isdst > 0 ? 1 : 0);
}

// The real offset east of UTC at t as "+hhmm": the local fields less the UTC fields, so
// zones a fraction of an hour off UTC (+0530, +0545, -0330) keep their minutes, which whole
// hours from the zone's standard offset would lose.
void zone_numeric(char* out, int size, const rtl_tm& local, time_t t) {
    rtl_tm utc;
    // Without UTC fields there is nothing to subtract, so the whole hours of the zone have to do.
    if (!rtl_gmtime(t, &utc)) {
        safe_snprintf(out, size, "%+03d00", zone_hours(local));
        return;
    }
    long day_diff = local.tm_yday - utc.tm_yday;
    // Across New Year the day numbers jump, so the years decide. Local January 1 02:00 against UTC
    // December 31 20:30 gives 1440 - 1080 - 30 = 330 minutes, printed as +0530.
    if (local.tm_year != utc.tm_year) day_diff = local.tm_year > utc.tm_year ? 1 : -1;
    long minutes =
        day_diff * 1440 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
    char sign = minutes < 0 ? '-' : '+';
    // The sign is taken off first so that the division and remainder give plain digits: -210
    // becomes 03 and 30.
    if (minutes < 0) minutes = -minutes;
    safe_snprintf(out, size, "%c%02ld%02ld", sign, minutes / 60, minutes % 60);
}

char* unit_words(int count, const char* unit, char* out) {
    if (count == 1)
        safe_snprintf(out, kOut, "1 %s", unit);
    else
        safe_snprintf(out, kOut, "%d %ss", count, unit);
    return out;
}

} // namespace

const char* month_short(int month) {
    return month >= 0 && month < 12 ? short_months[month] : nullptr;
}

const char* month_long(int month) {
    return month >= 0 && month < 12 ? long_months[month] : nullptr;
}

const char* weekday_long(int day) {
    return day >= 0 && day < 7 ? long_days[day] : nullptr;
}

int month_from_name(const char* text) {
    // Numbers count from 1 and the result from 0, so "12" gives 11. The number is not checked
    // against a range.
    if (isdigit(static_cast<unsigned char>(text[0]))) return atoi(text) - 1;
    for (int i = 0; i < 12; ++i)
        if (text_ncasecmp(text, short_months[i], 3) == 0) return i;
    // An unknown name gives the same result as January, so callers cannot detect it.
    return 0;
}

char* hour_text(int hour, char* out) {
    if (hour < 0 || hour > 24) return nullptr;
    // Both 0 and 24 are taken as midnight, so a range may end at 24.
    if (hour == 0 || hour == 24)
        safe_snprintf(out, kOut, "12 am");
    else if (hour == 12)
        safe_snprintf(out, kOut, "12 pm");
    else if (hour < 12)
        safe_snprintf(out, kOut, "%d am", hour);
    else
        safe_snprintf(out, kOut, "%d pm", hour - 12);
    return out;
}

char* minute_suffix(int minute, char* out) {
    if (minute < 0 || minute > 59) return nullptr;
    safe_snprintf(out, kOut, ":%02d", minute);
    return out;
}

const char* date_rfc822(char* out, time_t t) {
    rtl_tm f;
    if (!rtl_localtime(t, &f)) return bad_time;
    // Large enough for the longest override, 100 bytes and a terminator.
    char zone[110];
    if (zone_override[0])
        ncpy(zone, zone_override, 100);
    else
        zone_numeric(zone, sizeof zone, f, t);
    safe_snprintf(out, kOut, "%s, %02d %s %d %02d:%02d:%02d %s", short_days[f.tm_wday], f.tm_mday,
                  short_months[f.tm_mon], f.tm_year + 1900, f.tm_hour, f.tm_min, f.tm_sec, zone);
    return out;
}

const char* date_long_at(char* out, time_t t) {
    // Zero stands for no date here and in date_numeric and gives an empty text, while date_long
    // formats it like any other time.
    if (t == 0) return ncpy(out, "", 0);
    rtl_tm f;
    if (!rtl_localtime(t, &f)) return bad_time;
    safe_snprintf(out, kOut, "%s, %02d %s %d at %02d:%02d %s", long_days[f.tm_wday], f.tm_mday,
                  long_months[f.tm_mon], f.tm_year + 1900, hour12(f.tm_hour), f.tm_min,
                  am_pm(f.tm_hour));
    return out;
}

const char* date_numeric(char* out, time_t t, int day_first) {
    if (t == 0) return ncpy(out, "", 0);
    rtl_tm f;
    if (!rtl_localtime(t, &f)) return bad_time;
    int first = day_first ? f.tm_mday : f.tm_mon + 1;
    int second = day_first ? f.tm_mon + 1 : f.tm_mday;
    safe_snprintf(out, kOut, "%d/%d/%d %02d:%02d %s", first, second, f.tm_year + 1900,
                  hour12(f.tm_hour), f.tm_min, am_pm(f.tm_hour));
    return out;
}

const char* date_long(char* out, time_t t) {
    rtl_tm f;
    if (!rtl_localtime(t, &f)) return bad_time;
    safe_snprintf(out, kOut, "%s, %02d %s %d", long_days[f.tm_wday], f.tm_mday,
                  long_months[f.tm_mon], f.tm_year + 1900);
    return out;
}

const char* time_12h(char* out, time_t t) {
    rtl_tm f;
    if (!rtl_localtime(t, &f)) return bad_time;
    safe_snprintf(out, kOut, "%02d:%02d %s", hour12(f.tm_hour), f.tm_min, am_pm(f.tm_hour));
    return out;
}

const char* time_hhmm(char* out, time_t t) {
    rtl_tm f;
    if (!rtl_localtime(t, &f)) return bad_time;
    safe_snprintf(out, kOut, "%02d:%02d", f.tm_hour, f.tm_min);
    return out;
}

const char* date_short_text(char* out, time_t t) {
    rtl_tm f, now;
    // The current time is needed only for its year, which selects the form below.
    if (!rtl_localtime(t, &f) || !rtl_localtime(rtl_time(), &now)) return bad_time;
    // Dates of this year show the time and others the year. Both forms are 12 characters wide, so
    // they line up in a column.
    if (f.tm_year == now.tm_year)
        safe_snprintf(out, kOut, "%.500s %2d %2d:%02d", short_months[f.tm_mon], f.tm_mday,
                      f.tm_hour, f.tm_min);
    else
        safe_snprintf(out, kOut, "%.500s %2d  %4d", short_months[f.tm_mon], f.tm_mday,
                      f.tm_year + 1900);
    return out;
}

const char* date_rfc1123(char* out, time_t t) {
    rtl_tm f;
    // The fields must be UTC because the text ends in a fixed GMT.
    if (!rtl_gmtime(t, &f)) return bad_time;
    safe_snprintf(out, kOut, "%.3s, %02d %.500s %d %02d:%02d:%02d GMT", long_days[f.tm_wday],
                  f.tm_mday, short_months[f.tm_mon], f.tm_year + 1900, f.tm_hour, f.tm_min,
                  f.tm_sec);
    return out;
}

const char* date_rfc1123_to(time_t t, char* out) {
    return date_rfc1123(out, t);
}

const char* date_rfc1123_now(char* out) {
    return date_rfc1123(out, rtl_time());
}

const char* time_compact_utc(time_t t) {
    // All callers share this buffer: the next call overwrites the text, so it must be copied if it
    // is to be kept.
    static char text[kOut];
    rtl_tm f;
    if (!rtl_gmtime(t, &f)) return bad_time;
    safe_snprintf(text, sizeof text, "%d%02d%02d%02d%02d%02d", f.tm_year + 1900, f.tm_mon + 1,
                  f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec);
    return text;
}

char* now_ctime_text(char* out) {
    rtl_tm f;
    // The text is copied rather than returned as a pointer to the constant, since callers get a
    // writable char pointer.
    if (!rtl_localtime(rtl_time(), &f)) return ncpy(out, bad_time, kOut - 1);
    safe_snprintf(out, kOut, "%s %s %02d %02d:%02d:%02d %d", short_days[f.tm_wday],
                  short_months[f.tm_mon], f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec,
                  f.tm_year + 1900);
    return out;
}

char* date_log_text(char* out) {
    rtl_tm f;
    if (!rtl_localtime(rtl_time(), &f)) return ncpy(out, "LOCALTIMEnull", kOut - 1);
    // Whole hours only, and the text set by tz_set_name is not used here.
    int hours = zone_hours(f);
    char zone[16];
    // The minus is printed apart from the number because "%02d" would turn -5 into "-5" and lose
    // the zero; this way it reads -0500.
    if (hours < 0)
        safe_snprintf(zone, sizeof zone, "-%02d00", -hours);
    else
        safe_snprintf(zone, sizeof zone, "%02d00", hours);
    safe_snprintf(out, kOut, "%d %s %02d %02d:%02d:%02d %s", f.tm_mday, short_months[f.tm_mon],
                  f.tm_year + 1900, f.tm_hour, f.tm_min, f.tm_sec, zone);
    return out;
}

char* now_hhmm(char* out) {
    rtl_tm f;
    if (!rtl_localtime(rtl_time(), &f)) return ncpy(out, bad_time, kOut - 1);
    safe_snprintf(out, kOut, "%02d:%02d", f.tm_hour, f.tm_min);
    return out;
}

int now_mday() {
    rtl_tm f;
    // 0 is no day of a month, so it marks a failed conversion.
    return rtl_localtime(rtl_time(), &f) ? f.tm_mday : 0;
}

char* now_day_time(char* out) {
    char text[27];
    const char* from = rtl_ctime(rtl_time(), text) ? text : "badtimebadtimebadtime";
    // In ctime's fixed layout the day starts at index 8 and the time ends at 18, so 11 characters
    // give, for example, " 6 08:49:37". The substitute text is long enough for the same cut.
    return ncpy(out, from + 8, 11);
}

char* time_stamp_cs(char* out) {
    rtl_timeb now;
    rtl_ftime(&now);
    now_day_time(out);
    char hundredths[8];
    // Milliseconds become hundredths by cutting, not rounding: 457 gives ".45".
    safe_snprintf(hundredths, sizeof hundredths, ".%.02d", now.millitm / 10);
    safe_strcat(out, hundredths, kOut);
    return out;
}

char* ctime_copy(time_t t, char* out) {
    // Clearing all 27 bytes first leaves an empty text if rtl_ctime writes nothing, as its result
    // is not looked at.
    memset(out, 0, 27);
    rtl_ctime(t, out);
    return out;
}

char* asctime_copy(const rtl_tm* fields, char* out) {
    memset(out, 0, 27);
    rtl_asctime(fields, out);
    return out;
}

rtl_tm* localtime_copy(time_t t, rtl_tm* out) {
    return rtl_localtime(t, out);
}

rtl_tm* gmtime_copy(time_t t, rtl_tm* out) {
    return rtl_gmtime(t, out);
}

char* duration_words(int seconds, char* out, int exact) {
    int s = seconds;
    if (s <= 0) return ncpy(out, "0 minutes", kOut - 1);
    // Each unit is used while the value is no whole number of the next one and is either small or
    // must be exact. So 90 gives "90 seconds", while 310 goes on to "5 minutes" unless exact is
    // set.
    if (s % 60 != 0 && (exact || s < 300)) return unit_words(s, "second", out);
    // The added 29 rounds to the nearest minute; the larger units round in the same manner. Whole
    // multiples are unchanged, so exact results lose nothing.
    int m = (s + 29) / 60;
    if (m % 60 != 0 && (exact || m < 300)) return unit_words(m, "minute", out);
    int h = (m + 29) / 60;
    if (h % 24 != 0 && (exact || h < 96)) return unit_words(h, "hour", out);
    int d = (h + 11) / 24;
    if (d % 7 != 0 && (exact || d < 50)) return unit_words(d, "day", out);
    int w = (d + 3) / 7;
    // exact always ends here at the latest, so months and years appear only in rounded texts.
    if (w < 8 || exact) return unit_words(w, "week", out);
    int mo = (d + 14) / 30;
    // 365 days make (365 + 14) / 30 = 12 months, a multiple of 12, and so come out as "1 year".
    if (mo % 12 != 0 && mo < 36) return unit_words(mo, "month", out);
    return unit_words((d + 180) / 365, "year", out);
}

char* duration_hms(int seconds, char* out) {
    int hours = seconds / 3600;
    // From 100001 hours on, dashes of the usual eight characters replace the number.
    if (hours >= 100001)
        ncpy(out, "--:--:--", kOut - 1);
    else if (seconds <= -3600)
        ncpy(out, "(now)   ", kOut - 1);
    else
        safe_snprintf(out, kOut, "%02d:%02d:%02d", hours, seconds / 60 % 60, seconds % 60);
    return out;
}

int duration_parse(const char* text) {
    char* after = nullptr;
    // Text without a number leaves after at the start and gives 0, whatever unit follows.
    double number = strtod(text, &after);
    const char* p = after ? after : text;
    // Skips blanks and leftover digits or dots up to the unit letter, so "2 h" and "2h" are the
    // same.
    while (isdigit(static_cast<unsigned char>(*p)) || *p == ' ' || *p == '\t' || *p == '.')
        ++p;
    double unit = 1;
    switch (*p) {
    case 'm':
    case 'M':
        // The second letter tells months from minutes: "2mo" is 2 * 2592000 seconds and "2m" is
        // 120.
        unit = p[1] == 'o' || p[1] == 'O' ? 30 * 86400.0 : 60;
        break;
    case 'h':
    case 'H':
        unit = 3600;
        break;
    case 'd':
    case 'D':
        unit = 86400;
        break;
    case 'w':
    case 'W':
        unit = 7 * 86400.0;
        break;
    case 'y':
    case 'Y':
        unit = 365 * 86400.0;
        break;
    // Seconds are the default, for a missing unit as well as an unknown letter.
    default:
        break;
    }
    double seconds = number * unit;
    // The limits are applied before the cast because converting a double outside the range of int
    // is undefined.
    if (seconds > 2147483646.0) seconds = 2147483646.0;
    if (seconds < -2147483646.0) seconds = -2147483646.0;
    return static_cast<int>(seconds);
}

time_t rfc1123_date_parse(const char* text) {
    auto digit = [&](int i) { return isdigit(static_cast<unsigned char>(text[i])) != 0; };
    // The fields are read at fixed positions, as in "Sun, 06 Nov 1994 08:49:37 GMT". The length is
    // tested first so that no index passes the terminator. Only the first digit of each number is
    // checked, and the weekday is not.
    if (strlen(text) <= 28 || !digit(5) || !digit(12) || !digit(17) || !digit(20) || !digit(23) ||
        strncmp(text + 26, "GMT", 3) != 0)
        return 0;
    int day = atoi(text + 5);
    int month = month_from_name(text + 8);
    int year = atoi(text + 12);
    // The first of the month is converted and the day added after it, so no month length is
    // checked. The example date gives 9075 days and a result of 784111777.
    long long days = days_from_civil(year, month + 1, 1) + day - 1;
    return static_cast<time_t>(days * 86400 + atoi(text + 17) * 3600LL + atoi(text + 20) * 60LL +
                               atoi(text + 23));
}

time_t date_dmy_parse(const char* text) {
    char copy[101];
    ncpy(copy, text, 100);
    char* first = strchr(copy, '/');
    char* second = first ? strchr(first + 1, '/') : nullptr;
    if (!second) return 0;
    rtl_tm f = {};
    f.tm_mday = atoi(copy);
    f.tm_mon = month_from_name(first + 1);
    int year = atoi(second + 1);
    // tm_year counts from 1900, so 2023 becomes 123, while values up to 200 are taken as already
    // counted that way.
    f.tm_year = year > 200 ? year - 1900 : year;
    // Lets rtl_mktime find out whether daylight saving time held on that date.
    f.tm_isdst = -1;
    return rtl_mktime(&f);
}

long tz_offset_west() {
    return rtl_timezone();
}

long tz_offset_at(time_t t) {
    rtl_tm local, utc;
    if (!rtl_localtime(t, &local) || !rtl_gmtime(t, &utc)) return 0;
    const time_t local_time = rtl_mktime(&local);
    const time_t utc_time = rtl_mktime(&utc);
    // -1 is mktime's failure value; the 0 returned then cannot be told from a zone at UTC.
    if (local_time == -1 || utc_time == -1) return 0;
    return static_cast<long>(local_time - utc_time);
}

int tz_set_name(const char* text) {
    ncpy_nullok(zone_override, text, 100);
    return 1;
}

char* tz_name(char* out, int size) {
    if (size < 1) return out;
    // The zone settings are read again first, so that the name is current.
    rtl_tzset();
    return ncpy(out, rtl_tzname(0), size - 1);
}

char* tz_name_initials(char* out, int count) {
    if (count < 1) return out;
    rtl_tzset();
    int n = 0;
    // Keeps the capitals only, so "Central Standard Time" becomes "CST"; count includes the
    // terminator.
    for (const char* p = rtl_tzname(0); *p && n < count - 1; ++p)
        if (*p >= 'A' && *p <= 'Z') out[n++] = *p;
    out[n] = 0;
    return out;
}

long long ms_clock() {
    static long long base = 0;
    rtl_timeb now;
    rtl_ftime(&now);
    // The base is set once, a day before the first call, so values start near 86400000 and stay
    // positive if the clock is set back by less than a day. They follow the wall clock, so they
    // can jump or go backwards.
    if (base == 0) base = static_cast<long long>(now.time) - 86400;
    return (static_cast<long long>(now.time) - base) * 1000 + now.millitm;
}

time_t to_server_time(time_t t) {
    // Server time and local time are the same scale here, so both conversions return their
    // argument unchanged.
    return t;
}

time_t from_server_time(time_t t) {
    return t;
}
