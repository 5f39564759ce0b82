// Conversions between time values and TDateTime, local midnight, and the ctime and mail
// header texts of a moment.
#include "foundation/timeconv.h"

#include "baselib/bounded.h"
#include "foundation/format.h"
#include "platform/rtl/times.h"
#include "runtime/log.h"
#include "runtime/trace.h"

#include <string>

namespace {

const char* const mail_days[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const mail_months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

AnsiString TimeNoSeconds(TDateTime value) {
    QM_TRACE();
    // FormatDateTime("h:nn ampm", value) written out: the hour of the twelve-hour clock, the
    // time separator, the minutes in two digits, a blank and the morning or afternoon marker.
    // Every event a load reads takes one or two of these; the pattern walk costs more than
    // the event's other derived fields together.
    int hour, minute, second, ms;
    DecodeTime(value, hour, minute, second, ms);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return FormatDateTime("h:nn ampm", value);
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    const AnsiString& marker = hour >= 12 ? TimePMString : TimeAMString;
    std::string text;
    text.reserve(7 + static_cast<size_t>(marker.Length()));
    if (twelve >= 10) text += static_cast<char>('0' + twelve / 10);
    text += static_cast<char>('0' + twelve % 10);
    // As the pattern's ':' gives it: the separator as a text, nothing for a zero byte.
    if (TimeSeparator != '\0') text += TimeSeparator;
    text += static_cast<char>('0' + minute / 10);
    text += static_cast<char>('0' + minute % 10);
    text += ' ';
    text += marker.str();
    return AnsiString(std::move(text));
}

AnsiString FormatTimeZone(int seconds) {
    QM_TRACE();
    int minutes = seconds / 60;
    if (minutes == 0) return "+0000";
    char sign = '+';
    if (minutes < 0) {
        sign = '-';
        minutes = -minutes;
    }
    return AnsiStringf("%c%02d%02d", sign, minutes / 60, minutes % 60);
}

hl_tm DateTimeToStructTm(TDateTime value) {
    QM_TRACE();
    int year, month, day, hour, minute, second, ms;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, ms);
    hl_tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return fields;
}

int32_t DateTimeToTm(TDateTime value) {
    QM_TRACE();
    hl_tm fields = DateTimeToStructTm(value);
    return timelib_tm_to_time(&fields);
}

QM_UNTRACED TDateTime TmFieldsToDateTime(int32_t t, const hl_tm* fields) {
    if (t == 0 || !fields) return 0.0;
    try {
        return double(EncodeDate(fields->tm_year + 1900, fields->tm_mon + 1, fields->tm_mday)) +
               double(EncodeTime(fields->tm_hour, fields->tm_min, fields->tm_sec, 0));
    } catch (const Exception&) {
        return 0.0;
    }
}

TDateTime TmToDateTime(int32_t t) {
    QM_TRACE();
    if (t == 0) return 0.0;
    hl_tm fields;
    if (!timelib_localtime_copy(&t, &fields)) return 0.0;
    dmsg("TmToDateTime %d: %d-%d-%d %d:%d:%d", t, fields.tm_year, fields.tm_mon, fields.tm_mday,
         fields.tm_hour, fields.tm_min, fields.tm_sec);
    try {
        TDateTime value =
            double(EncodeDate(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday)) +
            double(EncodeTime(fields.tm_hour, fields.tm_min, fields.tm_sec, 0));
        dmsg("TmToDateTime gives %s %s", DateToStr(value).c_str(), TimeToStr(value).c_str());
        return value;
    } catch (const Exception&) {
        return 0.0;
    }
}

int32_t StartOfDay(int32_t t) {
    QM_TRACE();
    hl_tm fields;
    if (!timelib_localtime_copy(&t, &fields)) return -1;
    fields.tm_hour = 0;
    fields.tm_min = 0;
    fields.tm_sec = 0;
    return timelib_tm_to_time(&fields);
}

AnsiString lib_ctime(int32_t t) {
    QM_TRACE();
    char text[26];
    if (!rtl_ctime(t, text)) return AnsiString();
    char copy[100];
    ncpy(copy, text, 99);
    copy[24] = '\0';
    return copy;
}

AnsiString LibMailTime(int32_t t) {
    QM_TRACE();
    hl_tm fields;
    if (!timelib_localtime_copy(&t, &fields) || fields.tm_wday < 0 || fields.tm_wday > 6 ||
        fields.tm_mon < 0 || fields.tm_mon > 11)
        return "Bad Time    ";
    // The real offset at that moment, minutes included: zones such as +0530 keep theirs.
    AnsiString zone = FormatTimeZone(timelib_utc_offset(t));
    return AnsiStringf("%s, %02d %s %d %02d:%02d:%02d %s", mail_days[fields.tm_wday],
                       fields.tm_mday, mail_months[fields.tm_mon], fields.tm_year + 1900,
                       fields.tm_hour, fields.tm_min, fields.tm_sec, zone.c_str());
}
