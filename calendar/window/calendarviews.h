// The calendar window's arithmetic, apart from any window: the hour labels, the hours a day
// view shows, the shape of a month grid, the steps of the arrow buttons, and the sizes of the
// grids' columns and rows. The window (calendarday.h) applies what these compute; its tests
// and the benchmarks read them directly.
//
// View modes are the values of calendar_mode: 1 day, 2 week, 3 month, 4 year; any other value
// is no view. Dates are TDateTime values; a day number is a date's whole part.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/vcl/sysutils.h"

#include <vector>

enum CalendarViewMode { kDayView = 1, kWeekView = 2, kMonthView = 3, kYearView = 4 };

// Whether mode is one of the four views.
inline bool CalendarViewModeValid(int mode) {
    return mode >= kDayView && mode <= kYearView;
}

// The hour h (0 to 24) on the 12-hour clock: "12 AM" for 0 and 24, "1 AM" to "11 AM",
// "12 PM", "1 PM" to "11 PM", with the class library's TimeAMString and TimePMString.
AnsiString HourText(int hour);

// The hours of the day and week views, from the three preferences: the first hour at least 0,
// the end hour at most 24 and above the first (else the first + 1), hour parts at least 1.
struct CalendarHours {
    int first = 8;
    int last = 18;
    int parts = 2;
    int Count() const { return last - first; }
};
CalendarHours CalendarHoursFrom(int start_hour, int end_hour, int hour_parts);
// The label of hour row r: HourText(first + r) + " - " + HourText(first + r + 1).
AnsiString HourRowText(const CalendarHours& hours, int row);

// The month grid of the month holding date, with the first weekday (0 Sunday to 6 Saturday;
// any other value counts as Sunday): the date of the top left cell (the first of the month
// taken back to the first weekday) and the number of week rows the month touches (4 to 6).
struct MonthGrid {
    TDateTime first_cell = 0;
    int week_rows = 0;
    int year = 0;
    int month = 0;
    // The date of cell (col, row).
    TDateTime Cell(int col, int row) const { return first_cell + 7 * row + col; }
};
MonthGrid MonthGridOf(TDateTime date, int first_weekday);
// The text of a month cell: the day of the month, and for today " (" + today_word + ")".
AnsiString MonthCellText(TDateTime cell, TDateTime today, const AnsiString& today_word);

// The arrow buttons of the heading strip.
enum CalendarArrow { kArrowBack, kArrowForward, kArrowBigBack, kArrowBigForward };
// The date a click on the arrow builds the view of mode around, from the selected date s:
// days, weeks, months, years or ten years back or forward by the view (the month and year
// steps keep the day, clamped to the target month). For a mode outside 1 to 4: s.
TDateTime CalendarArrowDate(int mode, CalendarArrow arrow, TDateTime s);
// The days a right-button release on the arrow moves the first shown day: "<" +1, ">" -1,
// "<<" +7, ">>" -7.
int CalendarArrowRightDays(CalendarArrow arrow);
// The translated hint of the arrow in the view; empty for a mode outside 1 to 4.
AnsiString CalendarArrowHint(int mode, CalendarArrow arrow);

// The column widths of the day, week and month views: every column but the last is `width`,
// the last takes what the rounding leaves.
struct GridColumns {
    int width = 0;
    int last = 0;
};
// For n columns over a client width with the grid line width: the width rounded up and the
// last column's. n 0 gives zeros.
GridColumns GridColumnsFor(int client_width, int line_width, int n);
// The row height of rows over a client height with the grid line width (0 rows: 0).
int GridRowHeight(int client_height, int line_width, int rows);
// The height of one hour label spanning `parts` rows and the lines between them.
inline int HourLabelHeight(int row_height, int parts) {
    return row_height * parts + parts - 1;
}

// The year view: twelve month blocks of 9 x 9 cells in a grid of 35 x 35, four blocks across
// and three down. Month m (0 January to 11 December) has its block at column 9 x (m mod 4) and
// row 9 x (m div 4): its title in the block's row 0 (column 4), the weekday names in row 1
// (columns 1 to 7), six week rows of day cells in rows 2 to 7; column 0, column 8 and row 8
// are spacing. Rows 27 to 34 stay blank.
constexpr int kYearGridSize = 35;
inline int YearBlockColumn(int month) {
    return 9 * (month % 4);
}
inline int YearBlockRow(int month) {
    return 9 * (month / 4);
}
// One cell of the year view: the day number of the date it shows (0: none) and whether that
// day belongs to the previous or the next year.
struct YearGridCell {
    int day = 0;
    bool other_year = false;
};
// The cells of the year, row-major (row x kYearGridSize + column), with the first weekday (0
// Sunday to 6 Saturday; another value counts as Sunday). Every date of the year is in exactly
// one cell; January's block starts with the days of the previous year that complete its
// first week row, December's block ends the row of 31 December with those of the next year,
// and the week rows after it stay blank.
std::vector<YearGridCell> YearGridOf(int year, int first_weekday);

// The year view's sizes for a grid client area of width x height and the font's line height:
// the day column width (at least 11), the block width, the gaps between block columns (the
// last block column's rest), the title and weekday-name row heights, the week row height (at
// least 11), the block height and the gap between block rows. The rests are never negative.
struct YearLayout {
    int day_width = 0;
    int block_width = 0;
    int gap = 0;
    int last_gap = 0;
    int title_height = 0;
    int names_height = 0;
    int week_height = 0;
    int block_height = 0;
    int row_gap = 0;
};
YearLayout YearLayoutFor(int width, int height, int line_height);
