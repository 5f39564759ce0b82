// Tests of calendar date arithmetic, relative day names and the translated names.
#include "foundation/calendardate.h"

#include "lang/lang.h"
#include "platform/rtl/clock.h"

#include <gtest/gtest.h>

namespace {

TDateTime day(int year, int month, int mday) {
    return EncodeDate(year, month, mday);
}

// A fixed moment, so that the results do not depend on when the tests run (near midnight the
// real clock can move between two readings); at the end of a year "Tomorrow" is in the next.
struct FixedClock {
    // Tests that compare with today create this first and keep it to their end; the destructor
    // puts the real clock back on every way out of the test.
    FixedClock() { rtl_clock_set_local(2024, 12, 31, 23, 59, 30, 0); }
    ~FixedClock() { rtl_clock_real(); }
};

TEST(RelativeDate, NamesOnlyYesterdayTodayAndTomorrow) {
    FixedClock clock;
    const double today = day(2024, 12, 31);
    // Late in the evening is still today, since only the whole day number counts.
    EXPECT_EQ(RelativeDate(today + 23.99 / 24), "Today");
    EXPECT_EQ(RelativeDate(today), "Today");
    EXPECT_EQ(RelativeDate(today - 1), "Yesterday");
    EXPECT_EQ(RelativeDate(today + 1 + 0.5), "Tomorrow");
    EXPECT_EQ(RelativeDate(day(2025, 1, 1)), "Tomorrow");
    EXPECT_EQ(RelativeDate(today + 2), "");
    // December 29 just before midnight lies little more than a day before today starts, but its
    // day number is two lower, so it has no name.
    EXPECT_EQ(RelativeDate(today - 2 + 0.99), "");
}

TEST(RelativeDate, DateTextsPreferTheRelativeName) {
    FixedClock clock;
    // The month and weekday names in the formatted texts come from the format settings, so these
    // are set to English before the texts are compared.
    SetEnglishFormatSettings();
    EXPECT_EQ(DateFormatLong(Date()), "Today");
    EXPECT_EQ(ShortDateFormatWithWeekDay(Date() - 1), "Yesterday");
    EXPECT_EQ(DateFormatLong(day(2024, 3, 5)), "Tuesday, March 5, 2024");
    EXPECT_EQ(ShortDateFormatWithWeekDay(day(2024, 3, 5) + 0.75), "Tue, Mar 5, 2024");
    // Three days ahead is January 3, 2025, outside the named days, so the formatted date must come
    // back.
    const double ahead = Date() + 3;
    EXPECT_EQ(DateFormatLong(ahead), FormatDateTime("dddd, mmmm d, yyyy", ahead));
}

TEST(RelativeDate, TranslationsAreUsed) {
    FixedClock clock;
    lang_init();
    lang_htable_add("Tomorrow", "Morgen");
    // The key must be spelled as in the month table, or the lookup would not find this entry.
    lang_htable_add("Febuary", "Februar");
    EXPECT_EQ(RelativeDate(Date() + 1), "Morgen");
    EXPECT_EQ(GuiTimeMonthName(2), "Februar");
    // The entries added here must not outlive the test, because other tests expect the English
    // keys back.
    lang_free_current();
}

// One move and the date it must reach; the three numbers are passed to AdjustDate in this order.
struct Move {
    TDateTime from;
    int years, months, days;
    TDateTime to;
};

// The rows cover clamping at both ends of a month, carries over a year end in both directions, and
// long moves by days alone. May 3, 2024 less one month and 10 days is day -7 of April and stops at
// April 1. Less 17 months it is month -12 of 2024, which is December 2022.
TEST(AdjustDate, MovesKeepTheDayInsideTheMonth) {
    const Move moves[] = {
        {day(2024, 1, 31), 0, 1, 0, day(2024, 2, 29)},
        {day(2023, 1, 31), 0, 1, 0, day(2023, 2, 28)},
        {day(2024, 2, 29), 1, 0, 0, day(2025, 2, 28)},
        {day(2024, 2, 29), -1, 0, 0, day(2023, 2, 28)},
        {day(2024, 3, 31), 0, -1, 0, day(2024, 2, 29)},
        {day(2024, 1, 15), 0, -1, 0, day(2023, 12, 15)},
        {day(2024, 12, 31), 0, 0, 1, day(2025, 1, 1)},
        {day(2024, 1, 1), 0, 0, -1, day(2023, 12, 31)},
        {day(2024, 3, 1), 0, 0, -1, day(2024, 2, 29)},
        {day(2023, 3, 1), 0, 0, -1, day(2023, 2, 28)},
        {day(2024, 1, 31), 0, 1, 5, day(2024, 2, 29)},
        {day(2024, 1, 30), 0, 0, 400, day(2025, 3, 5)},
        {day(2024, 3, 10), 0, 0, -70, day(2023, 12, 31)},
        {day(2024, 11, 30), 0, 3, 0, day(2025, 2, 28)},
        {day(2024, 5, 3), 0, -1, -10, day(2024, 4, 1)},
        {day(2024, 5, 3), 0, -17, 0, day(2022, 12, 3)},
    };
    for (const Move& m : moves)
        EXPECT_EQ(double(AdjustDate(m.from, m.years, m.months, m.days)), double(m.to))
            << DateToStr(m.from) << " by " << m.years << "/" << m.months << "/" << m.days;
    // The four short forms are checked separately, since the rows above call AdjustDate directly.
    EXPECT_EQ(double(NextMonth(day(2024, 1, 31))), double(day(2024, 2, 29)));
    EXPECT_EQ(double(PreviousMonth(day(2024, 1, 15))), double(day(2023, 12, 15)));
    EXPECT_EQ(double(NextYear(day(2024, 2, 29))), double(day(2025, 2, 28)));
    EXPECT_EQ(double(PreviousYear(day(2024, 6, 1))), double(day(2023, 6, 1)));
}

// 10:30 is the fraction 0.4375 of a day. It must survive a move that also clamps the day from 31
// to 28.
TEST(AdjustDate, CarriesTheTimeOfDay) {
    const double half_past_ten = 10.5 / 24;
    EXPECT_DOUBLE_EQ(double(NextMonth(double(day(2023, 1, 31)) + half_past_ten)),
                     double(day(2023, 2, 28)) + half_past_ten);
}

// Months 12 and 1 are the edges that must stay as they are; 0 and 13 are the first that carry. 25
// needs two passes and ends in January two years on.
TEST(MonthRange, CarriesIntoTheYear) {
    const struct {
        int year, month, want_year, want_month;
    } cases[] = {{2024, 0, 2023, 12}, {2024, -12, 2022, 12}, {2024, 13, 2025, 1},
                 {2024, 25, 2026, 1}, {2024, 12, 2024, 12},  {2024, 1, 2024, 1}};
    for (const auto& c : cases) {
        int year = c.year, month = c.month;
        month_range_fix(year, month);
        EXPECT_EQ(year, c.want_year) << c.month;
        EXPECT_EQ(month, c.want_month) << c.month;
    }
}

// 1900 and 2100 are divisible by 100 but not by 400, 2000 by both. Months 0 and -5 count as
// January and 13 as December, so all three give 31 days.
TEST(MonthLengths, FollowTheGregorianRuleAndClampTheMonth) {
    EXPECT_EQ(lib_is_leap_year(2000), 1);
    EXPECT_EQ(lib_is_leap_year(2004), 1);
    EXPECT_EQ(lib_is_leap_year(1900), 0);
    EXPECT_EQ(lib_is_leap_year(2100), 0);
    EXPECT_EQ(lib_is_leap_year(2023), 0);
    const struct {
        int month, year, days;
    } cases[] = {{0, 2004, 31}, {13, 2004, 31}, {2, 2004, 29},  {2, 1900, 28},
                 {2, 2000, 29}, {4, 2023, 30},  {-5, 2023, 31}, {11, 2023, 30}};
    for (const auto& c : cases) {
        EXPECT_EQ(lib_days_in_month(c.month, c.year), c.days) << c.month << "/" << c.year;
        EXPECT_EQ(GuiLibDaysInMonth(c.month, c.year), c.days);
    }
}

// With no translation loaded the lookup gives back the key itself, which is why February appears
// as the table spells it. The numbers just outside each range must give the empty text.
TEST(Names, AreTheEnglishKeysWithoutATranslation) {
    EXPECT_EQ(GuiTimeMonthName(1), "January");
    EXPECT_EQ(GuiTimeMonthName(2), "Febuary");
    EXPECT_EQ(GuiTimeMonthName(12), "December");
    EXPECT_EQ(GuiTimeMonthName(0), "");
    EXPECT_EQ(GuiTimeMonthName(13), "");
    EXPECT_EQ(GuiTimeDayName(0), "Sunday");
    EXPECT_EQ(GuiTimeDayName(6), "Saturday");
    EXPECT_EQ(GuiTimeDayName(7), "");
    EXPECT_EQ(GuiTimeShortDayName(3), "Wed");
    EXPECT_EQ(GuiTimeShortDayName(-1), "");
}

// Covers a day, a month and a year that are each refused. February 29, 2004 shows that a real leap
// day is not mistaken for an impossible date.
TEST(SafeTDateTime, GivesTheZeroDateForAnImpossibleDate) {
    EXPECT_EQ(double(SafeTDateTime(2005, 2, 30)), 0.0);
    EXPECT_EQ(double(SafeTDateTime(2005, 13, 1)), 0.0);
    EXPECT_EQ(double(SafeTDateTime(0, 1, 1)), 0.0);
    EXPECT_EQ(double(SafeTDateTime(2004, 2, 29)), double(day(2004, 2, 29)));
}

TEST(CurrentYear, IsTheYearOfTheClocksToday) {
    struct Case {
        int year, month, day, hour, minute, second, ms;
        int expected;
    } cases[] = {
        {2026, 12, 31, 23, 59, 59, 999, 2026}, // the last moment of a year
        {2027, 1, 1, 0, 0, 0, 0, 2027},        // the first of the next
        {2028, 2, 29, 12, 0, 0, 0, 2028},      {1999, 12, 31, 23, 59, 59, 0, 1999},
        {2000, 1, 1, 0, 0, 1, 0, 2000},
    };
    for (const Case& c : cases) {
        // Without the set clock the checks below would compare with the real date, so a refusal
        // ends the test.
        ASSERT_TRUE(rtl_clock_set_local(c.year, c.month, c.day, c.hour, c.minute, c.second, c.ms));
        EXPECT_EQ(GuiTimeCurrentYear(), c.expected) << c.year << "-" << c.month << "-" << c.day;
        // Comparing the raw values also shows that Date() carries no time of day, even one
        // millisecond before midnight.
        EXPECT_EQ(Date().Val, EncodeDate(c.year, c.month, c.day).Val);
    }
    // This test sets the clock without FixedClock, so it has to restore it itself, and before the
    // check that reads the system's year.
    rtl_clock_real();
    EXPECT_GT(GuiTimeCurrentYear(), 2000); // the system's clock again, not the last case
}

TEST(ComboFillers, KeepTheSelectionOrSelectTheFirstOption) {
    TComboBox combo(nullptr);
    ComboAddMonthOptions(&combo);
    ASSERT_EQ(combo.Items()->Count(), 12);
    EXPECT_EQ(combo.Items()->Strings(1), "Febuary");
    // Nothing was selected in the new list, so the filler chose the first option.
    EXPECT_EQ(combo.ItemIndex(), 0);

    // Index 8 exists in both lists: it is September among the months and "Weekend day" after the
    // refill. The position is kept, not the text.
    combo.SetItemIndex(8);
    ComboAddWeekPlusOptions(&combo);
    ASSERT_EQ(combo.Items()->Count(), 10);
    EXPECT_EQ(combo.Items()->Strings(0), "Sunday");
    EXPECT_EQ(combo.Items()->Strings(7), "Week day");
    EXPECT_EQ(combo.Items()->Strings(9), "Day");
    EXPECT_EQ(combo.ItemIndex(), 8);

    // Index 8 has no entry among seven names, so only the contents are checked here, and a valid
    // index is set before the next refill.
    ComboAddWeekOptions(&combo);
    EXPECT_EQ(combo.Items()->Count(), 7);
    EXPECT_EQ(combo.Items()->Strings(6), "Saturday");

    combo.SetItemIndex(4);
    ComboAddOrderOptions(&combo);
    ASSERT_EQ(combo.Items()->Count(), 5);
    EXPECT_EQ(combo.Items()->Strings(4), "Last");
    EXPECT_EQ(combo.ItemIndex(), 4);
}

} // namespace
