// The calendar grid's mouse on a real X server (run under xvfb-run), driven by xdotool as a
// person drives it: a drag over 9:00 to 11:00 of a day of the week view opens the event editor
// on that time; a right click on a repeating event's panel opens its pop-up menu, whose drawn
// entries are read from the screen (no hint lies over them; the menu is saved as
// "calendar-event-menu.png"), and a click on "Find next occurance" puts the pointer on the next
// day's panel (read back with xdotool getmouselocation); resting on a day of the year
// view shows a hint with the day's events; the year view saved as a screenshot
// ("calendar-year.png") whose today cell is read in the scheme's slot 20 colour and whose days
// with events in slot 7.
#include "calendar/window/calendarday.h"
#include "calendar/window/calendarx_testing.h"
#include "calendar/window/eventeditor.h"

#include "appearance/popupmenu.h"
#include "calendar/model/repeats.h"
#include "foundation/timeconv.h"
#include "platform/vcl/hints.h"
#include "platform/vcl/menus_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace calendar_x_testing;

void MoveTo(TPoint p) {
    Xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)});
}

// The pointer's place as xdotool reads it.
TPoint PointerFromXdotool() {
    const std::string out = Xdotool({"getmouselocation"});
    int x = -1, y = -1;
    std::sscanf(out.c_str(), "x:%d y:%d", &x, &y);
    return TPoint(x, y);
}

// The pixels of a part of a grab within a small distance of the colour: thin digits drawn with
// smoothing show few pixels in exactly the text colour.
int PixelsNear(TBitmap& grab, const TRect& part, TColor colour) {
    const auto want = static_cast<unsigned>(ColorToRGB(colour));
    int n = 0;
    for (int y = std::max(0, part.Top); y < std::min(grab.Height(), part.Bottom); y++)
        for (int x = std::max(0, part.Left); x < std::min(grab.Width(), part.Right); x++) {
            const auto got = static_cast<unsigned>(grab.Canvas()->Pixel(x, y));
            if (std::abs(int(GetRValue(got)) - int(GetRValue(want))) < 40 &&
                std::abs(int(GetGValue(got)) - int(GetGValue(want))) < 40 &&
                std::abs(int(GetBValue(got)) - int(GetBValue(want))) < 40)
                n++;
        }
    return n;
}

TPoint OnScreen(IStringGrid* grid, const TRect& r) {
    return grid->ClientToScreen(TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
}

class GridMouseOnX : public CalendarOnX {
  protected:
    void SetUp() override {
        CalendarOnX::SetUp();
        if (!fixture_) return;
        EventEditorStart();
        QuillmateSetKeepRunning(true);
    }
    void TearDown() override {
        if (!fixture_) return;
        std::unique_ptr<AList<TIForm*>> open(QuillmateGetWindows());
        for (int i = 0; i < open->Count(); i++)
            if (auto* editor = dynamic_cast<TCalendarEditEvent*>(open->Item(i)))
                editor->Changed = false;
        CalendarOnX::TearDown();
        QuillmateSetKeepRunning(false);
    }
    static TCalendarEditEvent* OpenEditor() {
        std::unique_ptr<AList<TIForm*>> open(QuillmateGetWindows());
        for (int i = 0; i < open->Count(); i++)
            if (auto* editor = dynamic_cast<TCalendarEditEvent*>(open->Item(i)))
                if (editor->Visible()) return editor;
        return nullptr;
    }
    CalendarEvent& Store(int number, int day, int hour, int duration, const char* name) {
        CalendarEvent event;
        event.id.id = number;
        event.x_event_start = DateTimeToTm(EncodeDate(2026, 12, day) + hour / 24.0);
        event.x_duration = duration;
        event.x_name = name;
        CalendarEventCalculate(event);
        CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(event)));
        return *CalendarEvents.Item(CalendarEvents.Count() - 1);
    }
    // The grid drawn: every cell painted after the window was shown.
    static void WaitForGrid(TCalendarDay* w) {
        GrabWhen(w->MainGrid, [&](TBitmap& g) { return g.Width() > 0 && Background(g) != 0; });
    }
};

TEST_F(GridMouseOnX, ADragOverNineToElevenInTheWeekViewOpensTheEditorOnThatTime) {
    Applied scheme(false);
    TCalendarDay* w = Shown();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Mode, kWeekView);
    ASSERT_EQ(w->FirstHour, 8);
    ASSERT_EQ(w->HourParts, 2);
    WaitForGrid(w);
    // Thursday 17 December: the fifth column; 9:00 is row 2, the half hour before 11:00 row 5.
    MoveTo(OnScreen(w->MainGrid, w->MainGrid->CellRect(4, 2)));
    Xdotool({"mousedown", "1"});
    MoveTo(OnScreen(w->MainGrid, w->MainGrid->CellRect(4, 3)));
    MoveTo(OnScreen(w->MainGrid, w->MainGrid->CellRect(4, 4)));
    MoveTo(OnScreen(w->MainGrid, w->MainGrid->CellRect(4, 5)));
    Xdotool({"mouseup", "1"});
    TCalendarEditEvent* editor = nullptr;
    LoopUntil([&] { return (editor = OpenEditor()) != nullptr; }, 10000);
    ASSERT_NE(editor, nullptr) << "no editor opened";
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", editor->EventDate->Date()), "2026-12-17");
    EXPECT_EQ(FormatDateTime("hh:nn", editor->MainEventTime->EventTimeStart->Time()), "09:00");
    EXPECT_EQ(FormatDateTime("hh:nn", editor->MainEventTime->EventTimeEnd->Time()), "11:00");
    // The cells of the drag are the grid's selection: a single click there makes nothing more.
    EXPECT_EQ(w->MainGrid->Selection(), (TGridRect{4, 2, 4, 5}));
}

TEST_F(GridMouseOnX, ARightClickOnAPanelOpensItsMenuAndFindNextPutsThePointerOnTheNextDay) {
    Applied scheme(false);
    ShortDateFormat = "m/d/yyyy";
    CalendarEvent& vitamins = Store(2, 10, 13, 1800, "Vitamins");
    vitamins.x_repeat_type = 1;
    vitamins.x_repeat_interval = 86400;
    CalendarEventCalculate(vitamins);
    TCalendarDay* w = Shown();
    ASSERT_NE(w, nullptr);
    WaitForGrid(w);
    auto panel_on = [&](int column) -> EventPanel* {
        for (int i = 0; i < w->DayEvents[column].Count(); i++)
            if (w->DayEvents[column].Item(i).x_name == "Vitamins")
                return w->DayEvents[column].Item(i).panel;
        return nullptr;
    };
    ASSERT_NE(panel_on(3), nullptr);
    const std::vector<std::string> expected = {"Edit event Vitamins ...",
                                               "Select event Vitamins",
                                               "Find next occurance (on 12/17/2026)",
                                               "Find previous occurance (on 12/15/2026)",
                                               "-",
                                               "Adjust event time for 12/16/2026 only",
                                               "-",
                                               "Delete event Vitamins on this date (12/16/2026)",
                                               "Delete event Vitamins on this and all future dates",
                                               "Delete event Vitamins on all dates"};
    // The menu runs a loop of its own: its rows are read from the screen from a ticker inside
    // it, and then "Find next occurance" is clicked as a person clicks it.
    struct Row {
        bool text = false;
        int width = 0;
    };
    std::vector<Row> rows;
    bool read = false, clicked = false;
    Every poll([&] {
        if (read || !SharedPopupMenu) return;
        HMENU menu = SharedPopupMenu->Handle();
        RECT r{};
        if (!GetMenuItemRect(nullptr, menu, 0, &r) || !IsMenuPaintedOnScreen(menu)) return;
        rows.clear();
        size_t with_text = 0;
        for (UINT i = 0; GetMenuItemRect(nullptr, menu, i, &r); i++) {
            std::unique_ptr<TBitmap> grab = GrabScreenRect(TRect(r.left, r.top, r.right, r.bottom));
            int left = grab->Width(), right = -1;
            for (int y = 0; y < grab->Height(); y++)
                for (int x = 0; x < grab->Width(); x++)
                    if (Dark(grab->Canvas()->Pixel(x, y))) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            Row row;
            row.text = right >= 0 && grab->Height() > 10;
            row.width = right - left + 1;
            if (row.text) with_text++;
            rows.push_back(row);
        }
        if (with_text < 8) return;
        read = true;
        {
            RECT first{}, last{};
            GetMenuItemRect(nullptr, menu, 0, &first);
            GetMenuItemRect(nullptr, menu, static_cast<UINT>(rows.size() - 1), &last);
            fs::create_directories(ShotFolder());
            GrabScreenRect(TRect(first.left - 2, first.top - 2, last.right + 2, last.bottom + 2))
                ->SaveToFile((ShotFolder() / "calendar-event-menu.png").string().c_str());
        }
        ASSERT_TRUE(GetMenuItemRect(nullptr, menu, 2, &r));
        // The click waits in the X server's queue until the menu's loop takes it.
        Xdotool({"mousemove", std::to_string((r.left + r.right) / 2),
                 std::to_string((r.top + r.bottom) / 2), "click", "1"},
                false);
        clicked = true;
    });
    int ticks = 0;
    Every limit([&] {
        if (++ticks == 2000) EndMenu();
    });
    MoveTo(OnScreen(w->MainGrid, panel_on(3)->PanelRect()));
    Xdotool({"click", "3"});
    LoopUntil(
        [&] {
            return clicked &&
                   !(SharedPopupMenu && IsMenuPaintedOnScreen(SharedPopupMenu->Handle()));
        },
        30000);
    ASSERT_TRUE(read) << "the menu did not show";
    ASSERT_EQ(rows.size(), expected.size());
    TBitmap measure;
    measure.SetSize(1, 1);
    measure.Canvas()->Font()->Assign(SharedPopupMenu->Font());
    if (!GetAppliedFontName().IsEmpty()) measure.Canvas()->Font()->SetName(GetAppliedFontName());
    measure.Canvas()->Font()->SetHeight(GetFontSize());
    for (size_t i = 0; i < rows.size(); i++) {
        const bool separator = expected[i] == "-";
        EXPECT_EQ(rows[i].text, !separator) << expected[i];
        if (separator) continue;
        EXPECT_NEAR(rows[i].width, measure.Canvas()->TextWidth(expected[i].c_str()), 4)
            << expected[i] << " read from the screen";
    }
    EXPECT_EQ(w->SelectedEventID, vitamins.id);
    // The pointer on the centre of Thursday's panel.
    EventPanel* next = panel_on(4);
    ASSERT_NE(next, nullptr);
    const TRect n = next->PanelRect();
    const TPoint origin = w->MainGrid->ClientToScreen(TPoint(0, 0));
    const TPoint target(origin.x + n.Left + n.Width() / 2, origin.y + n.Top + n.Height() / 2);
    TPoint pointer;
    LoopUntil(
        [&] {
            pointer = PointerFromXdotool();
            return pointer.x == target.x && pointer.y == target.y;
        },
        10000);
    EXPECT_EQ(pointer.x, target.x);
    EXPECT_EQ(pointer.y, target.y);
}

TEST_F(GridMouseOnX, TheYearViewShowsTodayAndTheDaysWithEventsAndAHintOfADaysEvents) {
    Applied scheme(false);
    ShortDateFormat = "m/d/yyyy";
    Store(1, 8, 9, 3600, "Board meeting");
    Store(2, 8, 14, 1800, "Dentist");
    TCalendarDay* w = Shown();
    ASSERT_NE(w, nullptr);
    w->SetBounds(40, 30, 1000, 700);
    w->YearButton->Click();
    ASSERT_EQ(w->Mode, kYearView);
    const TColor today_colour = ColorGetIndex(20);
    const TColor events_colour = ColorGetIndex(kSlotImportant);
    int tc = -1, tr = -1, ec = -1, er = -1, pc = -1, pr = -1;
    ASSERT_TRUE(w->YearDateToGridLocation(EncodeDate(2026, 12, 16), tc, tr));
    ASSERT_TRUE(w->YearDateToGridLocation(EncodeDate(2026, 12, 8), ec, er));
    ASSERT_TRUE(w->YearDateToGridLocation(EncodeDate(2026, 12, 9), pc, pr));
    std::unique_ptr<TBitmap> grid = GrabWhen(w->MainGrid, [&](TBitmap& g) {
        return PixelsNear(g, w->MainGrid->CellRect(tc, tr), today_colour) > 3 &&
               PixelsNear(g, w->MainGrid->CellRect(ec, er), events_colour) > 3;
    });
    ASSERT_TRUE(grid);
    EXPECT_GT(PixelsNear(*grid, w->MainGrid->CellRect(tc, tr), today_colour), 3) << "today";
    EXPECT_GT(PixelsNear(*grid, w->MainGrid->CellRect(ec, er), events_colour), 3) << "8 December";
    EXPECT_EQ(PixelsNear(*grid, w->MainGrid->CellRect(pc, pr), events_colour), 0) << "9 December";
    EXPECT_EQ(PixelsNear(*grid, w->MainGrid->CellRect(pc, pr), today_colour), 0) << "9 December";
    EXPECT_GT(PixelsNear(*grid, w->MainGrid->CellRect(pc, pr), clBlack), 3) << "9 December";
    // The month names drawn on their panels over every block.
    for (EventPanel* panel : w->MonthNamePanels) {
        const TRect r = panel->PanelRect();
        EXPECT_GT(PixelsNot(*grid, TRect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2),
                            grid->Canvas()->Pixel(r.Left + 3, r.Top + 3)),
                  10)
            << panel->Caption().c_str();
    }
    fs::create_directories(ShotFolder());
    const TPoint o = w->ClientToScreen(TPoint(0, 0));
    GrabScreenRect(TRect(o.x, o.y, o.x + w->ClientWidth(), o.y + w->ClientHeight()))
        ->SaveToFile((ShotFolder() / "calendar-year.png").string().c_str());
    // Resting on 8 December: its date, a blank line and its two events beside the pointer.
    const TPoint day = OnScreen(w->MainGrid, w->MainGrid->CellRect(ec, er));
    MoveTo(day);
    MoveTo(TPoint(day.x + 1, day.y));
    THintWindow* hint = w->HintWindow();
    LoopUntil([&] { return hint->Visible(); }, 10000);
    ASSERT_TRUE(hint->Visible());
    const std::string text = hint->Text().c_str();
    EXPECT_EQ(text.rfind("12/8/2026\n\n", 0), 0u) << text;
    EXPECT_NE(text.find("Board meeting"), std::string::npos);
    EXPECT_NE(text.find("Dentist"), std::string::npos);
    const TRect at = hint->BoundsRect();
    std::unique_ptr<TBitmap> box;
    LoopUntil(
        [&] {
            box = GrabScreenRect(at);
            return box && PixelsOf(*box, TRect(0, 0, box->Width(), box->Height()),
                                   static_cast<TColor>(ColorToRGB(GetHintColor()))) >
                              box->Width() * box->Height() / 2;
        },
        10000);
    ASSERT_TRUE(box);
    // Three lines of text and a blank one: dark pixels in the upper and lower parts.
    int dark_rows = 0;
    for (int y = 0; y < box->Height(); y++) {
        bool dark = false;
        for (int x = 3; x < box->Width() - 3 && !dark; x++)
            dark = Dark(box->Canvas()->Pixel(x, y));
        if (dark) dark_rows++;
    }
    EXPECT_GT(dark_rows, 3 * 5) << "the hint's lines drawn";
    // Away from the grid, the hint goes.
    MoveTo(TPoint(5, 5));
    LoopUntil([&] { return !hint->Visible(); }, 5000);
    EXPECT_FALSE(hint->Visible());
}

} // namespace
