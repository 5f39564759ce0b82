// The calendar window's arithmetic (see calendarviews.h).
#include "calendar/window/calendarviews.h"

#include "foundation/calendardate.h"
#include "runtime/translate.h"

#include <algorithm>
#include <cmath>

// Computes the dates, texts and pixel sizes from which the calendar's day, week, month and year
// views are laid out. The functions keep no state between calls and can be called in any order,
// and callers pass in the date, the first weekday and the sizes. Month and year grids work on
// whole day numbers, stepping back from the 1st to the chosen first weekday. Column, row and block
// sizes come from integer division, so each layout decides where the leftover pixels go.
AnsiString HourText(int hour) {
    const bool pm = hour >= 12 && hour < 24;
    int h = hour % 12;
    if (h == 0) h = 12;
    return AnsiString(h) + " " + (pm ? TimePMString : TimeAMString);
}

CalendarHours CalendarHoursFrom(int start_hour, int end_hour, int hour_parts) {
    CalendarHours hours;
    hours.first = start_hour < 0 ? 0 : start_hour;
    hours.last = end_hour > 24 ? 24 : end_hour;
    // An empty or reversed range still gives one hour: 9 to 9 becomes 9 to 10.
    if (hours.first >= hours.last) hours.last = hours.first + 1;
    hours.parts = hour_parts < 1 ? 1 : hour_parts;
    return hours;
}

// Row 0 is the first shown hour. The row for hour 23 ends at hour 24, which HourText words as 12
// with the morning string.
AnsiString HourRowText(const CalendarHours& hours, int row) {
    return HourText(hours.first + row) + " - " + HourText(hours.first + row + 1);
}

// For December 2026 with Sunday first, the 1st is a Tuesday, so k is 2, the first cell is 29
// November and (2 + 31 + 6) / 7 gives 5 rows.
MonthGrid MonthGridOf(TDateTime date, int first_weekday) {
    if (first_weekday < 0 || first_weekday > 6) first_weekday = 0;
    MonthGrid grid;
    int day = 0;
    DecodeDate(date, grid.year, grid.month, day);
    const TDateTime first = EncodeDate(grid.year, grid.month, 1);
    const int weekday = DayOfWeek(first) - 1; // 0 Sunday
    int k = 0;
    while ((first_weekday + k) % 7 != weekday)
        k++;
    grid.first_cell = double(first) - k;
    grid.week_rows = (k + lib_days_in_month(grid.month, grid.year) + 6) / 7;
    return grid;
}

AnsiString MonthCellText(TDateTime cell, TDateTime today, const AnsiString& today_word) {
    int year = 0, month = 0, day = 0;
    DecodeDate(cell, year, month, day);
    AnsiString text(day);
    // Whole days are compared, so a time of day in either value doesn't matter.
    if (std::floor(double(cell)) == std::floor(double(today)))
        text = text + " (" + today_word + ")";
    return text;
}

// The big arrow of a view takes the step of a longer period: a week in the day view, a month in
// the week view, a year in the month view and ten years in the year view. An unknown mode leaves
// the date as it is.
TDateTime CalendarArrowDate(int mode, CalendarArrow arrow, TDateTime s) {
    const bool back = arrow == kArrowBack || arrow == kArrowBigBack;
    const bool big = arrow == kArrowBigBack || arrow == kArrowBigForward;
    const double sign = back ? -1 : 1;
    switch (mode) {
    case kDayView:
        return double(s) + sign * (big ? 7 : 1);
    case kWeekView:
        if (!big) return double(s) + sign * 7;
        return back ? PreviousMonth(s) : NextMonth(s);
    case kMonthView:
        if (!big) return back ? PreviousMonth(s) : NextMonth(s);
        return back ? PreviousYear(s) : NextYear(s);
    case kYearView:
        if (!big) return back ? PreviousYear(s) : NextYear(s);
        return AdjustDate(s, back ? -10 : 10, 0, 0);
    default:
        return s;
    }
}

// The signs are opposite to those of CalendarArrowDate: the back arrows give positive numbers. The
// view's mode plays no part.
int CalendarArrowRightDays(CalendarArrow arrow) {
    switch (arrow) {
    case kArrowBack:
        return 1;
    case kArrowForward:
        return -1;
    case kArrowBigBack:
        return 7;
    case kArrowBigForward:
        return -7;
    }
    return 0;
}

AnsiString CalendarArrowHint(int mode, CalendarArrow arrow) {
    // Rows follow the view modes from 1, columns the values of CalendarArrow, so reordering either
    // enumeration means reordering this table.
    static const char* const hints[4][4] = {
        {"Previous Day", "Next Day", "Previous Week", "Next Week"},
        {"Previous Week", "Next Week", "Previous Month", "Next Month"},
        {"Previous Month", "Next Month", "Previous Year", "Next Year"},
        {"Previous Year", "Next Year", "-10 Years", "+10 Years"},
    };
    // Must come before the lookup, as the mode indexes the table.
    if (!CalendarViewModeValid(mode)) return AnsiString();
    return alang_get(hints[mode - 1][arrow]);
}

GridColumns GridColumnsFor(int client_width, int line_width, int n) {
    GridColumns columns;
    if (n <= 0) return columns;
    const int t = client_width - (n - 1) * line_width;
    // Rounded up, so the last column is the one that gives way: 700 pixels, 1-pixel lines and 7
    // columns give a width of 100 and a last column of 94.
    columns.width = (t + n - 1) / n;
    columns.last = client_width - (line_width + columns.width) * (n - 1);
    return columns;
}

int GridRowHeight(int client_height, int line_width, int rows) {
    if (rows <= 0) return 0;
    // Rounded down, so the rows never overrun the height; 500 pixels with 5 rows and 1-pixel lines
    // give 99 each and leave one over.
    return (client_height - (rows - 1) * line_width) / rows;
}

std::vector<YearGridCell> YearGridOf(int year, int first_weekday) {
    if (first_weekday < 0 || first_weekday > 6) first_weekday = 0;
    std::vector<YearGridCell> cells(static_cast<size_t>(kYearGridSize * kYearGridSize));
    const int last_of_year = static_cast<int>(std::floor(double(EncodeDate(year, 12, 31))));
    for (int month = 0; month < 12; month++) {
        const int first = static_cast<int>(std::floor(double(EncodeDate(year, month + 1, 1))));
        // December has no following month to encode, so its end comes from 31 December.
        const int next = month == 11
                             ? last_of_year + 1
                             : static_cast<int>(std::floor(double(EncodeDate(year, month + 2, 1))));
        // The last day on or before the 1st that falls on the first weekday (day 1 of the
        // day numbers, 31 December 1899, is a Sunday).
        const int weekday = ((first - 1) % 7 + 7) % 7;
        // For January 2026 with Sunday first, the 1st is a Thursday, so the block starts four days
        // earlier, on 28 December.
        const int p = first - (weekday - first_weekday + 7) % 7;
        // The week row that holds 31 December ends December's block.
        const int last_row = month == 11 ? (last_of_year - p) / 7 : 5;
        for (int r = 0; r < 6; r++)
            for (int c = 0; c < 7; c++) {
                const int b = p + 7 * r + c;
                const bool in_month = b >= first && b < next;
                // Days of the neighbouring years fill out only January's start and December's last
                // week; between other months such cells keep their default value, so no day
                // appears twice.
                const bool shown = in_month || (b < first && month == 0) ||
                                   (b >= next && month == 11 && r <= last_row);
                if (!shown) continue;
                YearGridCell& cell =
                    cells[static_cast<size_t>((YearBlockRow(month) + 2 + r) * kYearGridSize +
                                              YearBlockColumn(month) + 1 + c)];
                cell.day = b;
                cell.other_year = !in_month;
            }
    }
    return cells;
}

YearLayout YearLayoutFor(int width, int height, int line_height) {
    YearLayout l;
    // The minimum keeps days usable in a small window, where the blocks may then be larger than
    // the space; the gaps stop at zero.
    l.day_width = std::max(11, ((width - 6) / 4) / 7);
    l.block_width = 7 * l.day_width;
    const int rest = std::max(0, width - 4 * l.block_width);
    l.gap = rest / 3;
    // Takes the remainder of the division: at 800 pixels wide, 16 are left over, split into 5, 5
    // and 6.
    l.last_gap = rest - 2 * l.gap;
    l.title_height = line_height + 3;
    l.names_height = line_height + 1;
    l.week_height = std::max(11, ((height - 6) / 3 - l.title_height - l.names_height) / 6);
    l.block_height = 6 * l.week_height + l.title_height + l.names_height;
    const int vertical = std::max(0, height - 3 * l.block_height);
    l.row_gap = vertical / 3;
    return l;
}
