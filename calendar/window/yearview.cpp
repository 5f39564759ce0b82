// The calendar window's year view (see calendarday.h): the twelve months of a year as small
// month calendars over MainGrid, four across and three down, each under a panel with the
// month's name; a day's colour and weight tell today, a day with events, or a day of the
// previous or next year. The map of cells to days (YearGridDays) answers the clicks, hints
// and new events of the grid's mouse (gridmouse.cpp).
//
// The days with events are marked from the store's day index (calendar/model/dayindex.h),
// which files the whole store once per block of dates and answers each day from there, so a
// year costs one pass over the store, not one per day cell.
#include "calendar/window/calendarday.h"

#include "appearance/colorschemes.h"
#include "calendar/model/daylists.h"
#include "foundation/calendardate.h"
#include "lang/layout.h"
#include "platform/vcl/textmeasure.h"
#include "prefs/store/preferences.h"
#include "runtime/log.h"

#include <cmath>

namespace {

// Whole day number of a date, its time of day dropped: 46000.75 gives 46000. Cells, today and the
// selected date are compared as such numbers.
int DayOf(TDateTime date) {
    return static_cast<int>(std::floor(double(date)));
}

// The first character of a name (a whole UTF-8 sequence).
AnsiString FirstCharacter(const AnsiString& name) {
    // A UTF-8 continuation byte has 10 as its top two bits, so the loop takes in those after the
    // first byte: a name starting with "é" (C3 A9) gives two bytes. Cutting at one byte would
    // leave a broken character.
    const std::string s = name.str();
    if (s.empty()) return name;
    size_t n = 1;
    while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        n++;
    return AnsiString(s.substr(0, n).c_str());
}

// Falls back to 0 without preferences or for a stored value outside 0 to 6, so callers can use the
// result in the modulo 7 sums for the day names.
int FirstWeekday() {
    const int w = Preferences ? Preferences->calendar_weekday_start : 0;
    return w >= 0 && w <= 6 ? w : 0;
}

} // namespace

// Switches the window to the year that holds d. The map YearGridDays has to be filled before
// YearCheckSelectedDate, which searches it for the cell to select.
void TCalendarDay::SwitchToYear(TDateTime d) {
    int year = 0, month = 0, day = 0;
    DecodeDate(d, year, month, day);
    Mode = kYearView;
    SelectedDate = d;
    ModeHasChanged();
    // Raised while the controls are filled and lowered again before SizeAdjust. A return added in
    // between would leave the count raised.
    SettingValues++;
    TopGrid->SetHeight(0);
    TopLeftGrid->SetHeight(0);
    SetLeftPanelVisible(false);
    SetCanDrag(false);
    SetCanSelect(true);
    MainGrid->SetGridLineWidth(0);

    YearCombo->Items()->BeginUpdate();
    YearCombo->Items()->Clear();
    // Four years either side of the shown one: 2026 lists 2022 to 2030.
    for (int y = year - 4; y <= year + 4; y++)
        YearCombo->Items()->Add(AnsiString(y));
    YearCombo->Items()->EndUpdate();
    YearCombo->SetText(AnsiString(year));
    YearCombo->SetVisible(true);
    for (int i = 0; i < 12; i++)
        if (MonthNamePanels[i])
            MonthNamePanels[i]->SetCaption(GuiTimeMonthName(i + 1) + " " + AnsiString(year));
    // MonthPanelClick takes the year from this date.
    FirstDate = SafeTDateTime(static_cast<unsigned short>(year), 1, 1);

    ButtonStateCheck();
    DeleteEventPanels();

    // The lookups compute their index into YearGridDays from these two counts, so they must change
    // together with the size of the map.
    YearGridCols = YearGridRows = kYearGridSize;
    ColCount = kYearGridSize;
    MainGrid->SetColCount(kYearGridSize);
    MainGrid->SetRowCount(kYearGridSize);
    // Zero stands for a cell without a day.
    YearGridDays.assign(static_cast<size_t>(kYearGridSize * kYearGridSize), 0);
    for (int r = 0; r < kYearGridSize; r++)
        for (int c = 0; c < kYearGridSize; c++) {
            // The fill below skips cells without a day, so text and style left from an earlier
            // view or year have to be cleared here.
            MainGrid->SetCells(c, r, "");
            MainGrid->SetCellStyle(c, r, &CellFormats[1]);
        }
    const std::vector<YearGridCell> cells = YearGridOf(year, FirstWeekday());
    const int today = DayOf(Date());
    for (int f = 0; f < 12; f++) {
        MainGrid->SetCellStyle(YearBlockColumn(f) + 4, YearBlockRow(f), &CellFormats[0]);
        for (int m = 0; m < 7; m++) {
            MainGrid->SetCells(YearBlockColumn(f) + 1 + m, YearBlockRow(f) + 1,
                               GuiTimeShortDayName((FirstWeekday() + m) % 7));
            MainGrid->SetCellStyle(YearBlockColumn(f) + 1 + m, YearBlockRow(f) + 1,
                                   &CellFormats[2]);
        }
    }
    for (int r = 0; r < kYearGridSize; r++)
        for (int c = 0; c < kYearGridSize; c++) {
            const YearGridCell& cell = cells[static_cast<size_t>(r * kYearGridSize + c)];
            if (cell.day == 0) continue;
            // The later tests override the earlier ones: today wins over another year's day, which
            // wins over a day with events. A 1 January of the next year that has events thus gets
            // style 7, or style 5 if it is today.
            const GridCellStyle* style = &CellFormats[6];
            if (CalendarDayHasEvents(cell.day)) style = &CellFormats[4];
            if (cell.other_year) style = &CellFormats[7];
            if (cell.day == today) style = &CellFormats[5];
            int y = 0, mo = 0, dd = 0;
            DecodeDate(TDateTime(cell.day), y, mo, dd);
            MainGrid->SetCells(c, r, AnsiString(dd));
            MainGrid->SetCellStyle(c, r, style);
            YearGridDays[static_cast<size_t>(r * kYearGridSize + c)] = cell.day;
        }
    MainGrid->TopLeftText = false;
    MainGrid->CellStyles = true;
    SettingValues--;
    SizeAdjust();
    YearCheckSelectedDate();
    ButtonStateCheck();
    MainGrid->Invalidate();
}

// A date that is not on the grid passes -1 for both column and row to the selection.
void TCalendarDay::YearCheckSelectedDate() {
    int column = -1, row = -1;
    YearDateToGridLocation(SelectedDate, column, row);
    MainGrid->SetSelection(TGridRect{column, row, column, row});
}

bool TCalendarDay::YearDateToGridLocation(TDateTime date, int& column, int& row) {
    column = row = -1;
    const int day = DayOf(date);
    // Day 0 would match the first cell without a day, since those hold 0 too.
    if (day == 0) return false;
    // Searches column by column, so for a date found in more than one cell the leftmost is given.
    for (int c = 0; c < YearGridCols; c++)
        for (int r = 0; r < YearGridRows; r++)
            if (YearGridDays[static_cast<size_t>(r * YearGridCols + c)] == day) {
                column = c;
                row = r;
                return true;
            }
    return false;
}

// The reverse lookup: 0 for a position outside the grid as well as for a cell without a day, so
// callers must test for 0 before using the result as a date.
TDateTime TCalendarDay::YearGetSelectedDate(int column, int row) {
    if (column < 0 || column >= YearGridCols || row < 0 || row >= YearGridRows) return 0;
    return YearGridDays[static_cast<size_t>(row * YearGridCols + column)];
}

// Each call makes twelve new panels and overwrites the pointers, so it should run once per window.
// The panels have no size until YearSizeAdjust places them, and SwitchToYear adds the year to
// their captions.
void TCalendarDay::CreateMonthNamePanels() {
    for (int i = 0; i < 12; i++) {
        auto* panel = new EventPanel(this);
        panel->Font()->Assign(Font());
        panel->Font()->SetColor(ColorWindowText());
        panel->Surface = MainGrid;
        panel->OnMouseOver = TPanelMouseOver(this, &TCalendarDay::PanelMouseOver);
        panel->SetBevelOuter(SamplePanel->BevelOuter());
        panel->SetBevelInner(SamplePanel->BevelInner());
        panel->SetColor(0x00CAD6CE);
        panel->BaseColor = 0x00CAD6CE;
        panel->SetHint("");
        panel->ID.id = -1;
        panel->SetCaption(GuiTimeMonthName(i + 1));
        panel->SetBounds(0, 0, 0, 0);
        MonthNamePanels[i] = panel;
    }
}

void TCalendarDay::MonthPanelClick(TObject* sender) {
    for (int i = 0; i < 12; i++) {
        // The panel's place in the array is its month less one: index 2 opens 1 March of the shown
        // year.
        if (MonthNamePanels[i] != sender) continue;
        int year = 0, month = 0, day = 0;
        DecodeDate(FirstDate, year, month, day);
        SwitchToMonth(SafeTDateTime(static_cast<unsigned short>(year),
                                    static_cast<unsigned short>(i + 1), 1));
        return;
    }
}

void TCalendarDay::YearSizeAdjust() {
    // Until SwitchToYear has sized the grid, the columns and rows set below need not exist.
    if (YearGridCols != kYearGridSize) return;
    const YearLayout l =
        YearLayoutFor(MainGrid->ClientWidth(), MainGrid->ClientHeight(), GetLineHeight(Font()));
    // One name that is too wide shortens all seven, so the headings stay alike: at a day width of
    // 30, a name of 27 pixels or more does it. The full names are measured each time, so they come
    // back when the window is widened.
    bool shorten = false;
    for (int w = 0; w < 7; w++)
        if (TextWidth(MainGrid, MainGrid->Font(), GuiTimeShortDayName(w), false) >= l.day_width - 3)
            shorten = true;
    // Index 6, July, is the third block of the second row: its panel starts two block widths and
    // two gaps from the left, and its day names go into columns 19 to 25 of row 10.
    for (int j = 0; j < 12; j++) {
        if (MonthNamePanels[j])
            MonthNamePanels[j]->SetBounds((l.block_width + l.gap) * (j % 4),
                                          (l.block_height + l.row_gap) * (j / 4), l.block_width,
                                          l.title_height);
        for (int k = 0; k < 7; k++) {
            AnsiString name = GuiTimeShortDayName((FirstWeekday() + k) % 7);
            if (shorten) name = FirstCharacter(name);
            MainGrid->SetCells((j % 4) * 9 + 1 + k, (j / 4) * 9 + 1, name);
        }
    }
    for (int b = 0; b < 4; b++) {
        const int base = 9 * b;
        // A block takes nine columns: one of no width, seven for the days and a gap.
        MainGrid->SetColWidths(base, 0);
        for (int k = 1; k <= 7; k++)
            MainGrid->SetColWidths(base + k, l.day_width);
        // The last block's gap column may lie beyond the grid, hence the test.
        if (base + 8 < kYearGridSize) MainGrid->SetColWidths(base + 8, b < 2 ? l.gap : l.last_gap);
    }
    for (int b = 0; b < 3; b++) {
        const int base = 9 * b;
        MainGrid->SetRowHeights(base, l.title_height);
        MainGrid->SetRowHeights(base + 1, l.names_height);
        // Six week rows, as a month of 31 days that starts in the last weekday column needs 6 + 31
        // = 37 cells, more than the 35 of five weeks.
        for (int k = 2; k <= 7; k++)
            MainGrid->SetRowHeights(base + k, l.week_height);
        if (b < 2) MainGrid->SetRowHeights(base + 8, l.row_gap);
    }
}
