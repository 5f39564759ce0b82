// Time texts and clocks: English month and weekday names, texts of a time in fixed layouts
// (RFC 822, RFC 1123, numeric, spoken with "at"), durations in words, parsing of a few date
// and duration layouts, the zone's offset and name, and a millisecond clock. Times are
// seconds since 1970; local fields follow the run-time layer's zone (TZ). Nothing here is
// translated. Functions that write a text of a time give "Bad Time    " (a constant) in
// place of their output when the time cannot be converted. Outputs hold 100 bytes unless
// stated.
#pragma once

#include "platform/rtl/times.h"

#include <ctime>

// "Jan".."Dec", "January".."December" (February spelt "Febuary", as the program's tables
// key it), "Sunday".."Saturday"; null outside 0-11 / 0-6.
const char* month_short(int month);
const char* month_long(int month);
const char* weekday_long(int day);
// A text starting with a digit gives its value less 1; otherwise the index of the first
// short month name equal to the text's first three letters with case folded; 0 when none.
int month_from_name(const char* text);
// "12 am" for 0 and 24, "12 pm" for 12, "%d am" / "%d pm" otherwise; null outside 0-24.
char* hour_text(int hour, char* out);
// ":00", ":05", ":30"; null outside 0-59.
char* minute_suffix(int minute, char* out);

// Texts of a time t in local fields unless stated:
// "Tue, 09 Nov 2004 06:33:20 -0500": the zone is the override (tz_set_name) when set, else
// the real offset east of UTC at t as "+hhmm" (so "+0530" in India, "-0400" in New York's
// summer).
const char* date_rfc822(char* out, time_t t);
// "Tuesday, 09 November 2004 at 06:33 am"; "" for t = 0.
const char* date_long_at(char* out, time_t t);
// "9/11/2004 06:33 am" with day_first, else "11/9/2004 06:33 am"; "" for t = 0.
const char* date_numeric(char* out, time_t t, int day_first);
// "Tuesday, 09 November 2004".
const char* date_long(char* out, time_t t);
// "06:33 am" and "06:33".
const char* time_12h(char* out, time_t t);
const char* time_hhmm(char* out, time_t t);
// "Nov  9  6:33" in the present year, else "Nov  9  2004".
const char* date_short_text(char* out, time_t t);
// "Tue, 09 Nov 2004 11:33:20 GMT" of the UTC fields.
const char* date_rfc1123(char* out, time_t t);
const char* date_rfc1123_to(time_t t, char* out);
const char* date_rfc1123_now(char* out);
// "20041109113320" of the UTC fields, in a buffer of the library that the next call
// overwrites.
const char* time_compact_utc(time_t t);
// "Tue Nov 09 06:33:20 2004" of the present time.
char* now_ctime_text(char* out);
// "9 Nov 2004 06:33:20 -0500" of the present time (zone with daylight saving counted);
// "LOCALTIMEnull" when the local time cannot be had.
char* date_log_text(char* out);
// "06:33" of the present time; the present day of the month.
char* now_hhmm(char* out);
int now_mday();
// "09 06:33:20" (day, hour, minute, second) of the present time.
char* now_day_time(char* out);
// now_day_time and ".%02d" of the hundredths of the present second.
char* time_stamp_cs(char* out);
// The run-time layer's ctime / asctime text into 27 bytes (zeros when it fails).
char* ctime_copy(time_t t, char* out);
char* asctime_copy(const rtl_tm* fields, char* out);
// The local / UTC fields of t into out; out, or null when t cannot be converted.
rtl_tm* localtime_copy(time_t t, rtl_tm* out);
rtl_tm* gmtime_copy(time_t t, rtl_tm* out);

// Durations.
// Seconds in words, rounded to the largest fitting unit: "90 seconds", "7 minutes",
// "1 hour", "1 day", "3 weeks", "3 months", "2 years"; with exact, a unit is only left when
// the count is whole in the next one. "0 minutes" for 0 or less.
char* duration_words(int seconds, char* out, int exact);
// "01:01:01"; "--:--:--" from 100,001 hours; "(now)   " for a negative hour or more.
char* duration_hms(int seconds, char* out);
// Seconds of a number and a unit letter: m minutes (mo months of 30 days), h, d, w, y (365
// days), anything else seconds; capped at 2,147,483,646.
int duration_parse(const char* text);

// Parsing.
// The UTC time of "Sun, 06 Nov 1994 08:49:37 GMT"; 0 for any other layout.
time_t rfc1123_date_parse(const char* text);
// The local midnight of "day/month/year" (month as a number or a name; a year of 200 or less
// counts from 1900); 0 without two '/', -1 for a date that cannot be a time value (before
// 1970), which the caller checks for and refuses with a message.
time_t date_dmy_parse(const char* text);

// Zone and clocks.
// The zone's offset in seconds west of UTC (18,000 until the zone has been read).
long tz_offset_west();
// mktime of t's local fields less mktime of its UTC fields, in seconds; 0 when either
// conversion fails (-1), rather than an offset computed from it.
long tz_offset_at(time_t t);
// Sets the zone text of date_rfc822 (at most 100 bytes; "" clears it); 1.
int tz_set_name(const char* text);
// The zone's standard name, at most size - 1 bytes; "" when there is none.
char* tz_name(char* out, int size);
// Only the upper-case letters of that name, at most count - 1 of them.
char* tz_name_initials(char* out, int count);
// Milliseconds of a clock that starts one day before its first use.
long long ms_clock();
// The server's time of t and back; no offset is known, so both give t.
time_t to_server_time(time_t t);
time_t from_server_time(time_t t);
