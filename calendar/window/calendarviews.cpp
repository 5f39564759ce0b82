// The calendar window's arithmetic (see calendarviews.h).
#include "calendar/window/calendarviews.h"

#include "foundation/calendardate.h"
#include "runtime/translate.h"

#include <cmath>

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
    if (hours.first >= hours.last) hours.last = hours.first + 1;
    hours.parts = hour_parts < 1 ? 1 : hour_parts;
    return hours;
}

AnsiString HourRowText(const CalendarHours& hours, int row) {
    return HourText(hours.first + row) + " - " + HourText(hours.first + row + 1);
}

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
    if (std::floor(double(cell)) == std::floor(double(today)))
        text = text + " (" + today_word + ")";
    return text;
}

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
    static const char* const hints[4][4] = {
        {"Previous Day", "Next Day", "Previous Week", "Next Week"},
        {"Previous Week", "Next Week", "Previous Month", "Next Month"},
        {"Previous Month", "Next Month", "Previous Year", "Next Year"},
        {"Previous Year", "Next Year", "-10 Years", "+10 Years"},
    };
    if (!CalendarViewModeValid(mode)) return AnsiString();
    return alang_get(hints[mode - 1][arrow]);
}

GridColumns GridColumnsFor(int client_width, int line_width, int n) {
    GridColumns columns;
    if (n <= 0) return columns;
    const int t = client_width - (n - 1) * line_width;
    columns.width = (t + n - 1) / n;
    columns.last = client_width - (line_width + columns.width) * (n - 1);
    return columns;
}

int GridRowHeight(int client_height, int line_width, int rows) {
    if (rows <= 0) return 0;
    return (client_height - (rows - 1) * line_width) / rows;
}
