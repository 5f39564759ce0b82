// Where the calendar window puts the event panels of one day column, apart from any window:
// stacked or tiled inside a month cell below its day number; in the day and week views in
// proportion to the time of day, with two half columns for overlapping events. The window
// (calendarday.h) feeds each column's occurrences in their order and applies the bounds; the
// tests and the benchmarks call it directly.
//
// All sizes are pixels of the grid's client area. The line unit L is the line height of the
// window's font plus 2; no panel is lower than L + 2. Integer division cuts towards zero.
#pragma once

#include <vector>

// The grid of one layout pass.
struct PanelGrid {
    int mode = 2;       // the view: 1 day, 2 week, 3 month (calendarviews.h)
    int col_width = 0;  // the default column width W
    int row_height = 0; // the default row height R
    int height = 0;     // the client height H
    int line = 0;       // the line unit L
    int first_hour = 8; // the hour of the first row (day and week views)
    int hour_parts = 2; // grid rows per hour (day and week views)
};

// The shown occurrence: the hour, minute and second of its start, and its duration in seconds
// (negative, for an event without a time of day, counts as 0).
struct PanelTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int duration = 0;
};

// A panel's place: 0 the whole column width, 1 the left half, 2 the right half.
struct PanelBounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int half = 0;
};

// The bounds of every occurrence of day column `column` (0 the first shown day; the month view
// has seven columns per week row, the day and week views a single row), in list order. In the
// day and week views an occurrence that overlaps earlier ones of the column shares the width
// with them: the first two take the left and the right half; a third goes below the earlier
// entries of the half that frees first (the right one on a tie), so there are never more than
// two side by side. Overlap is judged on the bounds, so the list should be in order of start.
std::vector<PanelBounds> LayOutDayColumn(const PanelGrid& grid, int column,
                                         const std::vector<PanelTime>& times);
