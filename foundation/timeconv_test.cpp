// Tests of the conversions between time values and TDateTime, local midnight and the ctime
// and mail header texts, under several TZ values.
#include "foundation/timeconv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Changes the zone for the whole process; tzset makes the C library read TZ again.
void use_zone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
}

class TimeConv : public ::testing::Test {
  protected:
    // The zone outlives a test, so each test of this fixture puts UTC back for those that run
    // after it.
    void TearDown() override { use_zone("UTC"); }
};

TEST(FormatTimeZone, GivesSignHoursAndMinutes) {
    // Seconds are cut to whole minutes before the sign is chosen, so -59 gives "+0000" and -60
    // gives "-0001". Two digits are a minimum width: 360000 seconds are 100 hours and give
    // "+10000".
    const struct {
        int seconds;
        const char* text;
    } cases[] = {{0, "+0000"},      {59, "+0000"},      {-59, "+0000"},   {3600, "+0100"},
                 {-12600, "-0330"}, {19800, "+0530"},   {20700, "+0545"}, {-36000, "-1000"},
                 {50400, "+1400"},  {360000, "+10000"}, {-60, "-0001"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatTimeZone(c.seconds), c.text) << c.seconds;
}

// A zone, a moment and the full header text expected there.
struct MailCase {
    const char* zone;
    int32_t t;
    const char* text;
};

TEST_F(TimeConv, MailDatesCarryTheZonesRealOffset) {
    // The same moments recur across zones. 1705359600 is 23:00 UTC on 15 January 2024, so the
    // weekday and the date must change with the zone too: Tuesday the 16th in Berlin, Monday the
    // 15th in New York.
    const MailCase cases[] = {
        {"UTC", 1719835200, "Mon, 01 Jul 2024 12:00:00 +0000"},
        {"Europe/Berlin", 1719835200, "Mon, 01 Jul 2024 14:00:00 +0200"},
        {"Europe/Berlin", 1705359600, "Tue, 16 Jan 2024 00:00:00 +0100"},
        {"America/New_York", 1719835200, "Mon, 01 Jul 2024 08:00:00 -0400"},
        {"America/New_York", 1705359600, "Mon, 15 Jan 2024 18:00:00 -0500"},
        {"Asia/Kolkata", 1705359600, "Tue, 16 Jan 2024 04:30:00 +0530"},
        {"Asia/Kathmandu", 1705359600, "Tue, 16 Jan 2024 04:45:00 +0545"},
        {"America/St_Johns", 1705359600, "Mon, 15 Jan 2024 19:30:00 -0330"},
        {"UTC", 86400 + 3723, "Fri, 02 Jan 1970 01:02:03 +0000"},
    };
    for (const MailCase& c : cases) {
        use_zone(c.zone);
        EXPECT_EQ(LibMailTime(c.t), c.text) << c.zone;
    }
    EXPECT_EQ(LibMailTime(-1), "Bad Time    ");
}

TEST_F(TimeConv, CtimeHasTwentyFourCharactersAndAPaddedDay) {
    use_zone("Europe/Berlin");
    AnsiString text = lib_ctime(1706835600); // 2024-02-02 01:00 UTC
    // The day is padded with a zero, where the standard C ctime would pad it with a blank.
    EXPECT_EQ(text, "Fri Feb 02 02:00:00 2024");
    EXPECT_EQ(text.Length(), 24);
    EXPECT_EQ(lib_ctime(-1), "");
}

TEST_F(TimeConv, TimeValuesAndDateTimesRoundTrip) {
    SetEnglishFormatSettings();
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Asia/Kolkata"}) {
        use_zone(zone);
        // The last two moments surround Berlin's clock changes. 1711846800 is the instant summer
        // time begins. 1729990800 + 1800 is 02:30 in the second pass of the hour repeated in
        // autumn, so the way back must choose the later of two moments.
        for (int32_t t : {1719835200, 1705359600, 1711846800, 1729990800 + 1800}) {
            TDateTime value = TmToDateTime(t);
            // 0.0 is what a failed conversion gives, so it must not appear for these moments.
            EXPECT_NE(double(value), 0.0) << zone;
            EXPECT_EQ(DateTimeToTm(value), t) << zone << " " << t;
        }
    }
    use_zone("Asia/Kolkata");
    // 1719815400 is 06:30 UTC, which is noon in Kolkata. A TDateTime counts days, so noon is the
    // date plus 0.5.
    TDateTime noon = TmToDateTime(1719815400);
    EXPECT_DOUBLE_EQ(double(noon), double(EncodeDate(2024, 7, 1)) + 0.5);
}

TEST_F(TimeConv, ZeroMeansNoTimeInEveryZone) {
    for (const char* zone : {"UTC", "America/New_York", "Asia/Kolkata"}) {
        use_zone(zone);
        // In New York moment 0 falls on the last evening of 1969, yet it still gives 0.0 because
        // the zero test comes before the local conversion.
        EXPECT_EQ(double(TmToDateTime(0)), 0.0) << zone;
        EXPECT_EQ(double(TmToDateTime(-100)), 0.0) << zone;
    }
}

TEST_F(TimeConv, MillisecondsAreDropped) {
    use_zone("Europe/Berlin");
    double value = double(EncodeDate(2024, 7, 1)) + double(EncodeTime(12, 0, 0, 0));
    double with_ms = double(EncodeDate(2024, 7, 1)) + double(EncodeTime(12, 0, 0, 400));
    EXPECT_EQ(DateTimeToTm(with_ms), DateTimeToTm(value));
    // Noon in Berlin's summer time is 10:00 UTC on 1 July 2024.
    EXPECT_EQ(DateTimeToTm(value), 1719828000);
    hl_tm fields = DateTimeToStructTm(with_ms);
    // The record counts years from 1900 and months from 0, so 2024 is 124 and July is 6.
    EXPECT_EQ(fields.tm_year, 124);
    EXPECT_EQ(fields.tm_mon, 6);
    EXPECT_EQ(fields.tm_mday, 1);
    EXPECT_EQ(fields.tm_hour, 12);
    // 1 July 2024 was a Monday, so a computed weekday would be 1. The zero sum shows that these
    // fields keep their initial zeros.
    EXPECT_EQ(fields.tm_wday + fields.tm_yday + fields.tm_isdst + fields.tm_sec, 0);
}

TEST_F(TimeConv, UnrepresentableDatesGiveMinusOneNotNow) {
    use_zone("America/New_York");
    // 1969 lies before the time value's start, and 2100 beyond the signed 32-bit range, which ends
    // in January 2038.
    EXPECT_EQ(DateTimeToTm(EncodeDate(1969, 7, 20)), -1);
    EXPECT_EQ(DateTimeToTm(EncodeDate(2100, 1, 1)), -1);
    EXPECT_EQ(StartOfDay(-1), -1);
}

// A moment in a zone and the time value of the midnight that begins its local day.
struct DayStart {
    const char* zone;
    int32_t t;
    int32_t midnight;
};

TEST_F(TimeConv, StartOfDayIsLocalMidnightAlsoOnChangeDays) {
    // On change days the clock reading differs from the time elapsed since midnight. At 21:00 on
    // Berlin's spring day only 72000 seconds, 20 hours, have passed, so subtracting the clock time
    // would miss midnight by an hour.
    const DayStart cases[] = {
        {"UTC", 1719835200, 1719792000},
        // 2024-03-31 21:00 CEST, a spring change day: midnight was still winter time.
        {"Europe/Berlin", 1711911600, 1711839600},
        // 2024-10-27 20:00 CET, an autumn change day: midnight was still summer time.
        {"Europe/Berlin", 1730055600, 1729980000},
        {"Europe/Berlin", 1729980000, 1729980000},
        // 2024-03-10 22:00 EDT and 2024-11-03 22:00 EST.
        {"America/New_York", 1710122400, 1710046800},
        {"America/New_York", 1730689200, 1730606400},
        {"Asia/Kolkata", 1705359600, 1705343400},
    };
    for (const DayStart& c : cases) {
        use_zone(c.zone);
        EXPECT_EQ(StartOfDay(c.t), c.midnight) << c.zone << " " << c.t;
    }
}

TEST(TimeNoSeconds, UsesTheTwelveHourClock) {
    SetEnglishFormatSettings();
    // The 59 seconds must be cut, not rounded up to 1:06.
    double five_past_one = double(EncodeDate(2024, 7, 1)) + double(EncodeTime(13, 5, 59, 0));
    EXPECT_EQ(TimeNoSeconds(five_past_one), "1:05 " + TimePMString);
    double morning = double(EncodeDate(2024, 7, 1)) + double(EncodeTime(9, 30, 0, 0));
    EXPECT_EQ(TimeNoSeconds(morning), "9:30 " + TimeAMString);
}

TEST(TimeNoSeconds, IsTheHourMinutesAndMarkerPatternForEveryMinute) {
    SetEnglishFormatSettings();
    // The markers and the separator are globals shared with other tests, so they are kept here and
    // put back at the end.
    const AnsiString am = TimeAMString, pm = TimePMString;
    const char separator = TimeSeparator;
    const struct {
        const char* am;
        const char* pm;
        char separator;
    } settings[] = {{"AM", "PM", ':'}, {"vorm.", "nachm.", '.'}, {"", "", ':'}, {"a", "p", '\0'}};
    const double day = double(EncodeDate(2026, 3, 29));
    for (const auto& s : settings) {
        TimeAMString = s.am;
        TimePMString = s.pm;
        TimeSeparator = s.separator;
        // All 1440 minutes are compared with the general formatter, which serves as the reference.
        // The fourth value is negative, a date before TDateTime's day zero.
        for (int minute = 0; minute < 24 * 60; ++minute) {
            // The minute itself, late in it, and a value a duration's fraction of a day made.
            for (double value :
                 {day + minute / 1440.0, day + (minute * 60 + 59.999) / 86400.0,
                  day + minute * 60 / 86400.0 + 1800 / 86400.0, -day - minute / 1440.0})
                EXPECT_EQ(TimeNoSeconds(value), FormatDateTime("h:nn ampm", value))
                    << s.am << " " << minute << " " << value;
        }
    }
    TimeAMString = am;
    TimePMString = pm;
    TimeSeparator = separator;
}

} // namespace
