// The 32-bit broken-down time record and its conversions, copied to and from the system's
// own record so that the system never writes past the nine fields.
#include "platform/rtl/times.h"
#include "platform/rtl/clock.h"

#include <cstdio>
#include <cstring>

namespace {

bool zone_read = false;
// How many RtlZoneHeld live on this thread.
thread_local int zone_held = 0;

void to_system(const rtl_tm& in, tm& out) {
    memset(&out, 0, sizeof out);
    out.tm_sec = in.tm_sec;
    out.tm_min = in.tm_min;
    out.tm_hour = in.tm_hour;
    out.tm_mday = in.tm_mday;
    out.tm_mon = in.tm_mon;
    out.tm_year = in.tm_year;
    out.tm_wday = in.tm_wday;
    out.tm_yday = in.tm_yday;
    out.tm_isdst = in.tm_isdst;
}

void from_system(const tm& in, rtl_tm& out) {
    out.tm_sec = in.tm_sec;
    out.tm_min = in.tm_min;
    out.tm_hour = in.tm_hour;
    out.tm_mday = in.tm_mday;
    out.tm_mon = in.tm_mon;
    out.tm_year = in.tm_year;
    out.tm_wday = in.tm_wday;
    out.tm_yday = in.tm_yday;
    out.tm_isdst = in.tm_isdst;
}

// The year of the API's record must fit its 32-bit field and the time must not precede 1970.
bool convertible(time_t t) {
    return t >= 0 && t <= 253402300799LL;
}

} // namespace

void rtl_tzset() {
    tzset();
    zone_read = true;
}

RtlZoneHeld::RtlZoneHeld() {
    if (zone_held++ == 0) rtl_tzset();
}

RtlZoneHeld::~RtlZoneHeld() {
    --zone_held;
}

rtl_tm* rtl_localtime(time_t t, rtl_tm* out) {
    // localtime_r reads the zone once in the process and not again, so each call reads it
    // here, but while a caller holds the zone read.
    if (zone_held == 0) rtl_tzset();
    tm sys;
    if (!out || !convertible(t) || !localtime_r(&t, &sys)) return nullptr;
    from_system(sys, *out);
    return out;
}

rtl_tm* rtl_gmtime(time_t t, rtl_tm* out) {
    tm sys;
    if (!out || !convertible(t) || !gmtime_r(&t, &sys)) return nullptr;
    from_system(sys, *out);
    return out;
}

time_t rtl_mktime(rtl_tm* fields) {
    if (!fields) return -1;
    rtl_tzset();
    tm sys;
    to_system(*fields, sys);
    time_t t = mktime(&sys);
    if (t == static_cast<time_t>(-1) || !convertible(t)) return -1;
    from_system(sys, *fields);
    return t;
}

char* rtl_asctime(const rtl_tm* fields, char* out) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (!fields || !out) return nullptr;
    const rtl_tm& f = *fields;
    const char* day = f.tm_wday >= 0 && f.tm_wday < 7 ? days[f.tm_wday] : "???";
    const char* month = f.tm_mon >= 0 && f.tm_mon < 12 ? months[f.tm_mon] : "???";
    char text[64];
    snprintf(text, sizeof text, "%.3s %.3s %02d %02d:%02d:%02d %04d\n", day, month, f.tm_mday % 100,
             f.tm_hour % 100, f.tm_min % 100, f.tm_sec % 100, (f.tm_year + 1900) % 10000);
    memcpy(out, text, 26);
    out[25] = 0;
    return out;
}

char* rtl_ctime(time_t t, char* out) {
    rtl_tm fields;
    if (!out || !rtl_localtime(t, &fields)) return nullptr;
    return rtl_asctime(&fields, out);
}

long rtl_timezone() {
    return zone_read ? timezone : 18000;
}

int rtl_daylight() {
    return zone_read ? daylight : 0;
}

const char* rtl_tzname(int daylight_name) {
    if (!zone_read) return "";
    const char* name = tzname[daylight_name ? 1 : 0];
    return name ? name : "";
}

void rtl_ftime(rtl_timeb* out) {
    if (!out) return;
    // The program's one clock, which tests may set.
    // One reading of the clock: the seconds and the milliseconds of one moment (two readings
    // a second boundary apart gave a negative, wrapped millisecond count).
    const int64_t us = rtl_clock_now_us();
    const int64_t ms = us >= 0 ? us / 1000 : -((-us + 999) / 1000);
    const time_t seconds = time_t(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
    rtl_tm local;
    rtl_localtime(seconds, &local);
    out->time = seconds;
    out->millitm = static_cast<unsigned short>(ms - int64_t(seconds) * 1000);
    out->timezone = static_cast<short>(timezone / 60);
    out->dstflag = static_cast<short>(local.tm_isdst > 0 ? 1 : 0);
}
