// Time calls of the run-time layer: the 32-bit broken-down time record of the run-time
// API and the conversions on it, the zone values, and the clock with milliseconds.
// The system's own broken-down record has more fields than the API's nine, and its
// conversions write them; so this record is never handed to the system: each call copies
// the fields in and out. Local time follows the TZ variable as the system reads it.
#pragma once

#include <cstdint>
#include <ctime>

// The API's broken-down time: nine signed 32-bit fields in this order.
struct rtl_tm {
    int32_t tm_sec;   // 0-60
    int32_t tm_min;   // 0-59
    int32_t tm_hour;  // 0-23
    int32_t tm_mday;  // 1-31
    int32_t tm_mon;   // 0-11
    int32_t tm_year;  // years since 1900
    int32_t tm_wday;  // 0 = Sunday
    int32_t tm_yday;  // 0-365
    int32_t tm_isdst; // >0 daylight saving time, 0 standard time, <0 unknown
};

// The local (or UTC) fields of t into out; out, or null when t cannot be converted (before
// 1970, as in the API, or out of range).
rtl_tm* rtl_localtime(time_t t, rtl_tm* out);
rtl_tm* rtl_gmtime(time_t t, rtl_tm* out);

// The time named by local fields; normalises the fields in place (weekday and day of the
// year filled in). A daylight flag of 0 reads the fields as standard time, a negative one
// lets the zone decide. -1 when the date cannot be represented (before 1970).
time_t rtl_mktime(rtl_tm* fields);

// The 26-byte text "Wed Jan 02 02:03:55 1980\n" of the fields (or of t in local time) into
// out, which must hold 26 bytes; out, or null when t cannot be converted.
char* rtl_asctime(const rtl_tm* fields, char* out);
char* rtl_ctime(time_t t, char* out);

// Reads the zone (TZ) into the values below. Every local conversion above does it too, but
// for rtl_localtime while an RtlZoneHeld lives on the calling thread.
void rtl_tzset();

// While one lives, rtl_localtime on the calling thread takes the zone as read when the
// outermost one began (it reads the zone then) instead of reading TZ again at each call,
// which is most of a conversion's work: a caller that converts many times in one go, during
// which nothing changes TZ (the calendar's load), holds one. A change of TZ meanwhile is
// seen once the outermost one has ended. rtl_mktime reads the zone at each call all the same.
class RtlZoneHeld {
  public:
    RtlZoneHeld();
    ~RtlZoneHeld();
    RtlZoneHeld(const RtlZoneHeld&) = delete;
    RtlZoneHeld& operator=(const RtlZoneHeld&) = delete;
};

// The zone's standard offset in seconds west of UTC: 18,000 until the zone has been read,
// as in the run-time API.
long rtl_timezone();

// 1 when the zone has daylight saving rules (0 until the zone has been read).
int rtl_daylight();

// The zone's standard (0) or daylight (1) name; "" until the zone has been read or for a
// zone without one.
const char* rtl_tzname(int daylight);

// The present time with milliseconds, from the program's one clock (clock.h).
struct rtl_timeb {
    time_t time;            // seconds since 1970
    unsigned short millitm; // 0-999
    short timezone;         // minutes west of UTC
    short dstflag;          // 1 while daylight saving time is in force
};
void rtl_ftime(rtl_timeb* out);
