// Tables of the calendar's date rules and the mail date reader, each run under the zones of
// New York, Berlin, Sydney, UTC and Kolkata (TZ set in this process).
#include "calendar/model/dates.h"

#include "foundation/timebind.h"

#include "calendar/model/dates_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using Dates = ZoneTest;

// Builds a record from a full year and a month counted from 1, storing the year less 1900 and the
// month less 1 as hl_tm expects. It normalises nothing, so fields(2024, 13, 1) holds tm_mon 12 and
// fields(2024, 1, 32) holds tm_mday 32. The day-number test relies on such values arriving
// unchanged.
hl_tm fields(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    hl_tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return tm;
}

TEST_F(Dates, LeapYearsMonthLengthsAndWeekdaysInEveryZone) {
    for (const char* zone : kTestZones) {
        use_zone(zone);
        const struct {
            int year;
            bool leap;
        } leaps[] = {{1900, false}, {2000, true}, {2004, true}, {2100, false}, {2023, false}};
        for (const auto& c : leaps)
            EXPECT_EQ(date_is_leap_year(c.year), c.leap) << zone << " " << c.year;
        // January and December both have 31 days, so the rows for months 0, -3 and 13 show that an
        // outside month is pulled into range, but not to which end.
        const struct {
            int month, year, days;
        } lengths[] = {{2, 2000, 29}, {2, 1900, 28},  {2, 2004, 29}, {2, 2005, 28},
                       {0, 2005, 31}, {13, 2005, 31}, {4, 2005, 30}, {-3, 2005, 31}};
        for (const auto& c : lengths)
            EXPECT_EQ(date_days_in_month(c.month, c.year), c.days) << zone << " " << c.month;
        // Year 104 means 2004, and 1901 is the lowest value read as a full year. For 5 December
        // 2004 the day count is 12757, and (12757 + 4) mod 7 is 0, Sunday. For 1 January 1901 the
        // count is -25202, and only a floored remainder turns -25198 into 2, Tuesday; plain %
        // would give a negative number.
        const struct {
            int year, month, day, weekday;
        } weekdays[] = {{2004, 12, 5, 0}, {104, 12, 5, 0},  {1970, 1, 1, 4},  {2000, 2, 29, 2},
                        {2005, 1, 10, 1}, {2024, 3, 10, 0}, {2038, 1, 19, 2}, {1901, 1, 1, 2}};
        for (const auto& c : weekdays)
            EXPECT_EQ(date_weekday(c.year, c.month, c.day), c.weekday)
                << zone << " " << c.year << "-" << c.month << "-" << c.day;
    }
}

// Checks date_local_to_utc against fixed moments, so an error shared by the conversion and its
// inverse cannot cancel out. In New York 02:30 on 10 March does not exist and gives the same value
// as 01:30 standard time, which is 06:30 UTC. Sydney's year runs the other way: its skipped hour
// is in October and its repeated one in April.
TEST_F(Dates, LocalTimesSkippedAndRepeatedByDaylightSavingConvert) {
    // Each zone's own change days; UTC and Kolkata have none, so their times are exact.
    const struct {
        const char* zone;
        // The month counts from 1 here, so the direct calls below subtract 1, while fields() does
        // that itself.
        int year, month, day, hour, minute;
        int32_t utc;
    } cases[] = {
        // The skipped hour comes out one hour earlier; a time after the change is itself.
        {"America/New_York", 2024, 3, 10, 2, 30, 1710052200},
        {"America/New_York", 2024, 3, 10, 1, 30, 1710052200},
        {"America/New_York", 2024, 3, 10, 10, 0, 1710079200},
        // The repeated hour gives its standard-time instance.
        {"America/New_York", 2024, 11, 3, 1, 30, 1730615400},
        {"Europe/Berlin", 2024, 3, 31, 2, 30, 1711845000},
        {"Europe/Berlin", 2024, 3, 31, 10, 0, 1711872000},
        {"Europe/Berlin", 2024, 10, 27, 2, 30, 1729992600},
        {"Australia/Sydney", 2024, 10, 6, 2, 30, 1728142200},
        {"Australia/Sydney", 2024, 10, 6, 10, 0, 1728169200},
        {"Australia/Sydney", 2024, 4, 7, 2, 30, 1712421000},
        {"UTC", 2024, 3, 10, 2, 30, 1710037800},
        {"UTC", 2024, 3, 10, 10, 0, 1710064800},
        {"Asia/Kolkata", 2024, 3, 10, 2, 30, 1710018000},
        {"Asia/Kolkata", 2024, 3, 10, 10, 0, 1710045000},
    };
    for (const auto& c : cases) {
        use_zone(c.zone);
        EXPECT_EQ(date_local_to_utc(c.year, c.month - 1, c.day, c.hour, c.minute, 0), c.utc)
            << c.zone << " " << c.month << "-" << c.day << " " << c.hour << ":" << c.minute;
        // The same date with its year since 1900 must give the same moment. The record form
        // depends on this, because date_tm_to_utc hands tm_year on as it stands.
        EXPECT_EQ(date_local_to_utc(c.year - 1900, c.month - 1, c.day, c.hour, c.minute, 0), c.utc)
            << c.zone << " years since 1900";
        EXPECT_EQ(date_tm_to_utc(fields(c.year, c.month, c.day, c.hour, c.minute)), c.utc)
            << c.zone;
    }
}

// Month 6 is July in these calls, a time of year without a clock change in the zones tested, so
// each spelling of 11:00 has to give one and the same moment.
TEST_F(Dates, OverflowingFieldsCarryUpwards) {
    for (const char* zone : kTestZones) {
        use_zone(zone);
        const int32_t hour_later = date_local_to_utc(2024, 6, 15, 11, 0, 0);
        EXPECT_EQ(date_local_to_utc(2024, 6, 15, 10, 0, 3600), hour_later) << zone;
        EXPECT_EQ(date_local_to_utc(2024, 6, 15, 10, 60, 0), hour_later) << zone;
        // Hour 35 of the 14th is 24 + 11, so the carry passes through the hours into the day and
        // reaches 11:00 on the 15th.
        EXPECT_EQ(date_local_to_utc(2024, 6, 14, 35, 0, 0), hour_later) << zone;
        EXPECT_EQ(date_local_to_utc(2024, 6, 15, 0, 0, 11 * 3600), hour_later) << zone;
        // Seconds past midnight land on their hour also on a change day.
        EXPECT_EQ(date_local_to_utc(2024, 2, 10, 0, 0, 10 * 3600),
                  date_local_to_utc(2024, 2, 10, 10, 0, 0))
            << zone;
    }
}

// Each layer reports a refusal in its own way: date_local_to_utc gives -1, the TDateTime helper
// 0.0 and the mail reader 0. The year 2040 lies past the end of signed 32-bit seconds in January
// 2038. Midnight of 30 December 1969 is two days before the epoch, far enough to stay negative
// whatever the zone's offset.
TEST_F(Dates, ConversionsThatCannotRepresentTheDateAreRefused) {
    for (const char* zone : kTestZones) {
        use_zone(zone);
        EXPECT_EQ(date_local_to_utc(2040, 0, 1, 0, 0, 0), -1) << zone;
        EXPECT_EQ(date_local_to_utc(1969, 11, 30, 0, 0, 0), -1) << zone;
        EXPECT_EQ(double(CalendarAdjustTimeUsingSecondsPastMidnight(TDateTime(2040, 1, 1), 3600)),
                  0.0)
            << zone;
        // The reader already stops at the -1 from its local conversion, before it looks at the
        // zone word.
        EXPECT_EQ(date_parse_rfc822("1 Jan 2040 00:00:00 +0000"), 0) << zone;
        EXPECT_EQ(date_parse_rfc822("30 Dec 1969 00:00:00 +0000"), 0) << zone;
    }
}

// date_day_number works on the calendar fields alone, so the differences must be whole days even
// where a day lasts 23 or 25 hours. Dividing a difference of UTC seconds by 86400 would lose a day
// across a spring change.
TEST_F(Dates, DayNumbersCountCalendarDaysAcrossChanges) {
    const struct {
        // The span starting at 23:59:59 still counts 2 days, because the hour is ignored: noon
        // plus 59 minutes and 59 seconds is 46799 seconds, below the 86400 that would carry into
        // the next day.
        hl_tm a, b;
        int difference;
    } spans[] = {
        {fields(2024, 3, 9), fields(2024, 3, 11), 2},
        {fields(2024, 3, 30), fields(2024, 4, 1), 2},
        {fields(2024, 10, 5), fields(2024, 10, 7), 2},
        {fields(2024, 11, 2, 23, 59, 59), fields(2024, 11, 4), 2},
        {fields(2024, 1, 1), fields(2025, 1, 1), 366},
        {fields(2023, 1, 1), fields(2024, 1, 1), 365},
        {fields(2024, 2, 28), fields(2024, 3, 1), 2},
        {fields(2023, 2, 28), fields(2023, 3, 1), 1},
    };
    for (const char* zone : kTestZones) {
        use_zone(zone);
        EXPECT_EQ(date_day_number(fields(1970, 1, 1)), 0) << zone;
        EXPECT_EQ(date_day_number(fields(1970, 1, 2)), 1) << zone;
        EXPECT_EQ(date_day_number(fields(2004, 12, 5, 23, 30)), 12757) << zone;
        // Out-of-range days carry as the conversions carry them.
        EXPECT_EQ(date_day_number(fields(2024, 1, 32)), date_day_number(fields(2024, 2, 1)))
            << zone;
        // Month 13 is stored as tm_mon 12, which carries one year and leaves January 2025.
        EXPECT_EQ(date_day_number(fields(2024, 13, 1)), date_day_number(fields(2025, 1, 1)))
            << zone;
        for (const auto& s : spans)
            EXPECT_EQ(date_day_number(s.b) - date_day_number(s.a), s.difference)
                << zone << " " << s.a.tm_mon + 1 << "-" << s.a.tm_mday;
        // The day of every local midnight of March and November 2024 is one more than the
        // day before's, whatever changes fall in them.
        for (int32_t t = date_local_to_utc(2024, 2, 1, 0, 0, 0), last = -1, days = 0; days < 62;
             ++days, t = date_local_to_utc(2024, 2, 1 + days, 0, 0, 0)) {
            // The loop takes days from 0 to 61, and the day of month 1 + days carries from March
            // through April to 1 May. Each midnight is converted afresh from its date; adding
            // 86400 to t would drift off midnight after a clock change.
            hl_tm local;
            ASSERT_NE(timelib_localtime_copy(&t, &local), nullptr);
            const int day = date_day_number(local);
            // The first round has no day before it to compare with. The value -1 can mark that,
            // since day numbers in 2024 are near 19800.
            if (last != -1) {
                EXPECT_EQ(day, last + 1) << zone << " " << days;
            }
            last = day;
        }
    }
}

TEST_F(Dates, LocalOffsetIsEastOfGreenwich) {
    const struct {
        const char* zone;
        // The names fit the northern half of the world: winter is the offset in January and summer
        // the one in July. Sydney therefore has its larger daylight offset, 39600, under winter.
        int32_t winter, summer;
    } cases[] = {{"America/New_York", -18000, -14400},
                 {"Europe/Berlin", 3600, 7200},
                 {"Australia/Sydney", 39600, 36000},
                 {"UTC", 0, 0},
                 {"Asia/Kolkata", 19800, 19800}};
    for (const auto& c : cases) {
        use_zone(c.zone);
        EXPECT_EQ(date_local_offset(1705320000), c.winter) << c.zone; // 2024-01-15 12:00 UTC
        EXPECT_EQ(date_local_offset(1721044800), c.summer) << c.zone; // 2024-07-15 12:00 UTC
    }
}

// Each false pair differs in just one field, first the month, then the year, then the day, so
// leaving out one of the three comparisons makes a check fail.
TEST_F(Dates, SameDayComparesTheDateAlone) {
    EXPECT_TRUE(tm_same_day(fields(2024, 3, 10, 0), fields(2024, 3, 10, 23, 59)));
    EXPECT_FALSE(tm_same_day(fields(2024, 3, 10), fields(2024, 4, 10)));
    EXPECT_FALSE(tm_same_day(fields(2024, 3, 10), fields(2023, 3, 10)));
    const hl_tm a = fields(2024, 3, 10, 5), b = fields(2024, 3, 11, 5);
    EXPECT_FALSE(tm_same_dayp(&a, &b));
    EXPECT_TRUE(tm_same_dayp(&a, &a));
}

TEST_F(Dates, EditorTimesOfDay) {
    for (const char* zone : kTestZones) {
        use_zone(zone);
        // The 900 milliseconds are dropped, not rounded up: 18:30:15.900 gives 66615.
        EXPECT_EQ(DateTimeToSecondsPastMidnight(double(TDateTime(2024, 3, 10)) +
                                                double(TDateTime(18, 30, 15, 900))),
                  18 * 3600 + 30 * 60 + 15);
        // The time already in the date is replaced, not added to: 06:00 with 34200 seconds gives
        // 09:30. A count of 90000 runs on to 01:00 of the next day. The last three dates are
        // change days in New York, Berlin and Sydney, where 36000 must still show as 10:00 on the
        // clock.
        const struct {
            TDateTime date;
            int seconds;
            TDateTime expected;
        } cases[] = {
            {TDateTime(2024, 6, 15) + 0.25, 34200, TDateTime(2024, 6, 15) + 34200 / 86400.0},
            {TDateTime(2024, 6, 15), 86400 + 3600, TDateTime(2024, 6, 16) + 1 / 24.0},
            {TDateTime(2024, 3, 10) + 0.5, 36000, TDateTime(2024, 3, 10) + 10 / 24.0},
            {TDateTime(2024, 3, 31), 36000, TDateTime(2024, 3, 31) + 10 / 24.0},
            {TDateTime(2024, 10, 6), 36000, TDateTime(2024, 10, 6) + 10 / 24.0},
        };
        // The tolerance of 1e-6 day is under a tenth of a second: it absorbs rounding of the day
        // fraction, yet an error of one second still fails.
        for (const auto& c : cases)
            EXPECT_NEAR(double(CalendarAdjustTimeUsingSecondsPastMidnight(c.date, c.seconds)),
                        double(c.expected), 1e-6)
                << zone << " " << c.seconds;
    }
}

// A text with a zone must give one moment whatever the local zone is, although the reader also
// converts the fields locally for its range and 27-hour checks. For 02:30 -0500 on 10 March the
// result is 07:30 UTC; taken from the local conversion in New York, which moves 02:30 to 01:30, it
// would be an hour off.
TEST_F(Dates, MailDatesGiveTheirMomentInEveryZone) {
    const struct {
        // Years 04 and 2004 both become 104 inside the reader, and 1900 becomes 0, which is
        // refused. The word xyz counts as a zone of 0, so that text is UTC and not local time.
        const char* text;
        int32_t utc;
    } cases[] = {
        {"Sun, 5 Dec 2004 10:00:00 -0500", 1102258800},
        {"Sun, 5 Dec 2004 10:00:00 EST", 1102258800},
        {"Sun, 5 Dec 04 10:00:00 -0500", 1102258800},
        {"Sun,5 Dec 2004 10:00:00 est", 1102258800},
        {"5 Dec 2004 10:00:00 -0500", 1102258800},
        {"Sun, 05 12 2004 10:00:00 -0500", 1102258800},
        {"Sun,  5  Dec  2004\t10:00:00\n-0500", 1102258800},
        {"Sun, 5 Dec 2004 10:00:00 +0000 (GMT)", 1102240800},
        {"Sun, 5 Dec 2004 15:30:00 +05:30", 1102240800},
        {"Sun, 5 Dec 2004 11:00 CET", 1102240800},
        {"Sun, 5 Dec 2004 10:00:00 xyz", 1102240800},
        {"Sun, 5 Dec 2004 10:00:00 Z", 1102240800},
        {"Sun, 5 Dec 2004 1000 +0000", 1102240800},
        {"5 Dec 2004 10 +0000", 1102240800},
        // Daylight names carry their summer offsets.
        {"Mon, 1 Jul 2024 08:00:00 EDT", 1719835200},
        {"Mon, 1 Jul 2024 13:00:00 BST", 1719835200},
        {"Mon, 1 Jul 2024 05:00:00 PDT", 1719835200},
        {"Mon, 1 Jul 2024 14:00:00 CEST", 1719835200},
        {"Mon, 1 Jul 2024 22:00:00 +1000", 1719835200},
        // Moments in the hours New York's clock skips and repeats.
        {"Sun, 10 Mar 2024 02:30:00 -0500", 1710055800},
        {"Sun, 3 Nov 2024 01:30:00 -0400", 1730611800},
        {"Sun, 3 Nov 2024 01:30:00 -0500", 1730615400},
        {"Sun, 31 Mar 2024 02:30:00 +0100", 1711848600},
        // Unreadable texts.
        {"", 0},
        {"Sun,", 0},
        {"Sun, 0 Dec 2004 10:00:00 -0500", 0},
        {"Sun, 5 Dec", 0},
        {"5 Dec", 0},
        {"Sun, 5 0 2004", 0},
        {"Sun, 5 Dec 1900 10:00:00 +0000", 0},
    };
    for (const char* zone : kTestZones) {
        use_zone(zone);
        for (const auto& c : cases)
            EXPECT_EQ(date_parse_rfc822(c.text), c.utc) << zone << " [" << c.text << "]";
    }
}

TEST_F(Dates, MailDatesWithoutAZoneAreLocalTime) {
    const struct {
        const char* zone;
        int32_t midnight;
    } cases[] = {{"America/New_York", 1102222800},
                 {"Europe/Berlin", 1102201200},
                 {"Australia/Sydney", 1102165200},
                 {"UTC", 1102204800},
                 {"Asia/Kolkata", 1102185000}};
    for (const auto& c : cases) {
        use_zone(c.zone);
        EXPECT_EQ(date_parse_rfc822("5 Dec 2004"), c.midnight) << c.zone;
        EXPECT_EQ(date_parse_rfc822("Sun, 5 Dec 2004"), c.midnight) << c.zone;
        EXPECT_EQ(date_parse_rfc822("Sun, 5 Dec 2004 10:00:00"), c.midnight + 36000) << c.zone;
        // The word is taken as the time of day, not as a zone. Having three characters, it gives
        // its hour from the first one, and a letter there reads as 0, hence local midnight.
        EXPECT_EQ(date_parse_rfc822("Sun, 5 Dec 2004 bad"), c.midnight) << c.zone;
    }
    // A zone more than 27 hours from the local clock is read as local time; within that, as
    // the zone says.
    use_zone("UTC");
    // +3000 is 108000 seconds. Seen from UTC the distance exceeds the limit of 97200, so 10:00 is
    // read as local time.
    EXPECT_EQ(date_parse_rfc822("Sun, 5 Dec 2004 10:00:00 +3000"), 1102240800);
    use_zone("Australia/Sydney");
    // Sydney is 39600 seconds east, which leaves a distance of 68400, within the limit. The zone
    // is then applied: 1102240800 - 108000 = 1102132800.
    EXPECT_EQ(date_parse_rfc822("Sun, 5 Dec 2004 10:00:00 +3000"), 1102132800);
}

TEST_F(Dates, ZoneWordsAndNames) {
    // A sign counts only before digits, so -EST equals EST. Five digits do not parse as a time and
    // give 0, and (GMT) matches no name because its parentheses are compared too.
    const struct {
        const char* word;
        int value;
    } values[] = {
        {"-0500", -18000},     {"+0530", 19800}, {"+05:30", 19800}, {"0100", 3600},
        {"-05:30:15", -19815}, {"+00", 0},       {"-12345", 0},     {"EST", -18000},
        {"-EST", -18000},      {"(GMT)", 0},     {"xyz", 0},        {"", 0},
    };
    for (const auto& c : values)
        EXPECT_EQ(date_zone_value(c.word), c.value) << c.word;
    // A name must match as a whole, so ES and estx give 0. The table holds minutes west, hence the
    // turned sign: nst with 210 gives -12600.
    const struct {
        const char* name;
        int value;
    } names[] = {
        {"gmt", 0},      {"UTC", 0},       {"bst", 3600},    {"nst", -12600}, {"ndt", -9000},
        {"ast", -14400}, {"adt", -10800},  {"est", -18000},  {"edt", -14400}, {"EDT", -14400},
        {"cst", -21600}, {"cdt", -18000},  {"mst", -25200},  {"mdt", -21600}, {"pst", -28800},
        {"pdt", -25200}, {"akst", -32400}, {"akdt", -28800}, {"hst", -36000}, {"hadt", -32400},
        {"cet", 3600},   {"cest", 7200},   {"mez", 3600},    {"mezt", 7200},  {"eet", 7200},
        {"msk", 10800},  {"msd", 14400},   {"jst", 32400},   {"kdt", 36000},  {"cast", 34200},
        {"cadt", 37800}, {"east", 36000},  {"eadt", 39600},  {"nzst", 43200}, {"nzdt", 46800},
        {"z", 0},        {"a", 0},         {"Y", 0},         {"ES", 0},       {"estx", 0},
    };
    for (const auto& c : names)
        EXPECT_EQ(date_zone_name_offset(c.name), c.value) << c.name;
}

// Only the text after the last blank is looked at. A colon there makes it a time of day, so +05:30
// gives 0 here although date_zone_value reads it as 19800, and a lone -0500 has no blank before
// it.
TEST_F(Dates, LastWordZoneOfADateText) {
    const struct {
        const char* text;
        int offset;
    } cases[] = {
        {"Sun, 5 Dec 2004 10:00:00 -0500", -18000},
        {"Sun, 5 Dec 2004 10:00:00", 0},
        {"Sun, 5 Dec 2004 10:00:00 EDT", -14400},
        {"Sun, 5 Dec 2004 10:00:00 +0000 (GMT)", 0},
        {"-0500", 0},
        {"x +05:30", 0},
        {"x +0530", 19800},
    };
    for (const auto& c : cases)
        EXPECT_EQ(date_zone_offset(c.text), c.offset) << c.text;
}

// The word's length chooses its reading: 930 is hour 9 with no minutes, while 0930 is 9:30. Ranges
// are not checked, so second 60 comes back as it is and is left for the conversion to carry.
TEST_F(Dates, TimesOfDayFromOneWord) {
    const struct {
        const char* word;
        bool ok;
        int hour, minute, second;
    } cases[] = {
        {"10:00:00", true, 10, 0, 0}, {"7:5", true, 7, 5, 0},   {"23:59:60", true, 23, 59, 60},
        {"930", true, 9, 0, 0},       {"0930", true, 9, 30, 0}, {"12", true, 12, 0, 0},
        {"12345", false, 0, 0, 0},    {"1", false, 0, 0, 0},    {"", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting from -1 shows that date_parse_time sets all three values itself, also when it
        // returns false.
        int hour = -1, minute = -1, second = -1;
        EXPECT_EQ(date_parse_time(c.word, hour, minute, second), c.ok) << c.word;
        EXPECT_EQ(hour, c.hour) << c.word;
        EXPECT_EQ(minute, c.minute) << c.word;
        EXPECT_EQ(second, c.second) << c.word;
    }
}

} // namespace
