// The calendar's date rules: leap years, month lengths, weekdays, day numbers, the local
// zone's offset, local date and time to UTC seconds across daylight saving changes, the same-
// date test, two TDateTime helpers of the event editor, and the reader of e-mail "Date"
// header texts with its zone names.
//
// All local conversions follow the computer's zone (TZ) through the time helper binding
// (foundation/timebind.h); the calendar has no zone of its own. Time values are signed 32-bit
// seconds since 1970 (UTC). A conversion that cannot represent its date gives -1, and every
// caller here refuses such a value (no occurrence, no date) instead of computing with it.
// User-interface thread only.
#pragma once

#include "foundation/timebind.h"
#include "platform/vcl/sysutils.h"

#include <cstdint>

// Gregorian leap year: divisible by 4, and not by 100 unless by 400.
bool date_is_leap_year(int year);

// The days of month 1-12 of the full year; a month below 1 counts as January, above 12 as
// December.
int date_days_in_month(int month, int year);

// 0 (Sunday) to 6 of the date; month 1-12; the year full (above 1900) or since 1900.
int date_weekday(int year, int month, int day);

// Local time minus UTC at t, in seconds, positive east of Greenwich; 0 when t cannot be
// converted.
int32_t date_local_offset(int32_t t);

// The moment at which the local clock shows the date and time; month 0-11, the year full
// (above 1900) or since 1900. Seconds, minutes and hours above their range carry upwards;
// values below their range are normalised by the run-time conversion. A time that daylight
// saving skips comes out one hour earlier (02:30 gives 01:30 on that day); a time that occurs
// twice comes out as its standard-time instance. -1 when the date cannot be represented.
int32_t date_local_to_utc(int year, int month, int day, int hour, int minute, int second);

// date_local_to_utc of the record's year, month, day, hour, minute and second.
int32_t date_tm_to_utc(const hl_tm& tm);

// The local calendar day of the record counted from 1 January 1970 (day 0), negative before
// it. Fields out of range are carried as the conversions carry them (day 32 of January is
// 1 February; minutes and seconds after noon may carry into the next day). Pure calendar
// arithmetic: it needs no conversion, so it never fails and a daylight saving change between
// two dates never changes their difference.
int date_day_number(const hl_tm& tm);

// True when year, month and day of month are equal.
bool tm_same_day(hl_tm a, hl_tm b);
bool tm_same_dayp(const hl_tm* a, const hl_tm* b);

// The same local date as `date` at `seconds` past midnight (86400 or more run into the
// following days); 0 when the date cannot be converted, which the caller refuses.
TDateTime CalendarAdjustTimeUsingSecondsPastMidnight(TDateTime date, int seconds);

// The time part of the value in whole seconds (milliseconds dropped).
int DateTimeToSecondsPastMidnight(TDateTime value);

// Seconds since 1970 (UTC) of the value of an e-mail "Date" header such as
// "Sun, 5 Dec 2004 10:00:00 -0500"; 0 when it cannot be read: no day of month (or 0), no
// month, no year, or a moment before 1970 or beyond 2038. A leading day name is skipped; a
// two-digit year below 50 is 20xx, else 19xx. A missing or unreadable time of day is 00:00:00.
// The zone word is a number (+hhmm, -hh:mm) or a zone name, a second word after it adding its
// own value (a comment in parentheses adds 0); an unknown zone word counts as UTC. A text
// without a zone is local time. A zone that puts the time more than 27 hours from local time
// is taken as local time too. With a zone the result is the exact moment, also in the hours a
// daylight saving change skips or repeats.
int32_t date_parse_rfc822(const char* text);

// The offset east of UTC in seconds of the last word of a date text; 0 when the text has no
// blank or its last word holds a ':' (a time of day, so no zone).
int date_zone_offset(const char* text);

// The offset east of UTC in seconds of one zone word: "+0530", "+05:30" and "-0500" as
// numbers (0 when the number does not parse), anything else as a zone name.
int date_zone_value(const char* word);

// Reads a time of day from one word: with ':' "h:m" or "h:m:s"; without, 2 characters are the
// hour, 3 the hour from the first character alone, 4 hour and minute "hhmm". False, with all
// three 0, for any other word.
bool date_parse_time(const char* word, int& hour, int& minute, int& second);

// The offset east of UTC in seconds of a zone name (case ignored, first 30 bytes): one of 47
// names ("est" -18000, "edt" -14400, "cet" 3600, "bst" 3600, ...), every daylight name at its
// real summer offset; 0 for an unknown name and for every single letter (the military zone
// letters count as UTC, their signs never having been used consistently).
int date_zone_name_offset(const char* name);
