// The program's one clock: every reading of the present moment goes through it. The class
// library's Now(), Date() and Time() (platform/vcl/sysutils.h), the seconds of the run-time
// layer (rtl_time and rtl_ftime, which the time helpers' timelib_time and the base library's
// time texts read) and the system layer's millisecond tick count (GetTickCount,
// platform/win/system.h) all read it.
//
// By default it is the system's: the wall clock for the moment, the monotonic clock for the
// tick count.
//
// Tests set it to put the whole program at a moment of their choosing (the last second of a
// year, a leap day, an hour after the last input) with results that can be told apart:
//  - rtl_clock_set (or rtl_clock_set_local) holds every source at that moment: the clock
//    stands still until the test moves it, so nothing drifts between two readings;
//  - rtl_clock_advance moves it forwards (or backwards); every source moves by the same
//    amount, the tick count too, so the milliseconds between two ticks are what the test
//    advanced;
//  - rtl_clock_real gives the system's clock back (the tick count then reads the monotonic
//    clock again).
// Timers, the scheduler's ticks and waits with a time-out stay on real time: a test moves the
// clock and then runs the tick it wants by hand. Every call is safe from any thread; a reader
// sees either the whole old or the whole new setting.
#pragma once

#include <cstdint>
#include <ctime>

// The present moment in microseconds since 1970-01-01 00:00:00 UTC.
int64_t rtl_clock_now_us();

// The present moment in whole seconds since 1970 (what time(nullptr) gives on a real clock).
time_t rtl_time();

// Milliseconds counted from an unspecified start, in 32 bits that wrap around after about
// 49.7 days (compare two readings by unsigned difference). The system's monotonic clock;
// under a set clock, the count at the moment it was first set plus the time advanced since.
uint32_t rtl_tick_ms();

// From now on the clock stands at the moment given in microseconds since 1970 UTC. Setting
// it again while it is set moves the tick count by the difference, as advancing does.
void rtl_clock_set(int64_t us_since_1970);

// The same for a moment given as the local date and time (the zone of the TZ variable);
// false, with the clock unchanged, when the fields name no moment (month 13, before 1970).
bool rtl_clock_set_local(int year, int month, int day, int hour, int minute, int second, int ms);

// Moves a set clock by us microseconds (negative: backwards); a real clock cannot be moved
// and is left alone (false).
bool rtl_clock_advance(int64_t us);

// The system's clock again.
void rtl_clock_real();

// True while a test has set the clock.
bool rtl_clock_is_set();
