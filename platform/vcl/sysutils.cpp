// The class library's system utilities: exceptions, TDateTime arithmetic and formatting,
// the locale's date texts, number and text conversions.
#include "platform/vcl/sysutils.h"
#include "platform/rtl/asciitext.h"
#include "platform/rtl/clock.h"

#include <QLocale>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Days from 0001-01-01 to 1899-12-30 in the proleptic Gregorian calendar.
constexpr long long kEpochDays = 693593;

// Counts the leap days of the finished years y - 1 with / 4, - / 100, + / 400, then adds the days
// before the month. For 1899-12-30: 692770 + 474 - 18 + 4 + 334 + 29 = 693593, which is
// kEpochDays. The month indexes the table unchecked, so it must be 1 to 12.
long long DaysFromCivil(int y, int m, int d) {
    // Days since 0001-01-01 (day 0).
    static const int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const long long yy = y - 1;
    long long days = yy * 365 + yy / 4 - yy / 100 + yy / 400 + before[m - 1] + d - 1;
    // The table holds a common year, so the leap day counts only from March on.
    if (m > 2 && IsLeapYear(y)) ++days;
    return days;
}

// Peels off 400-year, 100-year, 4-year and single-year blocks, then walks the months. Years from 0
// down come out for days before 0001-01-01; no range is checked here.
void CivilFromDays(long long days, int& y, int& m, int& d) {
    // Inverse of DaysFromCivil, via the 400-year cycle.
    long long n = days;
    long long y400 = n / 146097;
    n %= 146097;
    // Division rounds toward zero, so a negative remainder borrows one cycle. Day -1 becomes n =
    // 146096 in the cycle before, which is 31 December of year 0.
    if (n < 0) n += 146097, --y400;
    long long y100 = n / 36524;
    // The last century of a cycle is one day longer than 36524, so its last day divides to 4.
    // 2000-12-31 has n = 146096 and 146096 / 36524 = 4; without the clamp it would fall into the
    // next cycle.
    if (y100 == 4) y100 = 3;
    n -= y100 * 36524;
    const long long y4 = n / 1461;
    n -= y4 * 1461;
    long long y1 = n / 365;
    // The same clamp for the last day of a leap year: n = 1460 gives 4, but belongs to the fourth
    // year (index 3) as its day 365, counted from 0.
    if (y1 == 4) y1 = 3;
    n -= y1 * 365;
    y = static_cast<int>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
    m = 1;
    // n is below the length of the year here, so the loop ends by December. It must, because
    // DaysInMonth gives 0 for month 13 and n would never shrink.
    for (;;) {
        const int length = DaysInMonth(y, m);
        if (n < length) break;
        n -= length;
        ++m;
    }
    d = static_cast<int>(n) + 1;
}

// Milliseconds of the day in value, rounded to the nearest and kept below one day; days
// gets the whole days. The fraction counts forward from midnight even for negative values.
void Split(double value, long long& days, long long& ms) {
    // Truncation, not floor, splits the value, and the fraction loses its sign: -1.25 is day -1
    // (1899-12-29) at 6:00, not day -2 at 18:00.
    double whole = std::trunc(value);
    ms = std::llround(std::fabs(value - whole) * 86400000.0);
    // Rounding can reach a full day: 1.9999999999 rounds to 86400000 ms and becomes day 2 at 0 ms.
    // Without the carry DecodeTime would give hour 24.
    if (ms >= 86400000) {
        ms -= 86400000;
        whole += value < 0 ? -1 : 1;
    }
    days = static_cast<long long>(whole);
}

// The gate before DaysFromCivil, whose table needs a month of 1 to 12. StrToDate also relies on it
// to refuse the -1 that stands for an unreadable field.
bool ValidDate(int y, int m, int d) {
    return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

// Hour 24 and second 60 are refused, so midnight is only 0:00 and Now has to cut a leap second to
// 59.
bool ValidTime(int h, int n, int s, int ms) {
    return h >= 0 && h < 24 && n >= 0 && n < 60 && s >= 0 && s < 60 && ms >= 0 && ms < 1000;
}

// Converts a Qt date or time format into the class library's pattern letters.
AnsiString FromQtFormat(const QString& qt) {
    AnsiString out;
    // Takes one run of equal characters at a time, because the length of a run carries the meaning
    // (d, dd, ddd, dddd). Case matters here: M is the month and m the minute in Qt.
    for (int i = 0; i < qt.size();) {
        const QChar c = qt[i];
        int run = 1;
        while (i + run < qt.size() && qt[i + run] == c)
            ++run;
        const std::string piece(run, c.toLatin1());
        if (c == 'M') {
            out += AnsiString(std::string(run, 'm'));
        } else if (c == 'm') {
            // Minutes become n, since m means the month in the class library's patterns. "h:mm AP"
            // turns into "h:nn AMPM".
            out += AnsiString(std::string(run > 2 ? 2 : run, 'n'));
        } else if (c == 'H') {
            // Both of Qt's hour letters end as h. Whether the clock has twelve hours is decided
            // later by DateFormatter, from the presence of an AM/PM marker.
            out += AnsiString(std::string(run > 2 ? 2 : run, 'h'));
        } else if (c == 'a' || c == 'A') {
            out += "AMPM";
            // The run covers only the a, so the p that follows is taken along; otherwise it would
            // be copied as text.
            if (i + run < qt.size() && (qt[i + run] == 'p' || qt[i + run] == 'P')) ++run;
        } else if (c == 'd' || c == 'y' || c == 'h' || c == 's' || c == 'z') {
            out += AnsiString(piece);
        } else if (c == 't') {
            // Time zone names have no class-library letter.
        } else if (c == '\'') {
            out += "'";
        } else {
            // Other characters go through UTF-8 from the QChar itself, as piece is Latin-1 and
            // cannot hold every character.
            out += QString(run, c).toUtf8().constData();
        }
        i += run;
    }
    // Dropping the time zone letter can leave a blank at the end: "h:mm:ss AP t" would otherwise
    // give "h:nn:ss AMPM ".
    return out.Trim();
}

// Pads to at least two digits (7 gives "07"); a longer number is not cut.
AnsiString Two(int n) {
    return AnsiString::Format("%02d", n);
}

} // namespace

// ---------------------------------------------------------------------------------------

Exception Exception::Fmt(const char* format, ...) {
    // The formatted text is built first and the exception is returned by value, so nothing is
    // thrown here; the caller writes the throw.
    va_list args;
    va_start(args, format);
    AnsiString message;
    message.vprintf(format, args);
    va_end(args);
    return Exception(message);
}

// Leaves by throwing EAbort, so statements after a call to it do not run.
void Abort() {
    throw EAbort("Operation aborted");
}

// ---------------------------------------------------------------------------------------

AnsiString ShortMonthNames[13];
// The month names are indexed 1 to 12, as DecodeDate counts months; slot 0 is never filled.
AnsiString LongMonthNames[13];
// The day names are indexed 1 (Sunday) to 7 (Saturday), the numbers DayOfWeek gives; slot 0 is
// never filled.
AnsiString ShortDayNames[8];
AnsiString LongDayNames[8];
AnsiString TimeAMString;
AnsiString TimePMString;
// In the short date format and both time formats '/' and ':' stand for DateSeparator and
// TimeSeparator, which DateFormatter puts in when it writes. Changing a separator therefore needs
// no change of the format.
AnsiString ShortDateFormat;
AnsiString LongDateFormat;
AnsiString ShortTimeFormat;
AnsiString LongTimeFormat;
char DateSeparator = '/';
char TimeSeparator = ':';

namespace {
// Reads the locale once when the program starts.
struct LocaleLoader {
    // This object must stay below the strings above: globals of one source file are constructed in
    // order, and the loader assigns to them.
    LocaleLoader() { GetLocaleFormatSettings(); }
} locale_loader;
} // namespace

void GetLocaleFormatSettings() {
    const QLocale locale = QLocale::system();
    // The C locale gets the fixed English settings in place of Qt's patterns for it. The early
    // return matters, as the code below would overwrite them.
    if (locale.language() == QLocale::C) {
        SetEnglishFormatSettings();
        return;
    }
    for (int m = 1; m <= 12; ++m) {
        ShortMonthNames[m] = locale.monthName(m, QLocale::ShortFormat).toUtf8().constData();
        LongMonthNames[m] = locale.monthName(m, QLocale::LongFormat).toUtf8().constData();
    }
    for (int d = 1; d <= 7; ++d) {
        // Our Sunday (1) is Qt's 7, and our Monday (2) is Qt's 1.
        const int qt_day = d == 1 ? 7 : d - 1; // Qt counts Monday = 1 ... Sunday = 7
        ShortDayNames[d] = locale.dayName(qt_day, QLocale::ShortFormat).toUtf8().constData();
        LongDayNames[d] = locale.dayName(qt_day, QLocale::LongFormat).toUtf8().constData();
    }
    TimeAMString = locale.amText().toUtf8().constData();
    TimePMString = locale.pmText().toUtf8().constData();
    ShortDateFormat = FromQtFormat(locale.dateFormat(QLocale::ShortFormat));
    LongDateFormat = FromQtFormat(locale.dateFormat(QLocale::LongFormat));
    ShortTimeFormat = FromQtFormat(locale.timeFormat(QLocale::ShortFormat));
    LongTimeFormat = FromQtFormat(locale.timeFormat(QLocale::LongFormat));
    // The separators are those the short formats use.
    for (char c : ShortDateFormat.str())
        if (!std::isalpha(static_cast<unsigned char>(c)) && c != '\'') {
            // The first character that is neither a letter nor a quote wins: "dd.mm.yyyy" gives
            // '.'. If there is none, the separator keeps its former value.
            DateSeparator = c;
            break;
        }
    for (char c : ShortTimeFormat.str())
        if (!std::isalpha(static_cast<unsigned char>(c)) && c != ' ') {
            // Blanks are passed over as well, so a blank before an AM/PM marker is not taken for
            // the separator.
            TimeSeparator = c;
            break;
        }
    // Formats are stored with the separators as pattern characters.
    auto with_patterns = [](AnsiString& format, char separator, char pattern) {
        // With '.' as the separator, "dd.mm.yyyy" becomes "dd/mm/yyyy". StrToDate counts on this
        // form when it looks for a '/' at the end of the format.
        std::string s = format.str();
        for (char& c : s)
            if (c == separator) c = pattern;
        format = AnsiString(s);
    };
    // Must run after both separators are found. LongDateFormat is not rewritten, so a dot in it
    // stays a plain dot.
    with_patterns(ShortDateFormat, DateSeparator, '/');
    with_patterns(ShortTimeFormat, TimeSeparator, ':');
    with_patterns(LongTimeFormat, TimeSeparator, ':');
}

// Sets every name, format and separator that GetLocaleFormatSettings sets, so nothing of an
// earlier locale remains after it.
void SetEnglishFormatSettings() {
    static const char* const short_months[] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* const long_months[] = {
        "",     "January", "February",  "March",   "April",    "May",     "June",
        "July", "August",  "September", "October", "November", "December"};
    static const char* const short_days[] = {"", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const long_days[] = {"",          "Sunday",   "Monday", "Tuesday",
                                            "Wednesday", "Thursday", "Friday", "Saturday"};
    for (int m = 1; m <= 12; ++m) {
        ShortMonthNames[m] = short_months[m];
        LongMonthNames[m] = long_months[m];
    }
    for (int d = 1; d <= 7; ++d) {
        ShortDayNames[d] = short_days[d];
        LongDayNames[d] = long_days[d];
    }
    TimeAMString = "AM";
    TimePMString = "PM";
    ShortDateFormat = "m/d/yyyy";
    LongDateFormat = "dddd, mmmm d, yyyy";
    ShortTimeFormat = "h:nn AMPM";
    LongTimeFormat = "h:nn:ss AMPM";
    DateSeparator = '/';
    TimeSeparator = ':';
}

// ---------------------------------------------------------------------------------------

bool IsLeapYear(int year) {
    // Centuries are leap years only when divisible by 400: 2000 is one, 1900 is not.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Zero for a month outside 1 to 12 means that no day of it can pass ValidDate.
    if (month < 1 || month > 12) return 0;
    return days[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

TDateTime EncodeDate(int year, int month, int day) {
    if (!ValidDate(year, month, day)) throw EConvertError("Invalid argument to date encode");
    // The value counts days from 1899-12-30: that date is 0, 1900-01-01 is 2, and earlier dates
    // are negative.
    return TDateTime(static_cast<double>(DaysFromCivil(year, month, day) - kEpochDays));
}

TDateTime EncodeTime(int hour, int minute, int second, int ms) {
    if (!ValidTime(hour, minute, second, ms))
        throw EConvertError("Invalid argument to time encode");
    // The time is a fraction of a day, so 18:00 gives 64800000 / 86400000 = 0.75. The 60.0 keeps
    // the whole sum in floating point.
    return TDateTime((((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + ms) / 86400000.0);
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    long long days, ms;
    // Both DecodeDate and DecodeTime go through Split, so a time that rounds up to midnight moves
    // the date along with it.
    Split(value.Val, days, ms);
    CivilFromDays(days + kEpochDays, year, month, day);
}

void DecodeDate(TDateTime value, unsigned short& year, unsigned short& month, unsigned short& day) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    year = y, month = m, day = d;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& ms) {
    long long days, t;
    // Peels t from the smallest unit up: 0.75 is 64800000 ms, then 64800 s, 1080 min and 18 h.
    // Split keeps t below one day, so the hour is at most 23.
    Split(value.Val, days, t);
    ms = static_cast<int>(t % 1000);
    t /= 1000;
    second = static_cast<int>(t % 60);
    t /= 60;
    minute = static_cast<int>(t % 60);
    hour = static_cast<int>(t / 60);
}

void DecodeTime(TDateTime value, unsigned short& hour, unsigned short& minute,
                unsigned short& second, unsigned short& ms) {
    int h, n, s, z;
    DecodeTime(value, h, n, s, z);
    hour = h, minute = n, second = s, ms = z;
}

int DayOfWeek(TDateTime value) {
    long long days, ms;
    Split(value.Val, days, ms);
    // 1899-12-30 was a Saturday (7).
    long long w = (days + 6) % 7;
    // The remainder of a negative number is negative: day -7 gives -1, which becomes 6 and so
    // Saturday (7), like day 0.
    if (w < 0) w += 7;
    return static_cast<int>(w) + 1;
}

TDateTime Now() {
    // The program's one clock (platform/rtl/clock.h), which tests may set.
    const int64_t us = rtl_clock_now_us();
    // Rounds down also before 1970, so that ms stays between 0 and 999: -1 microsecond gives
    // second -1 and 999 ms. Plain division would give second 0 and lose the sign.
    const time_t seconds = time_t(us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000));
    const int ms = int((us - int64_t(seconds) * 1000000) / 1000);
    tm local;
    localtime_r(&seconds, &local);
    // tm counts years from 1900 and months from 0. A leap second (60) is written as 59, because
    // EncodeTime would throw on it.
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, local.tm_sec < 60 ? local.tm_sec : 59, ms);
}

TDateTime Date() {
    // Floor takes the time off and leaves midnight of the current local day.
    return std::floor(Now().Val);
}

TDateTime Time() {
    const double now = Now().Val;
    return now - std::floor(now);
}

// Three integers make a date and four a time. Both constructors go through the encode functions
// and so throw EConvertError for values out of range.
TDateTime::TDateTime(int year, int month, int day) : Val(EncodeDate(year, month, day).Val) {}

TDateTime::TDateTime(int hour, int minute, int second, int ms)
    : Val(EncodeTime(hour, minute, second, ms).Val) {}

// The :: is needed, as the member hides the free functions of the same name. Each pointer is
// written through without a check, so none may be null.
void TDateTime::DecodeDate(unsigned short* year, unsigned short* month, unsigned short* day) const {
    ::DecodeDate(*this, *year, *month, *day);
}

void TDateTime::DecodeTime(unsigned short* hour, unsigned short* minute, unsigned short* second,
                           unsigned short* ms) const {
    ::DecodeTime(*this, *hour, *minute, *second, *ms);
}

AnsiString TDateTime::FormatString(const AnsiString& format) const {
    return FormatDateTime(format, *this);
}
AnsiString TDateTime::DateString() const {
    return DateToStr(*this);
}
AnsiString TDateTime::TimeString() const {
    return TimeToStr(*this);
}
AnsiString TDateTime::DateTimeString() const {
    return DateTimeToStr(*this);
}
int TDateTime::DayOfWeek() const {
    return ::DayOfWeek(*this);
}
TDateTime TDateTime::CurrentDate() {
    return Date();
}
TDateTime TDateTime::CurrentTime() {
    return Time();
}
TDateTime TDateTime::CurrentDateTime() {
    return Now();
}

namespace {

// The formatter's state while it walks a pattern.
class DateFormatter {
  public:
    // The value is decoded once, up front; nested formats share these fields and out_. midnight_
    // is exact to the millisecond and lets "c" leave out the time.
    DateFormatter(TDateTime value) {
        DecodeDate(value, year_, month_, day_);
        DecodeTime(value, hour_, minute_, second_, ms_);
        weekday_ = DayOfWeek(value);
        midnight_ = hour_ == 0 && minute_ == 0 && second_ == 0 && ms_ == 0;
    }

    // Walks f run by run, letters compared without case. Depth 0 is the caller's pattern, depth 1
    // a regional format put in by c, t or ddddd. At depth 1 those letters insert nothing, so a
    // regional format that contains them cannot recurse without end.
    void Format(const std::string& f, int depth) {
        // A twelve-hour marker anywhere makes h the twelve-hour clock.
        const bool twelve = HasAmPm(f);
        for (size_t i = 0; i < f.size();) {
            const char c = f[i];
            const char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // Quotes never form a run, so each one opens its own literal and two in a row are an
            // empty one.
            size_t run = 1;
            while (i + run < f.size() &&
                   std::tolower(static_cast<unsigned char>(f[i + run])) == lc && lc != '"' &&
                   lc != '\'')
                ++run;
            if (c == '"' || c == '\'') {
                const size_t end = f.find(c, i + 1);
                // A quote that is never closed takes the rest of the pattern as text; i then
                // passes the end and the loop stops.
                const size_t stop = end == std::string::npos ? f.size() : end;
                out_ += AnsiString(f.substr(i + 1, stop - i - 1));
                i = stop + 1;
                continue;
            }
            switch (lc) {
            case 'd':
                Day(run, depth);
                last_was_hour_ = false;
                break;
            case 'm':
                // m means minutes right after an hour: in "h:mm" the ':' leaves last_was_hour_
                // set. The flag is cleared afterwards, so the next m is the month again.
                if (last_was_hour_ && run <= 2) {
                    out_ += run == 1 ? AnsiString(minute_) : Two(minute_);
                } else {
                    Month(run);
                }
                last_was_hour_ = false;
                break;
            case 'y':
                // One or two letters give the last two digits (2024 gives "24"), three or more
                // give four digits.
                out_ += run <= 2 ? Two(year_ % 100) : AnsiString::Format("%04d", year_);
                last_was_hour_ = false;
                break;
            case 'h': {
                int h = hour_;
                // Hours 0 and 12 both show as 12, and 13 shows as 1.
                if (twelve) h = h % 12 == 0 ? 12 : h % 12;
                out_ += run == 1 ? AnsiString(h) : Two(h);
                last_was_hour_ = true;
                // At most two letters are used at once, so a third h starts a new field. The
                // continue skips the i += run below, which would take the whole run.
                i += run > 2 ? 2 : run;
                continue;
            }
            case 'n':
                out_ += run == 1 ? AnsiString(minute_) : Two(minute_);
                i += run > 2 ? 2 : run;
                continue;
            case 's':
                out_ += run == 1 ? AnsiString(second_) : Two(second_);
                i += run > 2 ? 2 : run;
                continue;
            case 'z':
                out_ += run >= 3 ? AnsiString::Format("%03d", ms_) : AnsiString(ms_);
                i += run >= 3 ? 3 : 1;
                continue;
            case 't':
                // t inserts the short time format, tt the long one.
                if (depth == 0) Format((run == 1 ? ShortTimeFormat : LongTimeFormat).str(), 1);
                i += run > 2 ? 2 : run;
                continue;
            case 'c':
                if (depth == 0) {
                    Format(ShortDateFormat.str(), 1);
                    // A value at exact midnight is written as the date alone, so DateTimeToStr
                    // gives no time for a plain date.
                    if (!midnight_) {
                        out_ += ' ';
                        Format(LongTimeFormat.str(), 1);
                    }
                }
                i += 1;
                continue;
            case 'a': {
                // An a that starts no marker is copied as an ordinary letter.
                const size_t used = AmPm(f, i);
                if (used) {
                    i += used;
                    continue;
                }
                out_ += c;
                i += 1;
                continue;
            }
            case '/':
                out_ += std::string(run, DateSeparator).c_str();
                break;
            case ':':
                out_ += std::string(run, TimeSeparator).c_str();
                break;
            default:
                out_ += AnsiString(f.substr(i, run));
                break;
            }
            i += run;
        }
    }

    AnsiString Result() const { return out_; }

  private:
    // Only f is lowered, so word must be given in lower case. The length check lets a word stop
    // short at the end of f.
    static bool StartsWithNoCase(const std::string& f, size_t i, const char* word) {
        for (size_t k = 0; word[k]; ++k)
            if (i + k >= f.size() || std::tolower(static_cast<unsigned char>(f[i + k])) != word[k])
                return false;
        return true;
    }
    static bool HasAmPm(const std::string& f) {
        for (size_t i = 0; i < f.size(); ++i)
            if (StartsWithNoCase(f, i, "am/pm") || StartsWithNoCase(f, i, "a/p") ||
                StartsWithNoCase(f, i, "ampm"))
                return true;
        return false;
    }
    // Writes the marker at f[i] when one starts there; gives the letters used, 0 if none.
    size_t AmPm(const std::string& f, size_t i) {
        const bool pm = hour_ >= 12;
        if (StartsWithNoCase(f, i, "am/pm")) {
            // The marker is copied from the pattern, so its case is kept: in "AM/PM" the PM starts
            // three characters on. "a/p" works the same way; only "ampm" uses the locale's texts.
            const std::string written = f.substr(pm ? i + 3 : i, 2);
            out_ += AnsiString(written);
            return 5;
        }
        if (StartsWithNoCase(f, i, "a/p")) {
            out_ += f[pm ? i + 2 : i];
            return 3;
        }
        if (StartsWithNoCase(f, i, "ampm")) {
            out_ += pm ? TimePMString : TimeAMString;
            return 4;
        }
        return 0;
    }
    // One or two letters give the number, three or four the name, five the short date format and
    // six or more the long one.
    void Day(size_t run, int depth) {
        if (run == 1) {
            out_ += AnsiString(day_);
        } else if (run == 2) {
            out_ += Two(day_);
        } else if (run == 3) {
            out_ += ShortDayNames[weekday_];
        } else if (run == 4) {
            out_ += LongDayNames[weekday_];
        } else if (depth == 0) {
            Format((run == 5 ? ShortDateFormat : LongDateFormat).str(), 1);
        }
    }
    // Four letters or more give the full name.
    void Month(size_t run) {
        if (run == 1) {
            out_ += AnsiString(month_);
        } else if (run == 2) {
            out_ += Two(month_);
        } else if (run == 3) {
            out_ += ShortMonthNames[month_];
        } else {
            out_ += LongMonthNames[month_];
        }
    }

    AnsiString out_;
    int year_, month_, day_, hour_, minute_, second_, ms_, weekday_;
    bool midnight_;
    bool last_was_hour_ = false;
};

} // namespace

AnsiString FormatDateTime(const AnsiString& format, TDateTime value) {
    // Each call has a formatter of its own, as out_ and last_was_hour_ carry over from one Format
    // to the next.
    DateFormatter formatter(value);
    formatter.Format(format.str(), 0);
    return formatter.Result();
}

AnsiString DateToStr(TDateTime value) {
    return FormatDateTime(ShortDateFormat, value);
}
AnsiString TimeToStr(TDateTime value) {
    return FormatDateTime(LongTimeFormat, value);
}
AnsiString DateTimeToStr(TDateTime value) {
    return FormatDateTime("c", value);
}

// ---------------------------------------------------------------------------------------

namespace {

// A piece of a date or time text: a run of digits or of other bytes that are not separators.
struct TextPiece {
    std::string text;
    bool digits;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Splits text into pieces at the separator and at blanks. Two numbers need the separator
// between them (blanks alone do not part them); a word and a number need nothing. False for a
// separator at the start or twice in a row; a separator at the end sets *trailing.
bool SplitPieces(const std::string& text, char separator, std::vector<TextPiece>& pieces,
                 bool& trailing) {
    pieces.clear();
    bool seen_separator = false; // since the last piece
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (IsBlank(c)) {
            ++i;
            continue;
        }
        if (c == separator) {
            // An empty field is an error, not a default: "/5" and "5//6" both fail.
            if (pieces.empty() || seen_separator) return false;
            seen_separator = true;
            ++i;
            continue;
        }
        const bool digit = std::isdigit(static_cast<unsigned char>(c));
        // "12 5" is refused, while "12 Mar 2024" passes without separators because a word stands
        // between the numbers.
        if (!pieces.empty() && pieces.back().digits && digit && !seen_separator) return false;
        size_t end = i;
        // A piece also ends where digits and other bytes meet, so "10PM" gives "10" and "PM".
        while (end < text.size() && !IsBlank(text[end]) && text[end] != separator &&
               bool(std::isdigit(static_cast<unsigned char>(text[end]))) == digit)
            ++end;
        pieces.push_back({text.substr(i, end - i), digit});
        seen_separator = false;
        i = end;
    }
    trailing = seen_separator;
    return true;
}

// The number of a piece of at most `max_digits` digits; -1 for anything else.
int PieceNumber(const TextPiece& piece, size_t max_digits) {
    // The digit limit keeps atoi within range. The -1 is not reported here; ValidDate and
    // ValidTime refuse it later.
    if (!piece.digits || piece.text.size() > max_digits) return -1;
    return std::atoi(piece.text.c_str());
}

[[noreturn]] void NotValid(const AnsiString& text, const char* what) {
    throw EConvertError(AnsiString("'") + text + "' is not a valid " + what);
}

} // namespace

TDateTime StrToDate(const AnsiString& text) {
    // The order of the three fields in the regional short date format.
    std::string order;
    // The first appearance of each letter gives the order: "m/d/yyyy" gives "mdy", "dd/mm/yyyy"
    // gives "dmy".
    for (char c : ShortDateFormat.str()) {
        const char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if ((lc == 'd' || lc == 'm' || lc == 'y') && order.find(lc) == std::string::npos)
            order += lc;
    }
    // All three letters must be present from here on, since the code below erases 'y' by its
    // position.
    if (order.size() != 3) order = "mdy";
    const std::string format = ShortDateFormat.Trim().str();
    // Some locales end their short date with the separator, as in "yyyy/ mm/ dd/". Only then may
    // the text end with one too.
    const bool format_trails = !format.empty() && format.back() == '/';

    std::vector<TextPiece> pieces;
    bool trailing = false;
    if (!SplitPieces(text.str(), DateSeparator, pieces, trailing) || (trailing && !format_trails) ||
        pieces.size() < 2 || pieces.size() > 3)
        NotValid(text, "date");
    // Without the year, the pieces are the day and the month in their order.
    std::string fields = order;
    if (pieces.size() == 2) fields.erase(fields.find('y'), 1);

    int current_year, current_month, current_day;
    // The current year serves twice: as the year when the text has none, and as the pivot for
    // years of one or two digits.
    DecodeDate(Now(), current_year, current_month, current_day);
    int year = current_year, month = -1, day = -1;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const TextPiece& piece = pieces[i];
        if (fields[i] == 'd') {
            day = PieceNumber(piece, 2);
        } else if (fields[i] == 'y') {
            year = PieceNumber(piece, 4);
            if (year >= 0 && piece.text.size() <= 2) {
                // From 50 years before the current year to 49 after it.
                year += current_year - current_year % 100;
                if (year > current_year + 49)
                    year -= 100;
                else if (year < current_year - 50)
                    year += 100;
            }
        } else if (piece.digits) {
            month = PieceNumber(piece, 2);
        } else {
            // Short and long names both match, without regard to ASCII case, and the search stops
            // at the first hit. An unknown word leaves month at -1.
            for (int m = 1; m <= 12 && month < 0; ++m)
                if (SameNoCase(piece.text, ShortMonthNames[m].str()) ||
                    SameNoCase(piece.text, LongMonthNames[m].str()))
                    month = m;
        }
    }
    // The one check for all fields: it refuses the -1 of an unreadable piece as well as dates such
    // as 30 February.
    if (!ValidDate(year, month, day)) NotValid(text, "date");
    return EncodeDate(year, month, day);
}

TDateTime StrToTime(const AnsiString& text) {
    std::vector<TextPiece> pieces;
    bool trailing = false;
    if (!SplitPieces(text.str(), TimeSeparator, pieces, trailing) || trailing)
        NotValid(text, "time");
    // At most one marker, before or after the numbers.
    int marker = 0; // 1 morning, 2 afternoon
    auto marker_of = [](const std::string& word) {
        // The English markers are accepted beside the locale's own, so "3:05 PM" can be read in
        // every locale.
        if (SameNoCase(word, TimeAMString.str()) || SameNoCase(word, "AM") || SameNoCase(word, "A"))
            return 1;
        if (SameNoCase(word, TimePMString.str()) || SameNoCase(word, "PM") || SameNoCase(word, "P"))
            return 2;
        return 0;
    };
    // The end is tried first, then the front, and the marker is removed. A second word left among
    // the numbers becomes -1 in PieceNumber and fails.
    if (!pieces.empty() && !pieces.back().digits) {
        marker = marker_of(pieces.back().text);
        if (!marker) NotValid(text, "time");
        pieces.pop_back();
    } else if (!pieces.empty() && !pieces.front().digits) {
        marker = marker_of(pieces.front().text);
        if (!marker) NotValid(text, "time");
        pieces.erase(pieces.begin());
    }
    // Hour and minute are both required, so "3 PM" is refused; the seconds default to 0.
    if (pieces.size() < 2 || pieces.size() > 3) NotValid(text, "time");
    const int hour = PieceNumber(pieces[0], 2);
    const int minute = PieceNumber(pieces[1], 2);
    const int second = pieces.size() == 3 ? PieceNumber(pieces[2], 2) : 0;
    int h = hour;
    if (marker) {
        if (hour < 1 || hour > 12) NotValid(text, "time");
        // 12 AM gives 0, 12 PM gives 12 and 3 PM gives 15. Hours outside 1 to 12 are refused
        // beside a marker, so "15:00 PM" fails.
        h = hour % 12 + (marker == 2 ? 12 : 0);
    }
    if (!ValidTime(h, minute, second, 0)) NotValid(text, "time");
    return EncodeTime(h, minute, second, 0);
}

// ---------------------------------------------------------------------------------------

AnsiString IntToStr(int value) {
    return AnsiString(value);
}
AnsiString IntToStr(long long value) {
    return AnsiString(value);
}

AnsiString IntToHex(long long value, int digits) {
    // digits is a least width, not a limit: 255 with 4 gives "00FF". A negative value shows its
    // 64-bit pattern, so -1 gives sixteen F's whatever width was asked.
    return AnsiString::Format("%0*llX", digits > 0 ? digits : 1,
                              static_cast<unsigned long long>(value));
}

int StrToInt(const AnsiString& text) {
    return text.ToInt();
}
int StrToIntDef(const AnsiString& text, int def) {
    return text.ToIntDef(def);
}
AnsiString FloatToStr(double value) {
    return AnsiString(value);
}
double StrToFloat(const AnsiString& text) {
    return text.ToDouble();
}

AnsiString Trim(const AnsiString& text) {
    return text.Trim();
}
AnsiString TrimLeft(const AnsiString& text) {
    return text.TrimLeft();
}
AnsiString TrimRight(const AnsiString& text) {
    return text.TrimRight();
}

AnsiString UpperCase(const AnsiString& text) {
    // UpperCase and LowerCase use the helpers of asciitext.h, while the Ansi versions below use
    // AnsiString's own methods; the two pairs need not agree outside ASCII.
    return AnsiString(ascii_uppered(text.str()));
}

AnsiString LowerCase(const AnsiString& text) {
    return AnsiString(ascii_lowered(text.str()));
}

int CompareStr(const AnsiString& a, const AnsiString& b) {
    return a.Compare(b);
}
// Compared in place, without lowered copies: the class library finds components by name
// with these, once per component it passes.
int CompareText(const AnsiString& a, const AnsiString& b) {
    return ascii_casecmp(a.str(), b.str());
}
bool SameText(const AnsiString& a, const AnsiString& b) {
    return ascii_equal_nocase(a.str(), b.str());
}

AnsiString AnsiUpperCase(const AnsiString& text) {
    return text.UpperCase();
}
AnsiString AnsiLowerCase(const AnsiString& text) {
    return text.LowerCase();
}
int AnsiCompareStr(const AnsiString& a, const AnsiString& b) {
    return a.AnsiCompare(b);
}
int AnsiCompareText(const AnsiString& a, const AnsiString& b) {
    return a.AnsiCompareIC(b);
}
bool AnsiSameText(const AnsiString& a, const AnsiString& b) {
    // Defined through AnsiCompareText, so equality here and the sort order there cannot disagree.
    return AnsiCompareText(a, b) == 0;
}
int AnsiPos(const AnsiString& sub, const AnsiString& text) {
    // The arguments change places: the text searched comes second here, but is the object Pos is
    // called on.
    return text.Pos(sub);
}
