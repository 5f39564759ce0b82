// The calendar window offscreen, made and prepared by the calendar model as the program does:
// the view it opens on, its first size, the arrow and right-button steps of each view, the
// month grid and its today cell, the month and year combos' typing, dates the window cannot
// show, the grids fitted to their client areas, the caption, the hidden "Print..." item, what
// closing stores, the splitter's one save 10 s after a burst of moves (settable clock, ticks
// run by hand), and weeks across a daylight-saving change.
#include "calendar/window/calendarday.h"
#include "calendar/window/windowtest_testing.h"

#include "calendar/model/entrypoints.h"
#include "calendar/model/store.h"
#include "calendar/model/store_testing.h"
#include "contacts/contact.h"
#include "contacts/display.h"
#include "lang/layout.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/application.h"
#include "platform/win/input.h"
#include "prefs/store/preferences.h"
#include "runtime/scheduler.h"
#include "shell/windowregistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Ymd(TDateTime value) {
    return FormatDateTime("yyyy-mm-dd", value).c_str();
}

TDateTime Day(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

using calendar_window_testing::SetZone;
using calendar_window_testing::Text;

class CalendarWindow : public calendar_window_testing::CalendarWindowTest {
  protected:
    CalendarWindow() : CalendarWindowTest("calwindow") {}
    // A new window, the old one deleted as the registry deletes it.
    TCalendarDay* NewWindow() {
        delete CalendarDay;
        CalendarDay = nullptr;
        return Window();
    }
    std::string LocalFile() {
        std::ifstream in(P().FileNameLocal().c_str());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(CalendarWindow, OpensOnTodayInTheWeekView) {
    TCalendarDay* w = Window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Mode, kWeekView);
    EXPECT_EQ(Ymd(w->SelectedDate), "2026-12-16");
    EXPECT_EQ(Ymd(w->FirstDate), "2026-12-13");
    EXPECT_EQ(w->DayCount, 7);
    EXPECT_TRUE(w->WeekButton->ButtonSelected());
    EXPECT_FALSE(w->DayButton->ButtonSelected());
    EXPECT_FALSE(w->MonthButton->ButtonSelected());
    const char* headings[] = {"Sun, 13 Dec", "Mon, 14 Dec", "Tue, 15 Dec", "Wed, 16 Dec",
                              "Thu, 17 Dec", "Fri, 18 Dec", "Sat, 19 Dec"};
    for (int c = 0; c < 7; c++) {
        EXPECT_EQ(Text(w->TopGrid->Cells(c, 0)), headings[c]);
        EXPECT_EQ(w->TopGrid->CellStyle(c, 0), c == 3 ? &w->CellFormats[10] : nullptr) << c;
    }
    EXPECT_EQ(w->LeftGrid->RowCount(), 10);
    EXPECT_EQ(w->MainGrid->RowCount(), 20);
    EXPECT_EQ(Text(w->LeftGrid->Cells(0, 0)), "8 AM - 9 AM");
    EXPECT_EQ(Text(w->LeftGrid->Cells(0, 9)), "5 PM - 6 PM");
    EXPECT_TRUE(w->HeadingDate->Visible());
    EXPECT_FALSE(w->MonthCombo->Visible());
    EXPECT_EQ(Ymd(w->HeadingDate->Date()), "2026-12-13");
}

TEST_F(CalendarWindow, AStoredModeWithoutAViewOpensTheWeekView) {
    for (int mode : {0, -1, 5, 1000}) {
        P().calendar_mode = mode;
        TCalendarDay* w = NewWindow();
        EXPECT_EQ(w->Mode, kWeekView) << mode;
        EXPECT_EQ(w->DayCount, 7) << mode;
        EXPECT_EQ(Ymd(w->FirstDate), "2026-12-13") << mode;
        EXPECT_TRUE(w->WeekButton->ButtonSelected()) << mode;
    }
    P().calendar_mode = kDayView;
    EXPECT_EQ(NewWindow()->Mode, kDayView);
    P().calendar_mode = kYearView;
    EXPECT_EQ(NewWindow()->Mode, kYearView);
}

TEST_F(CalendarWindow, ClickingTheShownViewsButtonBringsTodayBack) {
    TCalendarDay* w = Window();
    w->RightButtonSmallClick(nullptr);
    w->RightButtonSmallClick(nullptr);
    EXPECT_EQ(Ymd(w->FirstDate), "2026-12-27");
    EXPECT_EQ(Ymd(w->SelectedDate), "2026-12-30");
    w->WeekButtonClick(nullptr);
    EXPECT_EQ(Ymd(w->FirstDate), "2026-12-13");
    EXPECT_EQ(Ymd(w->SelectedDate), "2026-12-16");
    w->WeekButtonClick(nullptr);
    EXPECT_EQ(Ymd(w->FirstDate), "2026-12-13");
    // Today is always the day view of today.
    w->TodayButtonClick(nullptr);
    EXPECT_EQ(w->Mode, kDayView);
    EXPECT_EQ(Ymd(w->FirstDate), "2026-12-16");
    EXPECT_EQ(w->TopGrid->Height(), 0);
}

TEST_F(CalendarWindow, TheArrowsStepEachView) {
    struct Case {
        int mode;
        TDateTime from;
        CalendarArrow arrow;
        const char* first_date;
        const char* selected;
    };
    const Case cases[] = {
        {kDayView, Day(2026, 3, 1), kArrowBack, "2026-02-28", "2026-02-28"},
        {kDayView, Day(2026, 3, 1), kArrowBigForward, "2026-03-08", "2026-03-08"},
        {kWeekView, Day(2026, 12, 16), kArrowForward, "2026-12-20", "2026-12-23"},
        {kWeekView, Day(2024, 3, 31), kArrowBigBack, "2024-02-25", "2024-02-29"},
        {kWeekView, Day(2023, 3, 31), kArrowBigBack, "2023-02-26", "2023-02-28"},
        {kMonthView, Day(2026, 12, 16), kArrowForward, "2026-12-27", "2027-01-16"},
        {kMonthView, Day(2024, 2, 29), kArrowBigBack, "2023-01-29", "2023-02-28"},
    };
    for (const Case& c : cases) {
        P().calendar_mode = c.mode;
        TCalendarDay* w = NewWindow();
        w->MakeDayVisible(c.from);
        switch (c.arrow) {
        case kArrowBack:
            w->LeftButtonSmallClick(nullptr);
            break;
        case kArrowForward:
            w->RightButtonSmallClick(nullptr);
            break;
        case kArrowBigBack:
            w->LeftButtonBigClick(nullptr);
            break;
        case kArrowBigForward:
            w->RightButtonBigClick(nullptr);
            break;
        }
        EXPECT_EQ(w->Mode, c.mode);
        EXPECT_EQ(Ymd(w->FirstDate), c.first_date) << c.mode << " " << Ymd(c.from);
        EXPECT_EQ(Ymd(w->SelectedDate), c.selected) << c.mode << " " << Ymd(c.from);
    }
}

TEST_F(CalendarWindow, ARightButtonReleaseMovesTheFirstDayOnly) {
    TCalendarDay* w = Window();
    struct Case {
        IButton* button;
        const char* first_date;
    };
    const Case cases[] = {
        {w->LeftButtonSmall, "2026-12-13"},  // +1, back to its week start: the same week
        {w->RightButtonSmall, "2026-12-06"}, // -1: the week before
        {w->LeftButtonBig, "2026-12-20"},    // +7: the week after
        {w->RightButtonBig, "2026-12-06"},   // -7
    };
    for (const Case& c : cases) {
        w->MakeDayVisible(Day(2026, 12, 16));
        w->SetStartDate(Day(2026, 12, 13));
        w->ArrowMouseUp(c.button, mbRight, TShiftState(), 5, 5);
        EXPECT_EQ(Ymd(w->FirstDate), c.first_date) << Text(c.button->Name);
        EXPECT_EQ(Ymd(w->SelectedDate), "2026-12-16");
    }
    // The left button's release is the click's business.
    w->ArrowMouseUp(w->RightButtonBig, mbLeft, TShiftState(), 5, 5);
    EXPECT_EQ(Ymd(w->FirstDate), "2026-12-06");
    // In the day view the first day moves by the step.
    w->DayButtonClick(nullptr);
    w->MakeDayVisible(Day(2026, 12, 16));
    w->ArrowMouseUp(w->LeftButtonBig, mbRight, TShiftState(), 5, 5);
    EXPECT_EQ(Ymd(w->FirstDate), "2026-12-23");
    EXPECT_EQ(Ymd(w->SelectedDate), "2026-12-16");
}

TEST_F(CalendarWindow, TheMonthGridNumbersItsDaysAndMarksToday) {
    P().calendar_mode = kMonthView;
    TCalendarDay* w = NewWindow();
    ASSERT_EQ(w->Mode, kMonthView);
    // December 2026 begins on a Tuesday: five rows from Sunday 29 November.
    EXPECT_EQ(w->WeekRows, 5);
    EXPECT_EQ(w->DayCount, 35);
    EXPECT_EQ(w->MainGrid->RowCount(), 5);
    EXPECT_EQ(Ymd(w->GridFirstDate), "2026-11-29");
    EXPECT_EQ(Text(w->TopGrid->Cells(0, 0)), "Sunday");
    EXPECT_EQ(Text(w->TopGrid->Cells(6, 0)), "Saturday");
    EXPECT_EQ(Text(w->MainGrid->Cells(0, 0)), "29");
    EXPECT_EQ(w->MainGrid->CellStyle(0, 0), &w->CellFormats[8]);
    EXPECT_EQ(Text(w->MainGrid->Cells(2, 0)), "1");
    EXPECT_EQ(w->MainGrid->CellStyle(2, 0), &w->CellFormats[9]);
    EXPECT_EQ(Text(w->MainGrid->Cells(3, 2)), "16 (Today)");
    EXPECT_EQ(w->MainGrid->CellStyle(3, 2), &w->CellFormats[10]);
    EXPECT_TRUE(w->MainGrid->TopLeftText);
    EXPECT_FALSE(w->LeftPanel->Visible());
    EXPECT_TRUE(w->MonthCombo->Visible());
    EXPECT_TRUE(w->YearCombo->Visible());
    EXPECT_FALSE(w->HeadingDate->Visible());
    EXPECT_EQ(w->MonthCombo->ItemIndex(), 11);
    EXPECT_EQ(Text(w->YearCombo->Text()), "2026");
    EXPECT_EQ(w->YearCombo->Items()->Count(), 9);
    EXPECT_EQ(Text(w->YearCombo->Items()->Strings(0)), "2022");
    EXPECT_EQ(Text(w->YearCombo->Items()->Strings(8)), "2030");
    EXPECT_EQ(w->SettingValues, 0);

    // January 2027 begins on a Friday: six rows, the first from the days of December.
    w->RightButtonSmallClick(nullptr);
    EXPECT_EQ(Ymd(w->GridFirstDate), "2026-12-27");
    EXPECT_EQ(w->WeekRows, 6);
    EXPECT_EQ(w->DayCount, 42);
    EXPECT_EQ(Text(w->MainGrid->Cells(0, 0)), "27");
    EXPECT_EQ(w->MainGrid->CellStyle(0, 0), &w->CellFormats[8]);
    EXPECT_EQ(w->MainGrid->CellStyle(5, 0), &w->CellFormats[9]);

    // From Monday: a month whose first is a Sunday starts six days earlier.
    P().calendar_weekday_start = 1;
    w->MakeDayVisible(Day(2026, 2, 10));
    EXPECT_EQ(Ymd(w->GridFirstDate), "2026-01-26");
    EXPECT_EQ(Text(w->TopGrid->Cells(0, 0)), "Monday");
    EXPECT_EQ(w->WeekRows, 5);
    // Back to Sunday, after the preferences changed: the four rows of that February.
    P().calendar_weekday_start = 0;
    w->SetModeDo();
    EXPECT_EQ(Ymd(w->GridFirstDate), "2026-02-01");
    EXPECT_EQ(w->WeekRows, 4);
}

TEST_F(CalendarWindow, TheYearIsTypedAndTakenWithEnterOrAnArrow) {
    P().calendar_mode = kMonthView;
    TCalendarDay* w = NewWindow();
    WORD key = '2';
    w->YearComboKeyDown(w->YearCombo, key, TShiftState());
    EXPECT_EQ(w->SettingValues, 1);
    w->YearCombo->SetText("2010");
    w->MonthComboChange(); // the text change the key made: ignored
    PendingCallsTimerCall(nullptr);
    EXPECT_EQ(w->SettingValues, 0);
    EXPECT_EQ(Ymd(w->GridFirstDate), "2026-11-29");
    key = VK_RETURN;
    w->YearComboKeyDown(w->YearCombo, key, TShiftState());
    EXPECT_EQ(Ymd(w->GridFirstDate), "2026-11-29") << "the switch waits for the loop";
    PendingCallsTimerCall(nullptr);
    EXPECT_EQ(Ymd(w->SelectedDate), "2010-12-01");
    EXPECT_EQ(Text(w->YearCombo->Items()->Strings(0)), "2006");
    EXPECT_EQ(w->MonthCombo->ItemIndex(), 11);
    // Up takes a year off, Down adds one; the key goes no further.
    key = VK_UP;
    w->YearComboKeyDown(w->YearCombo, key, TShiftState());
    EXPECT_EQ(key, 0);
    PendingCallsTimerCall(nullptr);
    EXPECT_EQ(Ymd(w->SelectedDate), "2009-12-01");
    key = VK_DOWN;
    w->YearComboKeyDown(w->YearCombo, key, TShiftState());
    PendingCallsTimerCall(nullptr);
    EXPECT_EQ(Ymd(w->SelectedDate), "2010-12-01");
    // A month picked from the list switches at the next pass.
    w->MonthCombo->SetItemIndex(2);
    w->MonthComboChange();
    PendingCallsTimerCall(nullptr);
    EXPECT_EQ(Ymd(w->SelectedDate), "2010-03-01");
    EXPECT_EQ(w->WeekRows, 5);
}

TEST_F(CalendarWindow, DatesTheWindowCannotShowLeaveTheViewWhereItWas) {
    P().calendar_mode = kMonthView;
    TCalendarDay* w = NewWindow();
    for (const char* typed : {"20x0", "", "1500", "99999", "0"}) {
        w->YearCombo->SetText(typed);
        WORD key = VK_RETURN;
        EXPECT_NO_THROW({
            w->YearComboKeyDown(w->YearCombo, key, TShiftState());
            PendingCallsTimerCall(nullptr);
        }) << typed;
        EXPECT_EQ(w->Mode, kMonthView) << typed;
        EXPECT_EQ(Ymd(w->GridFirstDate), "2026-11-29") << typed;
        EXPECT_EQ(Ymd(w->SelectedDate), "2026-12-16") << typed;
        // An arrow on a year that is not one changes nothing either.
        key = VK_UP;
        w->YearComboKeyDown(w->YearCombo, key, TShiftState());
        PendingCallsTimerCall(nullptr);
        EXPECT_EQ(Ymd(w->SelectedDate), "2026-12-16") << typed;
    }
    // Switches and steps to a date the picker refuses change nothing.
    EXPECT_FALSE(w->SwitchToMonth(Day(1500, 6, 1)));
    EXPECT_FALSE(w->SwitchToWeek(Day(1601, 1, 1) - 3));
    EXPECT_FALSE(w->SwitchToDate(Day(1600, 12, 31)));
    EXPECT_EQ(w->Mode, kMonthView);
    EXPECT_EQ(Ymd(w->SelectedDate), "2026-12-16");
    w->DayButtonClick(nullptr);
    w->MakeDayVisible(Day(1601, 1, 1));
    w->LeftButtonSmallClick(nullptr);
    EXPECT_EQ(Ymd(w->FirstDate), "1601-01-01");
    EXPECT_EQ(Ymd(w->SelectedDate), "1601-01-01");
    w->ArrowMouseUp(w->RightButtonSmall, mbRight, TShiftState(), 5, 5);
    EXPECT_EQ(Ymd(w->FirstDate), "1601-01-01");
    // No date: nothing at all.
    w->MakeDayVisible(0);
    EXPECT_EQ(Ymd(w->SelectedDate), "1601-01-01");
    EXPECT_EQ(w->Mode, kDayView);
}

TEST_F(CalendarWindow, ThePickersDateShowsItsWeekAndTheArrowsKeepStepping) {
    TCalendarDay* w = Window();
    w->HeadingDate->SetDate(Day(2027, 1, 7));
    w->HeadingDateChange(nullptr);
    EXPECT_EQ(Ymd(w->FirstDate), "2027-01-03");
    EXPECT_EQ(Ymd(w->SelectedDate), "2026-12-16");
    w->RightButtonSmallClick(nullptr);
    EXPECT_EQ(Ymd(w->FirstDate), "2026-12-20");
    // Within the shown week, making a day visible rebuilds nothing.
    w->SetStartDate(Day(2026, 12, 20));
    w->TopGrid->SetCells(0, 0, "kept");
    w->MakeDayVisible(Day(2026, 12, 24));
    EXPECT_EQ(Text(w->TopGrid->Cells(0, 0)), "kept");
    EXPECT_EQ(Ymd(w->SelectedDate), "2026-12-24");
}

TEST_F(CalendarWindow, TheGridsFillTheirClientAreas) {
    TCalendarDay* w = Window();
    w->SetBounds(10, 10, 800, 600);
    w->Show();
    for (int mode : {kDayView, kWeekView, kMonthView}) {
        w->SetMode(mode);
        w->SizeAdjust();
        IStringGrid* g = w->MainGrid;
        int total = 0;
        for (int c = 0; c < g->ColCount(); c++)
            total += g->ColWidths(c);
        total += (g->ColCount() - 1) * g->GridLineWidth();
        EXPECT_EQ(total, g->ClientWidth()) << mode;
        const int r = g->DefaultRowHeight();
        EXPECT_EQ(r, GridRowHeight(g->ClientHeight(), 1, g->RowCount())) << mode;
        EXPECT_GT(r, 0) << mode;
        EXPECT_EQ(w->LeftGrid->DefaultRowHeight(), HourLabelHeight(r, w->HourParts)) << mode;
        EXPECT_EQ(w->TopGrid->ColWidths(g->ColCount() - 1), g->ColWidths(g->ColCount() - 1));
    }
    // While the window fills its combos nothing is sized.
    w->SetMode(kWeekView);
    const int before = w->MainGrid->DefaultColWidth();
    w->SettingValues++;
    w->SetBounds(10, 10, 1000, 600);
    w->SizeAdjust();
    EXPECT_EQ(w->MainGrid->DefaultColWidth(), before);
    w->SettingValues--;
    w->SizeAdjust();
    EXPECT_GT(w->MainGrid->DefaultColWidth(), before);
}

// At its first size, without a stored placement, the window holds what its panels write: a
// one-hour event of the week view its time line and its name below it inside the frame, and
// a week column the whole time text of such an event; a month cell its day number and two
// panels one under the other, not side by side.
TEST_F(CalendarWindow, TheFirstSizeHoldsAPanelsTimeAndNameAndTwoPanelsOfAMonthDay) {
    TCalendarDay* w = Window();
    w->Show();
    const int h = GetLineHeight(w->Font());
    const int L = h + 2;
    ASSERT_EQ(w->Mode, kWeekView);
    w->SizeAdjust();
    const int hour = w->HourParts * (w->MainGrid->DefaultRowHeight() + 1) - 1;
    EXPECT_GE(hour, 2 * h + 2) << "an hour's panel is lower than two lines and its frame";
    // Never past the work area (the offscreen screen is narrower than the first width).
    const TRect area = Screen->WorkAreaRect();
    const int frame = w->Width() - w->ClientWidth();
    EXPECT_EQ(w->Width(), std::min(area.Width(), w->FirstClientWidth() + frame));
    EXPECT_GE(w->Left(), area.Left);
    EXPECT_LE(w->Left() + w->Width(), area.Right);
    if (w->Width() < area.Width()) {
        EXPECT_GE(w->MainGrid->DefaultColWidth(), w->PanelTimeWidth());
    }
    EXPECT_EQ(std::string(w->TopGrid->Cells(3, 0).c_str()), "Wed, 16 Dec");
    w->SetMode(kMonthView);
    w->SizeAdjust();
    const int cell = w->MainGrid->DefaultRowHeight();
    // With six weeks shown, the tallest month.
    EXPECT_GE(cell * w->WeekRows / 6, L + 2 * (L + 2)) << w->WeekRows << " weeks";
    // A stored placement is the user's: showing the window again keeps it.
    w->Close();
    P().calendar_day_window.width = 500;
    w->SetClientWidth(500);
    w->SetClientHeight(300);
    w->Show();
    EXPECT_EQ(w->ClientWidth(), 500);
    EXPECT_EQ(w->ClientHeight(), 300);
}

TEST_F(CalendarWindow, TheCaptionNamesTheShownCalendars) {
    P().full_name = "Ann Example";
    P().upload_email = "me@x.com";
    auto add_contact = [](const char* name, const char* email, bool can_view) {
        Contact c;
        c.PairSet("full_name", name);
        c.SetEmail(email);
        if (!can_view) c.PairSet("can_not_view_their_calendar", "1");
        Contacts.Add(c);
    };
    add_contact("Bob Brown", "bob@x.com", true);
    add_contact("Cy Dale", "cy@x.com", true);
    add_contact("Di Hidden", "di@x.com", false);
    add_contact("Ed Notshown", "ed@x.com", true);
    P().calendar_show_for_list.Clear();
    P().calendar_show_for_list.Add("me");
    P().calendar_show_for_list.Add("bob@x.com");
    P().calendar_show_for_list.Add("cy@x.com");
    P().calendar_show_for_list.Add("di@x.com");
    TCalendarDay* w = Window();
    w->DoCaption();
    const std::string own = Text(ContactDisplayText("Ann Example", "", "me@x.com"));
    EXPECT_EQ(Text(w->Caption()), "Calendar for " + own + ", " +
                                      Text(Contacts.Item(0).DisplayText()) + ", " +
                                      Text(Contacts.Item(1).DisplayText()));
    P().calendar_show_for_list.Clear();
    P().calendar_show_for_list.Add("nobody@x.com");
    w->DoCaption();
    EXPECT_EQ(Text(w->Caption()), "Calendar for ");
}

TEST_F(CalendarWindow, PrintIsNeverVisible) {
    TCalendarDay* w = Window();
    EXPECT_FALSE(w->Print1->Visible());
    w->DoLang(false);
    EXPECT_FALSE(w->Print1->Visible());
    EXPECT_TRUE(w->ImportMenu->Visible());
    EXPECT_EQ(Text(w->FileMenu->Caption()), "&File");
    EXPECT_EQ(Text(w->HelpMenu->Caption()), "&Help");
}

TEST_F(CalendarWindow, ClosingStoresTheViewTheListAndTheSplitter) {
    TCalendarDay* w = Window();
    w->SetBounds(10, 10, 800, 600);
    w->SetListOn(true);
    OpenWindow(w);
    w->EventListPanel->SetHeight(130);
    w->MonthButtonClick(nullptr);
    ASSERT_TRUE(QuillCloseWindow(w));
    EXPECT_EQ(P().calendar_mode, kMonthView);
    EXPECT_TRUE(P().calendar_list_on);
    EXPECT_EQ(P().calendar_splitter_position, 130);
    EXPECT_EQ(Text(P().calendar_headers), Text(w->EventList->GetColumnSettings()));
    EXPECT_NE(LocalFile().find("calendar_splitter_position 130"), std::string::npos);
    // Opened again: the month view of today's month.
    P().calendar_mode = kMonthView;
    TCalendarDay* again = Window();
    EXPECT_EQ(again, w);
    EXPECT_EQ(again->Mode, kMonthView);
    EXPECT_EQ(Ymd(again->GridFirstDate), "2026-11-29");
    // With the list off, closing leaves the splitter position as it was.
    OpenWindow(again);
    again->SetListOn(false);
    again->EventListPanel->SetHeight(60);
    ASSERT_TRUE(QuillCloseWindow(again));
    EXPECT_EQ(P().calendar_splitter_position, 130);
    EXPECT_FALSE(P().calendar_list_on);
}

TEST_F(CalendarWindow, ABurstOfSplitterMovesSavesOnceTenSecondsAfterTheLast) {
    TCalendarDay* w = Window();
    w->SetBounds(10, 10, 800, 600);
    w->SetListOn(true);
    OpenWindow(w);
    CallMeInit();
    auto tick = [](int tenths) {
        for (int i = 0; i < tenths; i++)
            CallMePoint1();
    };
    for (int height : {100, 120}) {
        w->EventListPanel->SetHeight(height);
        w->TopSplitterMoved(nullptr);
        tick(50);
        EXPECT_EQ(P().calendar_splitter_position, 0) << height;
    }
    w->EventListPanel->SetHeight(150);
    w->TopSplitterMoved(nullptr);
    EXPECT_EQ(CallMeCount(), 1);
    tick(99);
    EXPECT_EQ(P().calendar_splitter_position, 0);
    EXPECT_EQ(LocalFile().find("calendar_splitter_position 1"), std::string::npos);
    tick(1);
    EXPECT_EQ(P().calendar_splitter_position, 150);
    EXPECT_NE(LocalFile().find("calendar_splitter_position 150"), std::string::npos);
    EXPECT_EQ(CallMeCount(), 0);

    // A window deleted with a save pending: the save never runs on it.
    w->EventListPanel->SetHeight(170);
    w->TopSplitterMoved(nullptr);
    w->MonthComboChange();
    ASSERT_TRUE(QuillCloseWindow(w));
    const int queued = CallSoonCount();
    delete CalendarDay;
    CalendarDay = nullptr;
    EXPECT_EQ(CallMeCount(), 0);
    // Both steps of the window left the queue: the show's (AfterFirstShow) and the combo's.
    EXPECT_EQ(CallSoonCount(), queued - 2);
    tick(120);
    PendingCallsTimerCall(nullptr);
}

// Weeks across a daylight-saving change, in a zone where it is in spring and one where it is
// in autumn: every day heading once, every hour label once.
TEST_F(CalendarWindow, WeeksAcrossADaylightSavingChangeShowEachDayAndHourOnce) {
    struct Case {
        const char* zone;
        int y, m, d;
    };
    const Case cases[] = {{"Europe/Berlin", 2026, 3, 29}, {"America/New_York", 2026, 11, 1}};
    for (const Case& c : cases) {
        SetZone(c.zone);
        rtl_clock_set_local(c.y, c.m, c.d, 12, 0, 0, 0);
        P().calendar_mode = kWeekView;
        TCalendarDay* w = NewWindow();
        EXPECT_EQ(Ymd(w->FirstDate), Ymd(Day(c.y, c.m, c.d))) << c.zone;
        for (int step = 0; step < 3; step++) {
            std::set<std::string> headings, hours;
            for (int col = 0; col < 7; col++)
                headings.insert(Text(w->TopGrid->Cells(col, 0)));
            for (int row = 0; row < w->LeftGrid->RowCount(); row++)
                hours.insert(Text(w->LeftGrid->Cells(0, row)));
            EXPECT_EQ(headings.size(), 7u) << c.zone << " " << step;
            EXPECT_EQ(hours.size(), static_cast<size_t>(w->HourCount)) << c.zone;
            EXPECT_EQ(DayOfWeek(w->FirstDate), 1) << c.zone;
            w->RightButtonSmallClick(nullptr);
            if (step == 0) w->LeftButtonSmallClick(nullptr), w->LeftButtonSmallClick(nullptr);
        }
    }
}

} // namespace
