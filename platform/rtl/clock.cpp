// The program's one clock (see clock.h): the system's clocks, or a moment held by a test.
#include "platform/rtl/clock.h"

#include <atomic>
#include <mutex>
#include "platform/rtl/hotpath.h"
#include <sys/time.h>

namespace {

// A setting is read and changed whole under the lock, so a reader on another thread never
// sees the moment of one setting with the tick count of another. Whether the clock is set is
// also kept outside the lock: the real clock (every run but a test's) is read without taking
// it, as the scheduler does several times on every tick.
std::mutex clock_lock;
bool clock_set = false;
std::atomic<bool> clock_set_seen{false};
int64_t set_us = 0;        // the moment the clock stands at
int64_t first_set_us = 0;  // the moment it was first set to, since it was last real
int64_t first_tick_ms = 0; // the system's tick count when it was first set

QM_IDLE_PATH int64_t SystemNowUs() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

int64_t SystemTickMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Whole units of a count that may be negative, rounded down.
int64_t FloorDiv(int64_t value, int64_t unit) {
    return value >= 0 ? value / unit : -((-value + unit - 1) / unit);
}

} // namespace

QM_IDLE_PATH int64_t rtl_clock_now_us() {
    if (clock_set_seen.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> hold(clock_lock);
        if (clock_set) return set_us;
    }
    return SystemNowUs();
}

time_t rtl_time() {
    return time_t(FloorDiv(rtl_clock_now_us(), 1000000));
}

uint32_t rtl_tick_ms() {
    if (clock_set_seen.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> hold(clock_lock);
        if (clock_set) return uint32_t(first_tick_ms + FloorDiv(set_us - first_set_us, 1000));
    }
    return uint32_t(SystemTickMs());
}

void rtl_clock_set(int64_t us_since_1970) {
    const int64_t tick = SystemTickMs();
    std::lock_guard<std::mutex> hold(clock_lock);
    if (!clock_set) {
        first_set_us = us_since_1970;
        first_tick_ms = tick;
        clock_set = true;
        clock_set_seen.store(true, std::memory_order_release);
    }
    set_us = us_since_1970;
}

bool rtl_clock_set_local(int year, int month, int day, int hour, int minute, int second, int ms) {
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59 || ms < 0 || ms > 999)
        return false;
    tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    const time_t t = mktime(&fields);
    // mktime moves an impossible day (February 30) into the next month: refuse that.
    if (t < 0 || fields.tm_mday != day || fields.tm_mon != month - 1) return false;
    rtl_clock_set(int64_t(t) * 1000000 + int64_t(ms) * 1000);
    return true;
}

bool rtl_clock_advance(int64_t us) {
    std::lock_guard<std::mutex> hold(clock_lock);
    if (!clock_set) return false;
    set_us += us;
    return true;
}

void rtl_clock_real() {
    std::lock_guard<std::mutex> hold(clock_lock);
    clock_set = false;
    clock_set_seen.store(false, std::memory_order_release);
}

bool rtl_clock_is_set() {
    std::lock_guard<std::mutex> hold(clock_lock);
    return clock_set;
}
