// The calendar window on a real X server (run under xvfb-run), as a person sees it: the File
// and Help menus opened with a real click, their items read from the screen ("Print..." never
// among them); the week and the month view in the default and in a dark colour scheme, saved
// as screenshots ("calendar-week-<scheme>.png", "calendar-month-<scheme>.png" in the folder
// QM_SCREENSHOT_DIR names, else in the build folder's "screenshots" folder), each day heading
// drawn in its cell and today's text in the scheme's "Important Text Area Text" colour; the
// event panels of the calendar (own events, a repeating one, a contact's) drawn in both views
// with their frames, fills, owner's strip and names, highlighted together under the mouse
// ("calendar-panels-week.png", "calendar-panels-month.png").
#include "calendar/window/calendarday.h"
#include "calendar/window/calendarx_testing.h"

#include "appearance/colorschemes.h"
#include "contacts/contact.h"
#include "foundation/timeconv.h"
#include "appearance/fonts.h"
#include "appearance/langhooks.h"
#include "appearance/pictures.h"
#include "calendar/model/entrypoints.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "calendar/model/store_testing.h"
#include "controls/textfit_testing.h"
#include "lang/appearancehooks.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/menus_testing.h"
#include "platform/vcl/screengrab.h"
#include "platform/vcl/timers.h"
#include "platform/win/input.h"
#include "platform/win/wndmgr.h"
#include "runtime/scheduler.h"
#include "shell/windowregistry.h"
#include "sync/syncstatuswindow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace calendar_x_testing;

TEST_F(CalendarOnX, TheFileAndHelpMenusOpenAtARealClickWithTheirItems) {
    Applied scheme(false);
    TCalendarDay* w = Shown();
    ASSERT_NE(w, nullptr);
    struct Case {
        TMenuItem* bar_item;
        int bar_index;
        std::vector<const char*> items; // "-" a separator
    };
    const Case cases[] = {
        {w->FileMenu,
         0,
         {"New Event", "-", "Import calendar ...", "Export calendar ...", "-", "Exit"}},
        {w->HelpMenu, 2, {"Contents", "About"}},
    };
    for (const Case& c : cases) {
        RECT bar{};
        ASSERT_TRUE(GetMenuItemRect(w->Handle(), w->MainMenu1->Handle(),
                                    static_cast<UINT>(c.bar_index), &bar));
        RealClick(TPoint((bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2));
        size_t texts = 0;
        for (const char* item : c.items)
            if (std::string(item) != "-") texts++;
        bool read = false;
        const std::vector<ShownItem> shown = ReadDropDown(c.bar_item, texts, read);
        ASSERT_TRUE(read) << "the drop-down did not open";
        ASSERT_EQ(shown.size(), c.items.size()) << c.bar_item->Caption().c_str();
        TBitmap measure;
        measure.SetSize(1, 1);
        // The menus draw their items in the applied font at every form's height.
        measure.Canvas()->Font()->Assign(w->MainMenu1->Font());
        if (!GetAppliedFontName().IsEmpty())
            measure.Canvas()->Font()->SetName(GetAppliedFontName());
        measure.Canvas()->Font()->SetHeight(GetFontSize());
        for (size_t i = 0; i < shown.size(); i++) {
            const bool separator = std::string(c.items[i]) == "-";
            EXPECT_EQ(shown[i].text, !separator) << c.items[i];
            if (separator) continue;
            const int expected = measure.Canvas()->TextWidth(c.items[i]);
            EXPECT_NEAR(shown[i].width, expected, 4) << c.items[i] << " read from the screen";
        }
    }
    EXPECT_FALSE(w->Print1->Visible());
}

TEST_F(CalendarOnX, TheWeekAndMonthViewsShowTheirHeadingsAndToday) {
    TCalendarDay* w = nullptr;
    for (bool dark : {false, true}) {
        Applied scheme(dark);
        // One window for both schemes: the second is applied to it as a change of the
        // appearance is.
        if (!w) w = Shown();
        ASSERT_NE(w, nullptr);
        w->DoLang(false);
        const TColor important = ColorGetIndex(kSlotImportant);
        const char* scheme_name = dark ? "dark" : "default";
        // Wednesday 16 December: the fourth column of a week from Sunday; in the month grid
        // from Sunday 29 November, the fourth column of the third row.
        const int col = 3;
        for (int mode : {kWeekView, kMonthView}) {
            w->SetMode(mode);
            IStringGrid* headings = w->TopGrid;
            auto heading_drawn = [&](TBitmap& top, int c) {
                const TRect cell = headings->CellRect(c, 0);
                return PixelsNot(
                           top, TRect(cell.Left + 2, cell.Top + 2, cell.Right - 2, cell.Bottom - 2),
                           Background(top)) > 15;
            };
            // The weekday names of the month view are drawn without today's colour; the
            // week view's dated headings with it in today's column.
            std::unique_ptr<TBitmap> top = GrabWhen(headings, [&](TBitmap& g) {
                for (int c = 0; c < 7; c++)
                    if (!heading_drawn(g, c)) return false;
                return (PixelsOf(g, headings->CellRect(col, 0), important) > 5) ==
                       (mode == kWeekView);
            });
            ASSERT_TRUE(top);
            for (int c = 0; c < 7; c++)
                EXPECT_TRUE(heading_drawn(*top, c))
                    << scheme_name << " " << mode << ": the heading of column " << c;
            if (mode == kWeekView) {
                EXPECT_GT(PixelsOf(*top, headings->CellRect(col, 0), important), 5)
                    << scheme_name << " week: today's heading";
                EXPECT_EQ(PixelsOf(*top, headings->CellRect(2, 0), important), 0)
                    << scheme_name << " week: the day before";
            } else {
                EXPECT_EQ(PixelsOf(*top, headings->CellRect(col, 0), important), 0)
                    << scheme_name << " month: the weekday names";
                const int row = 2;
                std::unique_ptr<TBitmap> grid = GrabWhen(w->MainGrid, [&](TBitmap& g) {
                    return PixelsOf(g, w->MainGrid->CellRect(col, row), important) > 5;
                });
                ASSERT_TRUE(grid);
                EXPECT_GT(PixelsOf(*grid, w->MainGrid->CellRect(col, row), important), 5)
                    << scheme_name << " month: today's cell";
                EXPECT_EQ(PixelsOf(*grid, w->MainGrid->CellRect(col, row + 1), important), 0)
                    << scheme_name << " month: the day a week later";
            }
            // The whole window, as a screenshot.
            const TPoint o = w->ClientToScreen(TPoint(0, 0));
            std::unique_ptr<TBitmap> shot =
                GrabScreenRect(TRect(o.x, o.y, o.x + w->ClientWidth(), o.y + w->ClientHeight()));
            fs::create_directories(ShotFolder());
            shot->SaveToFile(
                (ShotFolder() / (std::string("calendar-") +
                                 (mode == kWeekView ? "week-" : "month-") + scheme_name + ".png"))
                    .string()
                    .c_str());
        }
    }
}

// Every text of the window as a person reads it (the shared text-fit and contrast check): at
// the window's first size and narrower, in the week and the month view, in the default and a
// dark scheme, and after the status strip is given a long text of the server's.
TEST_F(CalendarOnX, EveryTextIsWholeAndReadableAtTheFirstSizeAndNarrower) {
    TCalendarDay* w = nullptr;
    for (bool dark : {false, true}) {
        Applied scheme(dark);
        const char* scheme_name = dark ? "dark" : "default";
        // Made and shown in the scheme's fonts as the program does; the dark scheme is then
        // applied to the open window as a change of the appearance is.
        if (!w) {
            w = dynamic_cast<TCalendarDay*>(QuillmateFindCalendarDayWindow());
            ASSERT_NE(w, nullptr);
            w->DoLang(false);
            w->Show();
            LoopUntil([&] { return w->Visible(); }, 5000);
        } else {
            w->DoLang(false);
        }
        const int first = w->ClientWidth();
        for (int width : {first, 560}) {
            w->SetClientWidth(width);
            for (int mode : {kWeekView, kMonthView}) {
                w->SetMode(mode);
                RunLoopFor(50);
                EXPECT_EQ("", text_fit_testing::TextFitFaults(w))
                    << scheme_name << ", " << width << " pixels wide, mode " << mode;
            }
        }
        w->SetClientWidth(first);
        w->SetMode(kWeekView);
        // The first size holds the long form of every heading.
        EXPECT_EQ(std::string(w->TopGrid->Cells(3, 0).c_str()), "Wed, 16 Dec") << scheme_name;
        SyncCaptionsDo("Synchronize",
                       "Status: Not synchronized with server. -ERR Quota exceeded (12.4 MB of "
                       "10 MB used)",
                       w->StatusPanel2, w->StatusStaticText, w->StatusButton, true);
        RunLoopFor(50);
        EXPECT_EQ("", text_fit_testing::TextFitFaults(w)) << scheme_name << ", a long status";
    }
}

CalendarEvent& StoreEvent(int number, int day, int hour, int duration, const char* name,
                          const char* owner = "") {
    CalendarEvent event;
    event.id.id = number;
    event.id.user = owner;
    event.x_event_start = DateTimeToTm(EncodeDate(2026, 12, day) + hour / 24.0);
    event.x_duration = duration;
    event.x_name = name;
    CalendarEventCalculate(event);
    CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(event)));
    return *CalendarEvents.Item(CalendarEvents.Count() - 1);
}

TEST_F(CalendarOnX, EventPanelsAreDrawnOnTheGridInBothViewsAndHighlightTogether) {
    Applied scheme(false);
    constexpr TColor kMeeting = 0x3C3CC8; // RGB(200, 60, 60)
    constexpr TColor kBob = 0xC00000;     // RGB(0, 0, 192)
    fixture_->prefs().calendar_show_for_list.Add("me");
    fixture_->prefs().calendar_show_for_list.Add("bob@x.com");
    fixture_->prefs().calendar_gray_past_events = false;
    Contact bob;
    bob.PairSet("full_name", "Bob Brown");
    bob.SetEmail("bob@x.com");
    bob.PairSet("u_color", std::to_string(static_cast<int>(kBob)).c_str());
    Contacts.Add(bob);
    StoreEvent(1, 16, 10, 3600, "Board meeting")
        .pairs.Set("x_color", std::to_string(kMeeting).c_str());
    CalendarEvent& daily = StoreEvent(2, 1, 13, 1800, "Vitamins");
    daily.x_repeat_type = 1;
    daily.x_repeat_interval = 86400;
    CalendarEventCalculate(daily);
    StoreEvent(3, 15, 14, 3600, "Bob's review", "bob@x.com");

    TCalendarDay* w = Shown();
    ASSERT_NE(w, nullptr);
    w->DoLang(false);
    auto panel_of = [&](int column, const char* name) -> EventPanel* {
        for (int i = 0; i < w->DayEvents[column].Count(); i++)
            if (w->DayEvents[column].Item(i).x_name == name)
                return w->DayEvents[column].Item(i).panel;
        return nullptr;
    };
    auto inside = [](const TRect& r) {
        return TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    };
    const TColor light = static_cast<TColor>(ColorToRGB(ColorLookup(clBtnHighlight)));
    const TColor shadow = static_cast<TColor>(ColorToRGB(ColorLookup(clBtnShadow)));
    for (int mode : {kWeekView, kMonthView}) {
        w->SetMode(mode);
        const int today = mode == kWeekView ? 3 : 17, monday = mode == kWeekView ? 2 : 16;
        EventPanel* meeting = panel_of(today, "Board meeting");
        EventPanel* review = panel_of(monday, "Bob's review");
        ASSERT_NE(meeting, nullptr) << mode;
        ASSERT_NE(review, nullptr) << mode;
        const TRect m = meeting->PanelRect(), b = review->PanelRect();
        std::unique_ptr<TBitmap> grid = GrabWhen(w->MainGrid, [&](TBitmap& g) {
            return PixelsOf(g, inside(m), kMeeting) > inside(m).Width() * inside(m).Height() / 2 &&
                   PixelsOf(g, b, kBob) > 0;
        });
        ASSERT_TRUE(grid);
        const char* view = mode == kWeekView ? "week" : "month";
        // The meeting: its frame, its fill in its colour, its name in the text area.
        EXPECT_EQ(grid->Canvas()->Pixel(m.Left, m.Top), light) << view;
        EXPECT_EQ(grid->Canvas()->Pixel(m.Right - 1, m.Bottom - 1), shadow) << view;
        EXPECT_GT(PixelsOf(*grid, inside(m), kMeeting), inside(m).Width() * inside(m).Height() / 2)
            << view;
        int left = m.Right, right = -1;
        // The text (white on the dark colour, with compliment_text_colors on by default).
        for (int y = m.Top + 2; y < m.Bottom - 2; y++)
            for (int x = m.Left + 2; x < m.Right - 2; x++)
                if (grid->Canvas()->Pixel(x, y) != kMeeting) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, 0) << view << ": no text in the meeting's panel";
        TBitmap measure;
        measure.SetSize(1, 1);
        measure.Canvas()->Font()->Assign(meeting->Font());
        const int name = measure.Canvas()->TextWidth("Board meeting");
        EXPECT_GE(right - left + 1, name - 3) << view << ": the name is drawn whole";
        // The contact's event: the strip along its left edge in the contact's colour.
        EXPECT_GT(PixelsOf(*grid, TRect(b.Left + 1, b.Top + 1, b.Left + 20, b.Bottom - 1), kBob),
                  (b.Height() - 2) * 15)
            << view << ": the owner's strip";
        EXPECT_EQ(PixelsOf(*grid, TRect(b.Left + 22, b.Top + 1, b.Right - 1, b.Bottom - 1), kBob),
                  0)
            << view;
        fs::create_directories(ShotFolder());
        const TPoint o = w->ClientToScreen(TPoint(0, 0));
        GrabScreenRect(TRect(o.x, o.y, o.x + w->ClientWidth(), o.y + w->ClientHeight()))
            ->SaveToFile((ShotFolder() / (std::string("calendar-panels-") + view + ".png"))
                             .string()
                             .c_str());
    }
    // The mouse over one occurrence of the daily event: every one of them framed in green.
    w->SetMode(kWeekView);
    panel_of(1, "Vitamins")->MouseOverDo(true);
    std::unique_ptr<TBitmap> hovered = GrabWhen(w->MainGrid, [&](TBitmap& g) {
        for (int c = 0; c < 7; c++) {
            const TRect r = panel_of(c, "Vitamins")->PanelRect();
            if (g.Canvas()->Pixel(r.Left, r.Top) != static_cast<TColor>(0x00FF00)) return false;
        }
        return true;
    });
    ASSERT_TRUE(hovered);
    for (int c = 0; c < 7; c++) {
        const TRect r = panel_of(c, "Vitamins")->PanelRect();
        EXPECT_EQ(hovered->Canvas()->Pixel(r.Left, r.Top), static_cast<TColor>(0x00FF00)) << c;
        // The last column may be a pixel narrower than the others, whose width the panels
        // take: its right edge is then cut by the grid.
        if (r.Right <= hovered->Width()) {
            EXPECT_EQ(hovered->Canvas()->Pixel(r.Right - 1, r.Bottom - 1),
                      static_cast<TColor>(0x008000))
                << c;
        }
    }
    const TRect meeting = panel_of(3, "Board meeting")->PanelRect();
    EXPECT_EQ(hovered->Canvas()->Pixel(meeting.Left, meeting.Top), light) << "another event";
    Contacts.Clear();
}

} // namespace
