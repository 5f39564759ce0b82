// Moments in their two forms and the texts that show them. Files, records and the wire keep
// time values (signed 32-bit seconds since 1970-01-01 00:00:00 UTC); the windows keep the
// class library's TDateTime in local time. The conversions between them go through the time
// helper binding and follow its daylight saving rules; lib_ctime alone uses the run-time
// layer's own local conversion.
#pragma once

#include "foundation/timebind.h"
#include "platform/vcl/ansistring.h"
#include "platform/vcl/sysutils.h"

#include <cstdint>

// The time of day without seconds, as "h:nn ampm" (12-hour clock, the locale's am/pm text).
AnsiString TimeNoSeconds(TDateTime value);

// An offset from UTC in seconds as a sign, two (or more) hour digits and two minute digits:
// "+0000" for anything under a minute either way, "+0530", "-0330", "-1000".
AnsiString FormatTimeZone(int seconds);

// The value's date and time in a record that starts all zero (weekday, day of the year and
// daylight flag stay 0; milliseconds are dropped).
hl_tm DateTimeToStructTm(TDateTime value);

// The moment at which the local clock shows the value (daylight saving time included); -1
// when the date cannot be represented as a time value. A caller checks for -1 and refuses the
// date with a message; it never stores, compares or adds to it.
int32_t DateTimeToTm(TDateTime value);

// The local TDateTime of a time value; 0 for 0 ("no time") and for a value that the local
// conversion or the class library cannot take.
TDateTime TmToDateTime(int32_t t);
// The same for a time whose local fields the caller already holds (null when the local
// conversion failed), without TmToDateTime's log lines and trace: for long lists of dates,
// whose two debug lines a date would crowd every other message out of the log ring.
TDateTime TmFieldsToDateTime(int32_t t, const hl_tm* fields);

// The local midnight that begins the day of t, right also on the days daylight saving time
// begins or ends; -1 for a value that cannot be converted, which the caller checks for and
// refuses (never a day's start to count from).
int32_t StartOfDay(int32_t t);

// The run-time layer's ctime text of t without its line end: 24 characters such as
// "Wed Jan 02 02:03:55 1980"; empty for a moment it cannot convert.
AnsiString lib_ctime(int32_t t);

// The date of a mail header (RFC 822): "Wed, 02 Jan 1980 02:03:55 +0100" with English names
// and the zone's real offset at that moment (+0530 and +0545 included); "Bad Time    " for a
// moment that cannot be converted.
AnsiString LibMailTime(int32_t t);
