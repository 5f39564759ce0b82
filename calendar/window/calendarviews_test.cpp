// The calendar window's arithmetic: hour labels and the clamped hours, month grids (4, 5 and 6
// week rows, a Monday start), the arrow steps of each view with the clamped month and year
// steps, the right-button moves, and the column and row sizes of the grids.
#include "calendar/window/calendarviews.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Checks the pure date and size arithmetic against tables of literal inputs and expected results,
// with no window or event store involved. The table-driven tests loop over a local array of cases
// and stream a row's inputs into the failure message, so a new case is one more row. Dates are
// compared as year-month-day text through Ymd, which leaves out the time of day; where the time
// matters it is checked separately. The tests of hour labels first fix the global AM and PM
// designators, since the labels are built from them.
std::string Ymd(TDateTime value) {
    return FormatDateTime("yyyy-mm-dd", value).c_str();
}

// Replaces the two global designators for one test and puts them back when it goes out of scope,
// so the expected labels do not hang on the locale and later tests see the old values.
struct AmPm {
    // Copied before the constructor's body runs, so these hold the values from before the
    // replacement.
    AnsiString am = TimeAMString, pm = TimePMString;
    AmPm() {
        TimeAMString = "AM";
        TimePMString = "PM";
    }
    ~AmPm() {
        TimeAMString = am;
        TimePMString = pm;
    }
};

TEST(CalendarViews, HourTextIsTheTwelveHourClock) {
    AmPm designators;
    // The edges are the hours whose remainder by 12 is zero: 0 and 24 must read as 12 AM and 12 as
    // 12 PM, not as 0.
    const std::pair<int, const char*> cases[] = {
        {0, "12 AM"}, {1, "1 AM"},   {11, "11 AM"}, {12, "12 PM"},
        {13, "1 PM"}, {23, "11 PM"}, {24, "12 AM"},
    };
    for (const auto& [hour, text] : cases)
        EXPECT_EQ(std::string(HourText(hour).c_str()), text) << hour;
}

TEST(CalendarViews, TheHoursAreClampedAndLabelled) {
    AmPm designators;
    struct Case {
        int start, end, parts;
        int first, last, count, hour_parts;
        const char* first_label;
        const char* last_label;
    };
    // The third row is clamped on all three inputs: -3 rises to 0, 30 falls to 24 and 0 parts
    // become 1. In the fourth the end (9) lies below the start (10), so it becomes 11 and one row
    // is left.
    const Case cases[] = {
        {8, 18, 2, 8, 18, 10, 2, "8 AM - 9 AM", "5 PM - 6 PM"},
        {0, 24, 4, 0, 24, 24, 4, "12 AM - 1 AM", "11 PM - 12 AM"},
        {-3, 30, 0, 0, 24, 24, 1, "12 AM - 1 AM", "11 PM - 12 AM"},
        {10, 9, 2, 10, 11, 1, 2, "10 AM - 11 AM", "10 AM - 11 AM"},
        {23, 23, 1, 23, 24, 1, 1, "11 PM - 12 AM", "11 PM - 12 AM"},
    };
    for (const Case& c : cases) {
        const CalendarHours h = CalendarHoursFrom(c.start, c.end, c.parts);
        EXPECT_EQ(h.first, c.first) << c.start << "-" << c.end;
        EXPECT_EQ(h.last, c.last) << c.start << "-" << c.end;
        EXPECT_EQ(h.Count(), c.count) << c.start << "-" << c.end;
        EXPECT_EQ(h.parts, c.hour_parts) << c.start << "-" << c.end;
        EXPECT_EQ(std::string(HourRowText(h, 0).c_str()), c.first_label);
        // Rows count from 0, so the last label is at Count() - 1; with a single hour both labels
        // are of the same row.
        EXPECT_EQ(std::string(HourRowText(h, h.Count() - 1).c_str()), c.last_label);
    }
}

TEST(CalendarViews, MonthGridsStartOnTheFirstWeekdayAndCountTheirWeeks) {
    struct Case {
        int year, month, first_weekday;
        const char* first_cell;
        int rows;
    };
    // The rows are the days before the 1st plus the month's length, divided by seven and rounded
    // up. August 2026 from Sunday has 6 + 31 = 37 cells, hence six rows; from Saturday it has 31,
    // hence five.
    const Case cases[] = {
        // February 2026 begins on a Sunday and has 28 days: four rows.
        {2026, 2, 0, "2026-02-01", 4},
        // The same month from Monday: the grid starts six days earlier.
        {2026, 2, 1, "2026-01-26", 5},
        // August 2026 begins on a Saturday (the last weekday from Sunday) with 31 days.
        {2026, 8, 0, "2026-07-26", 6},
        {2026, 8, 6, "2026-08-01", 5},
        // March 2026 from Sunday: five rows.
        {2026, 3, 0, "2026-03-01", 5},
        // A first weekday out of range counts as Sunday.
        {2026, 2, 9, "2026-02-01", 4},
        {2026, 2, -1, "2026-02-01", 4},
    };
    for (const Case& c : cases) {
        // A day in the middle of the month is passed, so the result has to come from the month and
        // not from the day given.
        const MonthGrid grid = MonthGridOf(EncodeDate(c.year, c.month, 17), c.first_weekday);
        EXPECT_EQ(Ymd(grid.first_cell), c.first_cell) << c.year << "-" << c.month;
        EXPECT_EQ(grid.week_rows, c.rows) << c.year << "-" << c.month << " " << c.first_weekday;
        // DayOfWeek counts Sunday as 1, so one is taken off to compare with the 0 to 6 of the
        // first weekday.
        EXPECT_EQ(DayOfWeek(grid.first_cell) - 1,
                  (c.first_weekday < 0 || c.first_weekday > 6) ? 0 : c.first_weekday);
        EXPECT_EQ(grid.month, c.month);
        EXPECT_LE(grid.week_rows * 7, 42);
    }
}

TEST(CalendarViews, TodaysCellSaysSo) {
    // Today carries a time of day while the cells are whole days, so the match has to be made on
    // the day number.
    const TDateTime today = EncodeDate(2026, 12, 6) + 0.4;
    EXPECT_EQ(std::string(MonthCellText(EncodeDate(2026, 12, 6), today, "Today").c_str()),
              "6 (Today)");
    EXPECT_EQ(std::string(MonthCellText(EncodeDate(2026, 12, 7), today, "Today").c_str()), "7");
    EXPECT_EQ(std::string(MonthCellText(EncodeDate(2026, 11, 30), today, "Heute").c_str()), "30");
}

TEST(CalendarViews, ArrowStepsOfEachView) {
    struct Case {
        int mode;
        CalendarArrow arrow;
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {kDayView, kArrowBack, "2026-03-01", "2026-02-28"},
        {kDayView, kArrowForward, "2026-12-31", "2027-01-01"},
        {kDayView, kArrowBigBack, "2026-03-05", "2026-02-26"},
        {kDayView, kArrowBigForward, "2026-03-05", "2026-03-12"},
        {kWeekView, kArrowBack, "2026-03-05", "2026-02-26"},
        {kWeekView, kArrowForward, "2026-03-05", "2026-03-12"},
        // The month step clamps the day: 29 February in a leap year, 28 otherwise.
        {kWeekView, kArrowBigBack, "2024-03-31", "2024-02-29"},
        {kWeekView, kArrowBigBack, "2023-03-31", "2023-02-28"},
        {kWeekView, kArrowBigForward, "2026-01-31", "2026-02-28"},
        {kMonthView, kArrowBack, "2026-01-15", "2025-12-15"},
        {kMonthView, kArrowForward, "2026-10-31", "2026-11-30"},
        {kMonthView, kArrowBigBack, "2024-02-29", "2023-02-28"},
        {kMonthView, kArrowBigForward, "2026-06-10", "2027-06-10"},
        {kYearView, kArrowBack, "2026-06-10", "2025-06-10"},
        {kYearView, kArrowForward, "2026-06-10", "2027-06-10"},
        {kYearView, kArrowBigBack, "2004-02-29", "1994-02-28"},
        {kYearView, kArrowBigForward, "2004-02-29", "2014-02-28"},
        // No view: no step.
        {-1, kArrowForward, "2026-06-10", "2026-06-10"},
        {5, kArrowBigBack, "2026-06-10", "2026-06-10"},
    };
    for (const Case& c : cases) {
        int y = 0, m = 0, d = 0;
        std::sscanf(c.from, "%d-%d-%d", &y, &m, &d);
        // A quarter of a day is 06:00; the step must move the date and leave this fraction alone.
        const TDateTime s = EncodeDate(y, m, d) + 0.25;
        const TDateTime to = CalendarArrowDate(c.mode, c.arrow, s);
        EXPECT_EQ(Ymd(to), c.to) << c.mode << " " << c.arrow << " " << c.from;
        // The time of day travels along.
        EXPECT_NEAR(double(to) - std::floor(double(to)), 0.25, 1e-9);
    }
}

TEST(CalendarViews, RightButtonMovesAndHints) {
    // The signs run against the arrow: the back arrow moves the first shown day later and the
    // forward arrow moves it earlier.
    EXPECT_EQ(CalendarArrowRightDays(kArrowBack), 1);
    EXPECT_EQ(CalendarArrowRightDays(kArrowForward), -1);
    EXPECT_EQ(CalendarArrowRightDays(kArrowBigBack), 7);
    EXPECT_EQ(CalendarArrowRightDays(kArrowBigForward), -7);
    EXPECT_EQ(std::string(CalendarArrowHint(kWeekView, kArrowBigForward).c_str()), "Next Month");
    EXPECT_EQ(std::string(CalendarArrowHint(kYearView, kArrowBigBack).c_str()), "-10 Years");
    EXPECT_TRUE(CalendarArrowHint(0, kArrowBack).IsEmpty());
}

TEST(CalendarViews, ColumnsAndRowsFillTheirClientArea) {
    struct Case {
        int width, line, n, column, last;
    };
    const Case cases[] = {
        {600, 1, 7, 85, 84}, // (594 + 6) div 7; 600 - 86 x 6
        {600, 1, 1, 600, 600},
        {700, 1, 7, 100, 94},
        {0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const GridColumns columns = GridColumnsFor(c.width, c.line, c.n);
        EXPECT_EQ(columns.width, c.column) << c.width << " " << c.n;
        EXPECT_EQ(columns.last, c.last) << c.width << " " << c.n;
        // With no columns there is nothing to add up, and n - 1 would count a line that is not
        // there.
        if (c.n > 0) {
            // The columns and the lines between them fill the width exactly: 85 x 6 + 84 + 6 =
            // 600.
            EXPECT_EQ(columns.width * (c.n - 1) + columns.last + c.line * (c.n - 1), c.width);
        }
    }
    EXPECT_EQ(GridRowHeight(400, 1, 20), 19); // (400 - 19) div 20
    // Two rows of 19 and the one line between them make 39; with one part there is no line to add.
    EXPECT_EQ(HourLabelHeight(19, 2), 39);
    EXPECT_EQ(HourLabelHeight(19, 1), 19);
    EXPECT_EQ(GridRowHeight(400, 1, 0), 0);
}

} // namespace
