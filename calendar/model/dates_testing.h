// For tests of the calendar's dates and repeats: the zones every table runs under (a zone
// west of Greenwich, two with daylight saving in opposite seasons, UTC, and a half-hour zone
// without changes) and a fixture that sets TZ in this process and puts UTC back after each
// test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

inline const char* const kTestZones[] = {"America/New_York", "Europe/Berlin", "Australia/Sydney",
                                         "UTC", "Asia/Kolkata"};

inline void use_zone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
}

class ZoneTest : public ::testing::Test {
  protected:
    void TearDown() override { use_zone("UTC"); }
};
