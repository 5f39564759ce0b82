// Tables of the time texts, durations and parsers in fixed zones.
#include "baselib/timetext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Checks the time texts, durations and parsers against literal results in zones the tests choose
// themselves. The fixture sets one fixed zone before each test, so local fields do not depend on
// the machine, and a test that switches with Zone needs no cleanup. Many expectations share the
// instant kTuesday; texts of the present time are checked only by length or by a constant part.
class TimeText : public testing::Test {
  protected:
    void SetUp() override { Zone("EST5"); }
    // The order matters: TZ has to be in the environment before rtl_tzset reads it. The override
    // is cleared because a zone text left by an earlier test would replace the numeric offset in
    // date_rfc822.
    static void Zone(const char* tz) {
        setenv("TZ", tz, 1);
        rtl_tzset();
        tz_set_name("");
    }
};

constexpr time_t kTuesday = 1100000000; // 2004-11-09 11:33:20 UTC, 06:33:20 in EST

TEST_F(TimeText, Names) {
    EXPECT_STREQ("Jan", month_short(0));
    EXPECT_STREQ("Febuary", month_long(1));
    EXPECT_STREQ("Saturday", weekday_long(6));
    EXPECT_EQ(nullptr, month_short(12));
    EXPECT_EQ(nullptr, weekday_long(-1));
    struct Case {
        const char* text;
        int month;
    } cases[] = {{"dec", 11}, {"DECEMBER", 11}, {"12", 11}, {"xyz", 0}, {"feb", 1}, {"1", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.month, month_from_name(c.text)) << c.text;
    char out[100];
    EXPECT_STREQ("12 am", hour_text(24, out));
    EXPECT_STREQ("12 am", hour_text(0, out));
    EXPECT_STREQ("12 pm", hour_text(12, out));
    EXPECT_STREQ("11 pm", hour_text(23, out));
    EXPECT_EQ(nullptr, hour_text(25, out));
    EXPECT_STREQ(":05", minute_suffix(5, out));
    EXPECT_EQ(nullptr, minute_suffix(60, out));
}

TEST_F(TimeText, Layouts) {
    char out[100];
    EXPECT_STREQ("Tue, 09 Nov 2004 06:33:20 -0500", date_rfc822(out, kTuesday));
    tz_set_name("EST");
    EXPECT_STREQ("Tue, 09 Nov 2004 06:33:20 EST", date_rfc822(out, kTuesday));
    tz_set_name("");
    EXPECT_STREQ("Tuesday, 09 November 2004 at 06:33 am", date_long_at(out, kTuesday));
    EXPECT_STREQ("", date_long_at(out, 0));
    EXPECT_STREQ("9/11/2004 06:33 am", date_numeric(out, kTuesday, 1));
    EXPECT_STREQ("11/9/2004 06:33 am", date_numeric(out, kTuesday, 0));
    EXPECT_STREQ("Tuesday, 09 November 2004", date_long(out, kTuesday));
    EXPECT_STREQ("06:33 am", time_12h(out, kTuesday));
    EXPECT_STREQ("06:33", time_hhmm(out, kTuesday));
    // The year appears because 2004 is not the present year; otherwise the text would end in the
    // time.
    EXPECT_STREQ("Nov  9  2004", date_short_text(out, kTuesday));
    EXPECT_STREQ("Tue, 09 Nov 2004 11:33:20 GMT", date_rfc1123(out, kTuesday));
    EXPECT_STREQ("20041109113320", time_compact_utc(kTuesday));
    EXPECT_STREQ("Bad Time    ", date_rfc822(out, -5));
    char stamp[27];
    EXPECT_STREQ("Tue Nov 09 06:33:20 2004\n", ctime_copy(kTuesday, stamp));
    // Two digits of the day, a blank and eight characters of time make 11; the hundredths add
    // three more.
    EXPECT_EQ(11u, strlen(now_day_time(out)));
    EXPECT_EQ(14u, strlen(time_stamp_cs(out)));
    EXPECT_EQ(5u, strlen(now_hhmm(out)));
    EXPECT_GE(now_mday(), 1);
    EXPECT_NE(nullptr, strstr(date_log_text(out), " -0500"));
    rtl_tm f;
    ASSERT_NE(nullptr, gmtime_copy(kTuesday, &f));
    EXPECT_EQ(11, f.tm_hour);
    EXPECT_EQ(nullptr, localtime_copy(-1, &f));
}

// A conversion that fails gives -1, and what is computed from a conversion refuses it.
TEST_F(TimeText, FailedConversionsGiveMinusOneAndNothingIsComputedWithIt) {
    // With CET-1 at 1800 the UTC fields say 00:30, which as local time is -1800 and fails, so the
    // offset is 0. At 3600 they say 01:00, which is exactly 0 and valid, so the offset is 3600 -
    // 0.
    struct Row {
        const char* zone;
        time_t t;
        long offset;
    } rows[] = {
        {"EST5", kTuesday, -18000},
        {"EST5", 0, -18000},
        // 1970-01-01 00:00 UTC read as local time east of Greenwich is before 1970: that
        // conversion fails, and no offset is worked out from its -1.
        {"CET-1", 0, 0},
        {"CET-1", 1800, 0},
        {"CET-1", 3600, 3600},
    };
    for (const Row& row : rows) {
        Zone(row.zone);
        EXPECT_EQ(row.offset, tz_offset_at(row.t)) << row.zone << " " << row.t;
    }
    Zone("EST5");
    // Midnight of this day in EST is -68400, hence the -1; the following midnight is 05:00 UTC,
    // hence 18000.
    EXPECT_EQ(-1, date_dmy_parse("31/12/1969"));
    EXPECT_EQ(18000, date_dmy_parse("1/1/1970"));
}

TEST_F(TimeText, MailDateCarriesFractionalOffsets) {
    // A TZ value counts west of Greenwich, so IST-5:30 lies east and prints +0530, with 11:33:20
    // becoming 17:03:20. LINT-14 also moves the date on to Wednesday.
    struct Case {
        const char* zone;
        const char* expected;
    } cases[] = {
        {"IST-5:30", "Tue, 09 Nov 2004 17:03:20 +0530"},
        {"NPT-5:45", "Tue, 09 Nov 2004 17:18:20 +0545"},
        {"NST3:30", "Tue, 09 Nov 2004 08:03:20 -0330"},
        {"UTC0", "Tue, 09 Nov 2004 11:33:20 +0000"},
        {"LINT-14", "Wed, 10 Nov 2004 01:33:20 +1400"},
        {"SST11", "Tue, 09 Nov 2004 00:33:20 -1100"},
    };
    char out[100];
    for (const Case& c : cases) {
        Zone(c.zone);
        EXPECT_STREQ(c.expected, date_rfc822(out, kTuesday)) << c.zone;
    }
}

TEST_F(TimeText, DaylightSavingZone) {
    Zone("EST5EDT,M3.2.0,M11.1.0");
    char out[100];
    EXPECT_STREQ("Thu, 01 Jul 2004 08:00:00 -0400", date_rfc822(out, 1088683200));
    // The standard offset is expected although the zone has a daylight rule; -0400 belongs to the
    // July instant only.
    EXPECT_EQ(18000, tz_offset_west());
    EXPECT_STREQ("EST", tz_name(out, 100));
    EXPECT_STREQ("ES", tz_name(out, 3));
    Zone("<PaSt>8");
    EXPECT_STREQ("PS", tz_name_initials(out, 10));
    EXPECT_STREQ("P", tz_name_initials(out, 2));
}

TEST_F(TimeText, Durations) {
    // 400 seconds are 6.67 minutes and round to 7, but with exact they stay seconds. Likewise
    // 7776000 is 3 months of 30 days, yet with exact stays 90 days, which are no whole number of
    // weeks.
    struct Case {
        int seconds;
        int exact;
        const char* text;
    } cases[] = {
        {90, 0, "90 seconds"},   {3600, 0, "1 hour"},        {86400, 0, "1 day"},
        {400, 0, "7 minutes"},   {7776000, 0, "3 months"},   {7776000, 1, "90 days"},
        {0, 0, "0 minutes"},     {-5, 1, "0 minutes"},       {1, 0, "1 second"},
        {604800, 0, "1 week"},   {3 * 604800, 0, "3 weeks"}, {365 * 86400, 0, "1 year"},
        {400, 1, "400 seconds"}, {60, 0, "1 minute"},
    };
    char out[100];
    for (const Case& c : cases)
        EXPECT_STREQ(c.text, duration_words(c.seconds, out, c.exact)) << c.seconds;
    EXPECT_STREQ("01:01:01", duration_hms(3661, out));
    EXPECT_STREQ("--:--:--", duration_hms(100001 * 3600, out));
    EXPECT_STREQ("(now)   ", duration_hms(-3600, out));
    // Fractions and upper-case units count too: 1.5h is 5400. 99999 years would overflow an int,
    // so the cap is expected.
    struct Parse {
        const char* text;
        int seconds;
    } parses[] = {{"2 mo", 5184000}, {"3Y", 94608000}, {"5m", 300}, {"1.5h", 5400},
                  {"2 d", 172800},   {"1w", 604800},   {"45", 45},  {"99999y", 2147483646}};
    for (const Parse& p : parses)
        EXPECT_EQ(p.seconds, duration_parse(p.text)) << p.text;
}

TEST_F(TimeText, Parsing) {
    EXPECT_EQ(784111777, rfc1123_date_parse("Sun, 06 Nov 1994 08:49:37 GMT"));
    EXPECT_EQ(0, rfc1123_date_parse("Sun, 06 Nov 1994 08:49:37 UTC"));
    EXPECT_EQ(0, rfc1123_date_parse("short"));
    // Taking 06:33:20 off kTuesday leaves its local midnight. The year 104 below means 1900 + 104,
    // the same day.
    EXPECT_EQ(kTuesday - (6 * 3600 + 33 * 60 + 20), date_dmy_parse("9/nov/2004"));
    EXPECT_EQ(kTuesday - (6 * 3600 + 33 * 60 + 20), date_dmy_parse("9/11/104"));
    EXPECT_EQ(0, date_dmy_parse("9-11-2004"));
    EXPECT_EQ(-18000, tz_offset_at(kTuesday));
    long long first = ms_clock();
    // The clock starts one day in, which is 86,400,000 ms. Two calls may fall in the same
    // millisecond, so equality is allowed.
    EXPECT_GE(first, 86400000LL);
    EXPECT_GE(ms_clock(), first);
    EXPECT_EQ(kTuesday, to_server_time(kTuesday));
    EXPECT_EQ(kTuesday, from_server_time(kTuesday));
}

} // namespace
