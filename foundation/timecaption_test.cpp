// Tests of duration captions, typed intervals and relative times, as tables of cases.
#include "foundation/timecaption.h"

#include "lang/lang.h"

#include <gtest/gtest.h>

namespace {

// One row for the caption and relative time tables. The value is in minutes for TimeCaption and in
// seconds for the other functions; the text must match exactly.
struct Caption {
    int value;
    const char* text;
};

TEST(TimeCaption, IsExactInMinutesHalfHoursHoursOrDays) {
    // 30 stays in minutes while 90 and 150 use half hours, and 1470 and 1500 pass a day without
    // being whole days. For -30 the remainder is -30, not 30, so it takes the minutes form.
    const Caption cases[] = {
        {0, "0 minutes"},   {1, "1 minute"},    {30, "30 minutes"},   {45, "45 minutes"},
        {60, "1 hour"},     {75, "75 minutes"}, {90, "1.5 hours"},    {150, "2.5 hours"},
        {120, "2 hours"},   {1440, "1 day"},    {2880, "2 days"},     {1470, "24.5 hours"},
        {1500, "25 hours"}, {4320, "3 days"},   {1410, "23.5 hours"}, {-30, "-30 minutes"},
    };
    for (const Caption& c : cases)
        EXPECT_EQ(TimeCaption(c.value), c.text) << c.value;
}

TEST(TimeCaption, SecondsUseMinutesOnlyForWholeMinutes) {
    // 90 seconds are no whole number of minutes and stay in seconds, while 5400 become 90 minutes
    // and take TimeCaption's half-hour form.
    const Caption cases[] = {{0, "0 minutes"},   {1, "1 second"},    {59, "59 seconds"},
                             {120, "2 minutes"}, {90, "90 seconds"}, {5400, "1.5 hours"},
                             {86400, "1 day"}};
    for (const Caption& c : cases)
        EXPECT_EQ(TimeCaptionSeconds(c.value), c.text) << c.value;
}

TEST(TimeCaption, ApproximationRoundsToTheLargestFittingUnit) {
    const int day = 86400;
    // Most rows stand in pairs on both sides of a switch. 84569 seconds round to 1409 minutes and
    // 23 hours; one second more gives 1410 minutes, 24 hours and so 1 day. 594 days give 1218 / 61
    // = 19 months, 595 give 20 and move on to years.
    const Caption cases[] = {
        {0, "0 seconds"},         {1, "1 second"},          {-5, "-5 seconds"},
        {59, "59 seconds"},       {60, "1 minute"},         {89, "1 minute"},
        {90, "2 minutes"},        {3569, "59 minutes"},     {3570, "1 hour"},
        {84569, "23 hours"},      {84570, "1 day"},         {13 * day, "13 days"},
        {14 * day, "2 weeks"},    {52 * day, "7 weeks"},    {53 * day, "2 months"},
        {365 * day, "12 months"}, {594 * day, "19 months"}, {595 * day, "2 years"},
        {2000 * day, "5 years"},
    };
    for (const Caption& c : cases)
        EXPECT_EQ(TimeCaptionApprox(c.value), c.text) << c.value;
}

// A typed text and the seconds expected for it, with -1 for a refused text.
struct Interval {
    const char* text;
    int seconds;
};

TEST(ParseTimeInterval, ReadsANumberAndOneUnitWord) {
    // The empty text gives 0, but "0" gives -1 because it has a number and no unit. The trailing
    // blank in "10 min " also refuses, since the unit word must match to the end of the text.
    const Interval cases[] = {
        {"10 min", 600},    {"1.5 hours", 5400},
        {"2DAYS", 172800},  {"0 min", 0},
        {"0", -1},          {"10", -1},
        {"10 min ", -1},    {" 10 min", -1},
        {"-5 min", -1},     {"", 0},
        {"3 Seconds", 3},   {"1 hour", 3600},
        {"2\tsecs", 2},     {"min", -1},
        {"10 minx", -1},    {"1.25 mins", 75},
        {"1 week", -1},     {"x10 min", -1},
        {"0.5 day", 43200},
    };
    for (const Interval& c : cases)
        EXPECT_EQ(ParseTimeInterval(c.text), c.seconds) << "'" << c.text << "'";
}

TEST(ParseTimeInterval, TinyNumbersStartingWithZeroReadAsZero) {
    // The number test refuses tiny values only when the text does not start with '0'.
    EXPECT_EQ(ParseTimeInterval("0.00001 sec"), 0);
    // The value is as small as the one above, but the text starts with '.', so it counts as having
    // no number.
    EXPECT_EQ(ParseTimeInterval(".00001 sec"), -1);
}

TEST(ParseTimeInterval, TakesTranslatedUnitWordsAndOnlyTheFirst998Characters) {
    lang_init();
    // With a translation in the table, both the translated and the English word must be accepted,
    // whatever the letter case.
    lang_htable_add("hours", "Stunden");
    EXPECT_EQ(ParseTimeInterval("2 stunden"), 7200);
    EXPECT_EQ(ParseTimeInterval("2 hours"), 7200);
    lang_free_current();
    // The 997 digits and the blank fill the 998 characters that are read, so "min" is cut off and
    // no unit remains.
    EXPECT_EQ(ParseTimeInterval(AnsiString(std::string(997, '1').c_str()) + " min"), -1);
}

TEST(ParseTimeIntervalCheckOne, SetsTheUnitOnlyOnAFullMatch) {
    int unit = 7;
    ParseTimeIntervalCheckOne("MINS", unit, "mins", 60);
    EXPECT_EQ(unit, 60);
    // "min" is only the beginning of "mins", so the unit must keep the 60 set before and not
    // become 1.
    ParseTimeIntervalCheckOne("min", unit, "mins", 1);
    EXPECT_EQ(unit, 60);
}

TEST(RelativeTime, NowCoversTheLastMinute) {
    // The window is lopsided: 2 is the last future second that reads "Now", while the past holds
    // it until -59, so the first "ago" text is already a whole minute.
    const Caption cases[] = {{2, "Now"},
                             {3, "in 3 seconds"},
                             {-59, "Now"},
                             {0, "Now"},
                             {-60, "1 minute ago"},
                             {7200, "in 2 hours"},
                             {-172800, "2 days ago"}};
    for (const Caption& c : cases)
        EXPECT_EQ(LibRelativeTimeText(c.value), c.text) << c.value;
}

TEST(RelativeTime, SecondFormSaysNowOnlyForZero) {
    // The same -59 that reads "Now" in the first form is spelled out here.
    const Caption cases[] = {{0, "Now"},
                             {1, "in 1 second"},
                             {-1, "1 second ago"},
                             {-59, "59 seconds ago"},
                             {90, "in 2 minutes"}};
    for (const Caption& c : cases)
        EXPECT_EQ(LibRelativeTimeText2(c.value), c.text) << c.value;
}

TEST(RelativeTime, UsesTheTranslatedFormats) {
    lang_init();
    // The format and the unit word are translated separately: 300 seconds give "5 Minuten", which
    // the format then places behind "vor".
    lang_htable_add("%s ago", "vor %s");
    lang_htable_add("minutes", "Minuten");
    EXPECT_EQ(LibRelativeTimeText(-300), "vor 5 Minuten");
    lang_free_current();
}

} // namespace
