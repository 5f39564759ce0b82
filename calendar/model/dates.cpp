// The calendar's date rules and the mail date reader (see dates.h).
#include "calendar/model/dates.h"

#include "baselib/timetext.h"
#include "foundation/calendardate.h"
#include "foundation/timebind.h"
#include "foundation/timeconv.h"
#include "runtime/trace.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

// Floor division and remainder, for day counts before 1970 and negative fields.
QM_UNTRACED int64_t floor_div(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
QM_UNTRACED int64_t floor_mod(int64_t a, int64_t b) {
    return a - floor_div(a, b) * b;
}

// Days from 1970-01-01 to the first of month (0-11, carried into the year) of the full year.
QM_UNTRACED int64_t days_to_month_start(int64_t year, int64_t month) {
    year += floor_div(month, 12);
    month = floor_mod(month, 12);
    // Count from March so that a leap day is the last day of its counting year.
    const int64_t y = month < 2 ? year - 1 : year;
    const int64_t era = floor_div(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t mp = (month + 10) % 12;
    const int64_t doy = (153 * mp + 2) / 5;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

QM_UNTRACED int full_year(int year) {
    return year > 1900 ? year : year + 1900;
}

// One row of the zone name table: minutes west of Greenwich.
struct ZoneName {
    const char* name;
    int minutes_west;
};

// Daylight names carry their summer offsets ("edt" four hours west, "bst" one hour east).
constexpr ZoneName kZoneNames[] = {
    {"gmt", 0},     {"ut", 0},      {"utc", 0},     {"cut", 0},     {"wet", 0},     {"bst", -60},
    {"nst", 210},   {"ndt", 150},   {"ast", 240},   {"adt", 180},   {"est", 300},   {"edt", 240},
    {"cst", 360},   {"cdt", 300},   {"mst", 420},   {"mdt", 360},   {"pst", 480},   {"pdt", 420},
    {"yst", 540},   {"ydt", 480},   {"akst", 540},  {"akdt", 480},  {"hst", 600},   {"hast", 600},
    {"hadt", 540},  {"ces", -120},  {"cest", -120}, {"mez", -60},   {"mezt", -120}, {"cet", -60},
    {"met", -60},   {"eet", -120},  {"msk", -180},  {"msd", -240},  {"wast", -480}, {"wadt", -540},
    {"hkt", -480},  {"cct", -480},  {"jst", -540},  {"kst", -540},  {"kdt", -600},  {"cast", -570},
    {"cadt", -630}, {"east", -600}, {"eadt", -660}, {"nzst", -720}, {"nzdt", -780},
};
static_assert(sizeof kZoneNames / sizeof kZoneNames[0] == 47);

// A number at the start of a word: blanks skipped, an optional sign, decimal digits up to the
// first other character; no digits give 0.
int leading_number(const char* text) {
    while (*text == ' ')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int64_t value = 0;
    while (*text >= '0' && *text <= '9') {
        if (value < 1000000000) value = value * 10 + (*text - '0');
        ++text;
    }
    return static_cast<int>(negative ? -value : value);
}

// Splits a text into words in place, each call giving the next word ended by one of the
// separators (consumed with it); separators before a word are skipped. Null at the end.
class Words {
  public:
    explicit Words(char* text) : at_(text) {}
    char* Next(const char* separators) {
        while (*at_ && std::strchr(separators, *at_))
            ++at_;
        if (!*at_) return nullptr;
        char* word = at_;
        while (*at_ && !std::strchr(separators, *at_))
            ++at_;
        if (*at_) *at_++ = '\0';
        return word;
    }

  private:
    char* at_;
};

} // namespace

bool date_is_leap_year(int year) {
    return lib_is_leap_year(year) != 0;
}

int date_days_in_month(int month, int year) {
    return lib_days_in_month(month, year);
}

QM_UNTRACED int date_weekday(int year, int month, int day) {
    const int64_t days = days_to_month_start(full_year(year), month - 1) + day - 1;
    // 1 January 1970 was a Thursday.
    return static_cast<int>(floor_mod(days + 4, 7));
}

int32_t date_local_offset(int32_t t) {
    return timelib_utc_offset(t);
}

int32_t date_local_to_utc(int year, int month, int day, int hour, int minute, int second) {
    hl_tm fields{};
    fields.tm_year = year > 1900 ? year - 1900 : year;
    fields.tm_mon = month;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // The binding carries overflow upwards, converts the fields as standard time and moves a
    // daylight saving result onto the wanted hour; it gives -1 for a date it cannot represent.
    return timelib_tm_to_time(&fields);
}

int32_t date_tm_to_utc(const hl_tm& tm) {
    return date_local_to_utc(tm.tm_year, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

QM_UNTRACED int date_day_number(const hl_tm& tm) {
    // The day at noon plus the minutes and seconds, as the conversions would carry them.
    const int64_t seconds = 12 * 3600 + int64_t(tm.tm_min) * 60 + tm.tm_sec;
    const int64_t days = days_to_month_start(full_year(tm.tm_year), tm.tm_mon) + tm.tm_mday - 1 +
                         floor_div(seconds, 86400);
    return static_cast<int>(days);
}

bool tm_same_day(hl_tm a, hl_tm b) {
    return tm_same_dayp(&a, &b);
}

bool tm_same_dayp(const hl_tm* a, const hl_tm* b) {
    return a->tm_year == b->tm_year && a->tm_mon == b->tm_mon && a->tm_mday == b->tm_mday;
}

TDateTime CalendarAdjustTimeUsingSecondsPastMidnight(TDateTime date, int seconds) {
    int32_t t = DateTimeToTm(date);
    if (t == -1) return 0.0;
    hl_tm fields;
    if (!timelib_localtime_copy(&t, &fields)) return 0.0;
    fields.tm_hour = 0;
    fields.tm_min = 0;
    fields.tm_sec = seconds;
    const int32_t moved = timelib_tm_to_time(&fields);
    if (moved == -1) return 0.0;
    return TmToDateTime(moved);
}

int DateTimeToSecondsPastMidnight(TDateTime value) {
    int hour, minute, second, ms;
    DecodeTime(value, hour, minute, second, ms);
    return hour * 3600 + minute * 60 + second;
}

bool date_parse_time(const char* word, int& hour, int& minute, int& second) {
    hour = minute = second = 0;
    char copy[191];
    std::strncpy(copy, word, 190);
    copy[190] = '\0';
    if (const char* colon = std::strchr(copy, ':')) {
        hour = leading_number(copy);
        minute = leading_number(colon + 1);
        if (const char* again = std::strchr(colon + 1, ':')) second = leading_number(again + 1);
        return true;
    }
    char part[3] = {};
    switch (std::strlen(copy)) {
    case 2:
        hour = leading_number(copy);
        return true;
    case 3:
        part[0] = copy[0];
        hour = leading_number(part);
        return true;
    case 4:
        part[0] = copy[0];
        part[1] = copy[1];
        hour = leading_number(part);
        minute = leading_number(copy + 2);
        return true;
    default:
        return false;
    }
}

int date_zone_name_offset(const char* name) {
    char lower[31];
    int length = 0;
    while (length < 30 && name[length]) {
        lower[length] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[length])));
        ++length;
    }
    lower[length] = '\0';
    if (length == 1) return 0;
    for (const ZoneName& zone : kZoneNames)
        if (std::strcmp(zone.name, lower) == 0) return -zone.minutes_west * 60;
    return 0;
}

int date_zone_value(const char* word) {
    if (*word == '+') ++word;
    bool negative = false;
    if (*word == '-') {
        negative = true;
        ++word;
    }
    if (*word >= '0' && *word <= '9') {
        int hour, minute, second;
        if (!date_parse_time(word, hour, minute, second)) return 0;
        const int value = hour * 3600 + minute * 60 + second;
        return negative ? -value : value;
    }
    return date_zone_name_offset(word);
}

int date_zone_offset(const char* text) {
    const char* blank = std::strrchr(text, ' ');
    if (!blank || std::strchr(blank, ':')) return 0;
    return date_zone_value(blank + 1);
}

int32_t date_parse_rfc822(const char* text) {
    char copy[200];
    std::strncpy(copy, text, 199);
    copy[199] = '\0';
    Words words(copy);
    const char* word = words.Next(", \n\t");
    if (!word) return 0;
    const char* later = " \n\t";
    if (!(*word >= '0' && *word <= '9')) {
        word = words.Next(later);
        if (!word) return 0;
    }
    const int day = leading_number(word);
    if (day == 0) return 0;
    if (!(word = words.Next(later))) return 0;
    const int month = month_from_name(word);
    if (month < 0) return 0;
    if (!(word = words.Next(later))) return 0;
    int year = leading_number(word);
    if (year < 50) year += 100;
    if (year > 200) year -= 1900;
    if (year == 0) return 0;
    int hour = 0, minute = 0, second = 0;
    if ((word = words.Next(later)) && !date_parse_time(word, hour, minute, second))
        hour = minute = second = 0;
    const char* zone_word = word ? words.Next(later) : nullptr;
    int zone = 0;
    if (zone_word) {
        zone = date_zone_value(zone_word);
        if (const char* extra = words.Next(later)) zone += date_zone_value(extra);
    }

    const int32_t local = date_local_to_utc(year, month, day, hour, minute, second);
    if (local == -1) return 0;
    if (!zone_word) return local;
    // A zone that puts the clock time more than 27 hours away from the local clock is not
    // believed: the text is then read as local time.
    const int64_t shift = int64_t(date_local_offset(local)) - zone;
    if (shift > 97200 || shift < -97200) return local;
    // The clock time in the given zone less the zone's offset is the moment itself; working
    // it out directly keeps it exact in the hours a daylight saving change skips or repeats.
    const int64_t utc = (days_to_month_start(year + 1900, month) + day - 1) * 86400 +
                        int64_t(hour) * 3600 + int64_t(minute) * 60 + second - zone;
    if (utc < 0 || utc > INT32_MAX) return 0;
    return static_cast<int32_t>(utc);
}
