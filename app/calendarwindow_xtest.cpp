// The calendar window in the running program: the real program run as its own process on a
// real X server under a real tray host ("trayer"). Without an account, "-cal" opens the window
// and, over it, the help message, after which the preferences window comes up. With an account
// and tray_left_click 1, a real click on the tray icon opens the window on today's week
// (today's heading drawn in the scheme's important colour above the hour rows); the Month
// button shows the month with today's cell in that colour; ">>" goes on a year; "-cal" given
// to a second copy brings the window forward with that view and date kept ("<<" then comes
// back to today's month); closed with File, Exit in the month view and opened again from the
// tray, it shows the month view on today. A calendar file the test writes (an event of the
// user's own in a colour of its own, a daily one, and one a contact shares with the user) is
// drawn in the week and the month view: each panel's name is read from the screen in the
// program's font, the frame around the coloured panel and the contact's colour in the 20-pixel
// strip down its panel's left edge ("calendar-program-panels-week.png", "...-month.png"). The
// grid's mouse with xdotool: a drag over 9:00 to 11:00 of today opens the editor on that time;
// a daily event's panel right-clicked shows its menu ("calendar-program-event-menu.png"), and
// its "Find next occurance" puts the pointer on the next day's panel; in the year view, resting
// on today (a day with the event) shows the day's hint beside the pointer.
#include "app/programrun_testing.h"
#include "app/screenreading_testing.h"
#include "appearance/colorschemes.h"
#include "appearance/fonts.h"
#include "controls/drawntext_testing.h"
#include "notify/trayhost_testing.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/screengrab.h"
#include "prefs/store/preferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <sstream>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using notify_test::FindColour;
using namespace program_run_testing;

constexpr TColor kTrayColour = 0x00C000; // RGB(0, 192, 0) as the canvas reads it

// A pixel of the grab, read from its rows (the canvas's reads look the bitmap up each time,
// too slow for the many reads of a whole window).
TColor At(TBitmap& grab, int x, int y) {
    if (x < 0 || y < 0 || x >= grab.Width() || y >= grab.Height()) return clNone;
    const std::uint8_t* p = grab.ScanLine(y) + 4 * x;
    return static_cast<TColor>(p[2] | p[1] << 8 | p[0] << 16);
}

// The rows of the grab that hold pixels of the colour: first and last, -1 when none.
std::pair<int, int> RowsOf(TBitmap& grab, TColor colour) {
    int first = -1, last = -1;
    for (int y = 0; y < grab.Height(); ++y)
        for (int x = 0; x < grab.Width(); ++x)
            if (At(grab, x, y) == colour) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return {first, last};
}

// The runs of a row of the grab that differ from the colour at its right end (the panel's
// background), gaps of a few pixels bridged: [left, right) each.
std::vector<std::pair<int, int>> Runs(TBitmap& grab, int y) {
    std::vector<std::pair<int, int>> runs;
    const TColor back = At(grab, grab.Width() - 3, y);
    for (int x = 0; x < grab.Width(); ++x) {
        if (At(grab, x, y) == back) continue;
        if (!runs.empty() && x - runs.back().second < 3)
            runs.back().second = x + 1;
        else
            runs.push_back({x, x + 1});
    }
    return runs;
}

// The first row at or below from whose runs at least 18 pixels wide are at least count: a row
// of buttons (their top edges). The row, -1 when none, and those runs.
int ButtonRow(TBitmap& grab, int from, size_t count, std::vector<std::pair<int, int>>* buttons) {
    for (int y = std::max(0, from); y < grab.Height() / 2; ++y) {
        std::vector<std::pair<int, int>> wide;
        for (const auto& run : Runs(grab, y))
            if (run.second - run.first >= 18) wide.push_back(run);
        if (wide.size() >= count) {
            *buttons = wide;
            return y;
        }
    }
    return -1;
}

// The grid lines across the grab from the row top to 30 rows above its bottom (the status
// strip): the runs of rows that, at five places across the width, show one colour other than
// the commonest colour of those places.
int LinesAcross(TBitmap& grab, int top) {
    std::map<unsigned, int> counts;
    const int xs[] = {grab.Width() * 2 / 10, grab.Width() * 4 / 10, grab.Width() * 6 / 10,
                      grab.Width() * 7 / 10, grab.Width() * 9 / 10};
    for (int y = top; y < grab.Height() - 30; ++y)
        for (int x : xs)
            counts[static_cast<unsigned>(At(grab, x, y))]++;
    unsigned cell = 0;
    int most = -1;
    for (auto [colour, n] : counts)
        if (n > most) cell = colour, most = n;
    int lines = 0;
    bool in = false;
    for (int y = top; y < grab.Height() - 30; ++y) {
        const TColor first = At(grab, xs[0], y);
        bool line = static_cast<unsigned>(first) != cell;
        for (int x : xs)
            line = line && At(grab, x, y) == first;
        if (line && !in) ++lines;
        in = line;
    }
    return lines;
}

// The bounds of the pixels of exactly the colour in the grab, [left, right) and [top, bottom);
// empty when there are none.
TRect BoundsOf(TBitmap& grab, TColor colour) {
    TRect found(0, 0, 0, 0);
    bool any = false;
    for (int y = 0; y < grab.Height(); ++y)
        for (int x = 0; x < grab.Width(); ++x) {
            if (At(grab, x, y) != colour) continue;
            if (!any) found = TRect(x, y, x + 1, y + 1);
            found.Left = std::min<int>(found.Left, x);
            found.Right = std::max<int>(found.Right, x + 1);
            found.Top = std::min<int>(found.Top, y);
            found.Bottom = std::max<int>(found.Bottom, y + 1);
            any = true;
        }
    return found;
}

// The moment of today's date at the local time of day.
long TodayAt(int hour, int minute) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<long>(std::mktime(&local));
}

// Seconds to a day of the week other than today, so that a panel on it stands apart from
// today's in the month view: tomorrow, or yesterday when today ends the week.
long Beside() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_wday == 6 ? -86400 : 86400;
}

// What the window shows, as far as the test tells views apart.
enum class Seen { kTodaysWeek, kMonthWithToday, kMonthWithoutToday, kOther };

// The calendar window's id ("Calendar for ..."), waiting up to 30 seconds; "" when none.
std::string CalendarWindow() {
    std::string id;
    WaitUntil([&] {
        std::istringstream ids(Output("xdotool search --onlyvisible --name '^Calendar for'"));
        return static_cast<bool>(ids >> id);
    });
    return id;
}

class CalendarInTheProgram : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(nullptr, rtl_getenv("DISPLAY")) << "runs under an X server";
        ASSERT_TRUE(run_.Built());
        run_.WriteTrayIcons(0xFF00C000, 0xFF00C000);
    }
    // The important text colour of the default scheme, in which today is drawn.
    static TColor Important() { return kColorSlots[7].default_color; }

    // What a grab of the window shows: the tool bar's buttons and the heading strip's found
    // first; today's colour in the day headings just below the strip (the week view), or
    // further down in a cell (the month view); a month has a few grid lines across it, a
    // week one or more per hour.
    Seen SeenIn(TBitmap& grab) {
        std::vector<std::pair<int, int>> tools, heading;
        const int bar = ButtonRow(grab, 0, 9, &tools);
        if (bar < 0) return Seen::kOther;
        const int strip = ButtonRow(grab, bar + 26, 5, &heading);
        if (strip < 0) return Seen::kOther;
        const auto today = RowsOf(grab, Important());
        // Below the day headings: a month of four to six weeks, or the rows of the hours.
        const int lines = LinesAcross(grab, strip + 24 + 30);
        const bool month = lines >= 2 && lines <= 6;
        if (!month && lines < 8) return Seen::kOther;
        if (today.first < 0) return month ? Seen::kMonthWithoutToday : Seen::kOther;
        if (today.first < strip + 24) return Seen::kOther;
        if (today.second < strip + 24 + 30) return month ? Seen::kOther : Seen::kTodaysWeek;
        return month ? Seen::kMonthWithToday : Seen::kOther;
    }
    // A grab of the window once it shows what is expected (the last grab when it never does).
    std::unique_ptr<TBitmap> GrabShowing(const std::string& id, Seen expected) {
        return GrabWhen(Geometry(id), [&](TBitmap& shown) { return SeenIn(shown) == expected; });
    }
    // Clicks the button of a row of buttons found in the window's grab.
    bool ClickButton(const std::string& id, TBitmap& grab, int from, size_t count, int index) {
        std::vector<std::pair<int, int>> buttons;
        const int y = ButtonRow(grab, from, count, &buttons);
        if (y < 0) return false;
        const auto& b = buttons[index < 0 ? buttons.size() + index : index];
        return Click(id, (b.first + b.second) / 2, y + 10);
    }
    bool ClickTray(const TRect& icon) {
        return Tool("xdotool mousemove " + std::to_string((icon.Left + icon.Right) / 2) + " " +
                    std::to_string((icon.Top + icon.Bottom) / 2) + " click 1");
    }

    ProgramRun run_{fs::temp_directory_path() / "calendar-program"};
};

TEST_F(CalendarInTheProgram, WithoutAnAccountTheHelpAndThenThePreferencesComeUp) {
    ASSERT_TRUE(run_.Start({"-cal"}));
    const std::string calendar = CalendarWindow();
    ASSERT_FALSE(calendar.empty()) << "-cal opened no calendar window";
    // The help message over it, titled with the program's name, with one OK button.
    const std::string message = WaitForWindow("Quillmate");
    ASSERT_FALSE(message.empty()) << "no help message";
    ASSERT_TRUE(Tool("xdotool windowfocus --sync " + message + " key Return"));
    EXPECT_FALSE(WaitForWindow("Preferences").empty()) << "then the preferences window";
    ASSERT_TRUE(run_.Stop());
}

TEST_F(CalendarInTheProgram, TheTrayOpensTodaysWeekAndSecondCopiesAndReopeningKeepTheView) {
    notify_test::TrayHost host;
    ASSERT_TRUE(host.Started()) << "trayer is installed by scripts/setup.sh";
    // A first run makes the user data folder; then a whole account, so that no help comes
    // up, and a left click opens the calendar.
    ASSERT_TRUE(run_.FirstRun());
    ASSERT_TRUE(run_.WriteOfflineAccount(true, [](TPreferences& prefs) {
        prefs.tray_left_click = 1;
        prefs.show_calendar_options = true;
    }));
    ASSERT_TRUE(run_.Start({}));
    TRect icon;
    ASSERT_TRUE(WaitUntil([&] { return (icon = FindColour(kTrayColour)).Width() >= 8; }))
        << "the tray shows the icon";
    ASSERT_TRUE(ClickTray(icon));
    const std::string window = CalendarWindow();
    ASSERT_FALSE(window.empty()) << "the click opened no calendar window";

    std::unique_ptr<TBitmap> week = GrabShowing(window, Seen::kTodaysWeek);
    ASSERT_TRUE(week);
    ASSERT_EQ(SeenIn(*week), Seen::kTodaysWeek) << "not today's week";
    if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
        week->SaveToFile((std::string(dir) + "/calendar-program-week.png").c_str());

    // The Month button, the seventh of the tool bar: today's month with today's cell.
    ASSERT_TRUE(ClickButton(window, *week, 0, 9, 6));
    std::unique_ptr<TBitmap> month = GrabShowing(window, Seen::kMonthWithToday);
    ASSERT_TRUE(month);
    ASSERT_EQ(SeenIn(*month), Seen::kMonthWithToday) << "the Month button showed no month";

    // ">>", the last of the heading strip: the same month a year on, without today.
    std::vector<std::pair<int, int>> tools;
    const int bar = ButtonRow(*month, 0, 9, &tools);
    ASSERT_TRUE(ClickButton(window, *month, bar + 26, 5, -1));
    std::unique_ptr<TBitmap> later = GrabShowing(window, Seen::kMonthWithoutToday);
    ASSERT_TRUE(later);
    ASSERT_EQ(SeenIn(*later), Seen::kMonthWithoutToday) << "\">>\" did not go on a year";

    // A second copy with "-cal" brings the window forward as it is: the same window, on the
    // same month, not today's.
    int second = 0;
    ASSERT_TRUE(StartProgramIn(run_.folder(), {"-cal"}, &second));
    int code = -1;
    ASSERT_EQ(rtl_spawn_wait(second, 30000, &code), 1) << "the second copy did not end";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(CalendarWindow(), window);
    // The copy has handed its command line over and it was carried out (the hand-over waits
    // for its answer). "<<" then goes back a year from the month shown: to today's month
    // only when the view and its date were kept.
    std::unique_ptr<TBitmap> kept = GrabScreenRect(Geometry(window));
    ASSERT_TRUE(kept);
    ASSERT_TRUE(ClickButton(window, *kept, bar + 26, 5, 0));
    std::unique_ptr<TBitmap> back = GrabShowing(window, Seen::kMonthWithToday);
    ASSERT_TRUE(back);
    EXPECT_EQ(SeenIn(*back), Seen::kMonthWithToday) << "the second copy changed the view";
    if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
        back->SaveToFile((std::string(dir) + "/calendar-program-month.png").c_str());

    // Closed with File, Exit in the month view and opened again from the tray: the month view,
    // on today.
    // On a busy machine the keys after Alt+F can arrive before the menu has opened and go to
    // the window instead: the menu is then shut with Escape and opened once more.
    const auto gone = [] {
        return Output("xdotool search --onlyvisible --name '^Calendar for'").empty();
    };
    bool closed = false;
    for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
        if (attempt > 0) Tool("xdotool key Escape Escape");
        const bool focused = Tool("xdotool windowfocus --sync " + window + " key alt+f");
        ASSERT_TRUE(focused || attempt > 0);
        Pause(300);
        Tool("xdotool key Up Return");
        for (int tenth = 0; tenth < 100 && !closed; ++tenth, Pause(100))
            closed = gone();
    }
    EXPECT_TRUE(closed) << "Exit closed the window";
    ASSERT_TRUE(ClickTray(icon));
    const std::string again = CalendarWindow();
    ASSERT_FALSE(again.empty());
    std::unique_ptr<TBitmap> reopened = GrabShowing(again, Seen::kMonthWithToday);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(SeenIn(*reopened), Seen::kMonthWithToday) << "it opened in another view";
    ASSERT_TRUE(run_.Stop());
}

// The panels of a calendar file that the program reads at its start, in the week view the tray
// opens and in the month view, at the window's first size: the user's own meeting filled in
// its colour inside a raised frame with its name written in it whole (in the month view beside
// the daily event of the same day); the contact's event with the contact's colour in the strip
// down its left edge and nowhere else, its whole name right of it; the daily event on the
// first and the last days of the week.
TEST_F(CalendarInTheProgram, ACalendarFilesEventsAreDrawnAsPanelsInTheWeekAndMonthViews) {
    constexpr TColor kMeeting = 0x3C3CC8; // the meeting's x_color, RGB(200, 60, 60)
    constexpr TColor kBob = 0xC00000;     // the contact's u_color, RGB(0, 0, 192)
    constexpr TColor kPanel = 0xCAD6CE;   // a panel without a colour of its own
    notify_test::TrayHost host;
    ASSERT_TRUE(host.Started()) << "trayer is installed by scripts/setup.sh";
    ASSERT_TRUE(run_.FirstRun());
    // Past events keep their colours, whatever the hour the test runs at.
    ASSERT_TRUE(run_.WriteOfflineAccount(true, [](TPreferences& prefs) {
        prefs.tray_left_click = 1;
        prefs.calendar_gray_past_events = false;
    }));
    std::ofstream(run_.UserFolder() / "default.abk", std::ios::binary)
        << "[Bob]\r\nabk_email bob@example.org\r\nabk_full_name Bob Brown\r\nabk_u_color "
        << static_cast<int>(kBob) << "\r\n";
    fs::create_directories(run_.AccountFolder());
    std::ofstream(run_.AccountFolder() / "calendar.txt", std::ios::binary)
        << "Version 2\r\n"
        << "1  x_name=\"Board meeting\" x_event_start=\"" << TodayAt(9, 0)
        << "\" x_duration=\"7200\" x_color=\"" << static_cast<int>(kMeeting) << "\"\r\n"
        << "2  x_name=\"Vitamins\" x_event_start=\"" << TodayAt(13, 0) - 10 * 86400
        << "\" x_duration=\"1800\" x_repeat_type=\"1\" x_repeat_interval=\"86400\"\r\n"
        << "3  x_name=\"Bob's review\" x_event_start=\"" << TodayAt(11, 30) + Beside()
        << "\" x_duration=\"3600\" z_user=\"bob@example.org\" p_share_with=\"ann@example.org\"\r\n";

    ASSERT_TRUE(run_.Start({}));
    TRect icon;
    ASSERT_TRUE(WaitUntil([&] { return (icon = FindColour(kTrayColour)).Width() >= 8; }))
        << "the tray shows the icon";
    ASSERT_TRUE(ClickTray(icon));
    const std::string window = CalendarWindow();
    ASSERT_FALSE(window.empty()) << "the click opened no calendar window";
    // The program's font: the class library's default at the desktop's message font size.
    TFont font;
    font.SetHeight(DefaultFontSize());
    const TColor light = static_cast<TColor>(ColorToRGB(clBtnHighlight));
    const TColor shadow = static_cast<TColor>(ColorToRGB(clBtnShadow));
    std::unique_ptr<TBitmap> week;
    for (const char* view : {"week", "month"}) {
        SCOPED_TRACE(view);
        std::unique_ptr<TBitmap> grab = GrabWhen(Geometry(window), [&](TBitmap& shown) {
            const TRect m = BoundsOf(shown, kMeeting), b = BoundsOf(shown, kBob);
            if (m.Width() <= 100 || b.Height() < 12) return false;
            // The week view as the tray opens it; the month view once today's colour has
            // gone from the headings into today's cell (its grid lines are not counted: the
            // daily panels lie across every row of cells).
            if (!week) return SeenIn(shown) == Seen::kTodaysWeek;
            return RowsOf(shown, Important()).first > RowsOf(*week, Important()).second + 30;
        });
        ASSERT_TRUE(grab);
        const TRect m = BoundsOf(*grab, kMeeting), b = BoundsOf(*grab, kBob);
        ASSERT_GT(m.Width(), 20) << "no panel in the meeting's colour";
        ASSERT_GE(b.Height(), 12) << "no strip in the contact's colour";
        if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
            grab->SaveToFile(
                (std::string(dir) + "/calendar-program-panels-" + view + ".png").c_str());
        // The meeting: filled in its colour, inside a raised frame (light at its top left,
        // shadow at its bottom right), its name written in it whole.
        EXPECT_EQ(At(*grab, m.Left - 1, m.Top - 1), light);
        EXPECT_EQ(At(*grab, m.Left + m.Width() / 2, m.Top - 1), light);
        EXPECT_EQ(At(*grab, m.Right, m.Bottom), shadow);
        EXPECT_EQ(At(*grab, m.Left + m.Width() / 2, m.Bottom), shadow);
        EXPECT_TRUE(ShowsText(grab.get(), m, "Board meeting", &font))
            << "the meeting's name is not seen in its panel";
        // The contact's event: its colour only in the strip down the left edge (20 pixels
        // less the frame), the panel's own fill beside it, the event's name right of it.
        EXPECT_GE(b.Width(), 18);
        EXPECT_LE(b.Width(), 20);
        EXPECT_EQ(At(*grab, b.Left - 1, b.Top + b.Height() / 2), light);
        EXPECT_EQ(At(*grab, b.Right, b.Top + b.Height() / 2), kPanel);
        EXPECT_TRUE(ShowsText(grab.get(), TRect(b.Right, b.Top, b.Right + 400, b.Bottom),
                              "Bob's review", &font))
            << "the shared event's name is not seen beside its strip";
        if (!week) {
            // The daily event on the week's first days and on its last ones.
            const int w = grab->Width();
            EXPECT_TRUE(
                ShowsText(grab.get(), TRect(0, 0, w / 3, grab->Height()), "Vitamins", &font));
            EXPECT_TRUE(
                ShowsText(grab.get(), TRect(w * 2 / 3, 0, w, grab->Height()), "Vitamins", &font));
            // The Month button, the seventh of the tool bar.
            ASSERT_TRUE(ClickButton(window, *grab, 0, 9, 6));
            week = std::move(grab);
        }
    }
    ASSERT_TRUE(run_.Stop());
}

// A drag over today's column from 9:00 to 11:00 in the week view, with xdotool as a person
// drags, opens the event editor on a new event of that time: its start and end read from the
// editor's time pickers as "09:00 AM" and "11:00 AM", its duration as "2 hours".
TEST_F(CalendarInTheProgram, ADragOverNineToElevenOfTodayOpensTheEditorOnThatTime) {
    notify_test::TrayHost host;
    ASSERT_TRUE(host.Started()) << "trayer is installed by scripts/setup.sh";
    ASSERT_TRUE(run_.FirstRun());
    ASSERT_TRUE(run_.WriteOfflineAccount(true, [](TPreferences& prefs) {
        prefs.tray_left_click = 1;
        prefs.calendar_day_start_hour = 8;
        prefs.calendar_hour_parts = 2;
    }));
    ASSERT_TRUE(run_.Start({}));
    TRect icon;
    ASSERT_TRUE(WaitUntil([&] { return (icon = FindColour(kTrayColour)).Width() >= 8; }))
        << "the tray shows the icon";
    ASSERT_TRUE(ClickTray(icon));
    const std::string window = CalendarWindow();
    ASSERT_FALSE(window.empty()) << "the click opened no calendar window";
    std::unique_ptr<TBitmap> week = GrabShowing(window, Seen::kTodaysWeek);
    ASSERT_TRUE(week);
    ASSERT_EQ(SeenIn(*week), Seen::kTodaysWeek);
    // Today's column under its heading; the hour labels' texts stand at the middle of their
    // hours, so 9:00 lies a quarter of an hour above "9 AM - 10 AM" and the half hour before
    // 11:00 a quarter of an hour below "10 AM - 11 AM".
    const TRect today = BoundsOf(*week, Important());
    ASSERT_GT(today.Width(), 10) << "today's heading";
    TFont font;
    font.SetHeight(DefaultFontSize());
    TPoint nine, ten;
    const TRect labels(0, today.Bottom, today.Left, week->Height());
    ASSERT_TRUE(ShowsText(week.get(), labels, "9 AM - 10 AM", &font, &nine));
    ASSERT_TRUE(ShowsText(week.get(), labels, "10 AM - 11 AM", &font, &ten));
    const int hour = ten.y - nine.y;
    ASSERT_GT(hour, 8);
    const int x = (today.Left + today.Right) / 2;
    const int text_middle = 5;
    const int from = nine.y + text_middle - hour / 4, to = ten.y + text_middle + hour / 4;
    auto at = [&](int y) {
        return "xdotool mousemove --window " + window + " " + std::to_string(x) + " " +
               std::to_string(y);
    };
    ASSERT_TRUE(Tool(at(from)));
    Pause(150);
    ASSERT_TRUE(Tool("xdotool mousedown 1"));
    for (int y = from + hour / 4; y < to; y += hour / 4) {
        ASSERT_TRUE(Tool(at(y)));
        Pause(60);
    }
    ASSERT_TRUE(Tool(at(to)));
    Pause(150);
    ASSERT_TRUE(Tool("xdotool mouseup 1"));
    const std::string editor = WaitForWindow("New Event");
    ASSERT_FALSE(editor.empty()) << "the drag opened no editor";
    using screen_reading_testing::Reads;
    using screen_reading_testing::Whole;
    std::unique_ptr<TBitmap> shown = GrabWhen(Geometry(editor), [](TBitmap& g) {
        return Reads(g, Whole(g), "09:00 AM") && Reads(g, Whole(g), "11:00 AM");
    });
    ASSERT_TRUE(shown);
    EXPECT_TRUE(Reads(*shown, Whole(*shown), "09:00 AM")) << "the start";
    EXPECT_TRUE(Reads(*shown, Whole(*shown), "11:00 AM")) << "the end";
    EXPECT_TRUE(Reads(*shown, Whole(*shown), "2 hours")) << "the duration";
    if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
        shown->SaveToFile((std::string(dir) + "/calendar-program-drag-editor.png").c_str());
    ASSERT_TRUE(Tool("xdotool windowfocus --sync " + editor + " key Escape"));
    ASSERT_TRUE(run_.Stop());
}

// A daily event's panel in today's column, right-clicked with xdotool: its pop-up menu is read
// from the screen, and a click on "Find next occurance (on ...)" puts the pointer on the panel
// of the next day, as xdotool getmouselocation reads it: a column on from the click (the first
// column of the next week when today ends the week), on a pixel in the event's colour.
TEST_F(CalendarInTheProgram, FindNextOccuranceFromAPanelsMenuPutsThePointerOnTheNextDaysPanel) {
    constexpr TColor kDaily = 0x3C3CC8; // the event's x_color, RGB(200, 60, 60)
    notify_test::TrayHost host;
    ASSERT_TRUE(host.Started()) << "trayer is installed by scripts/setup.sh";
    ASSERT_TRUE(run_.FirstRun());
    ASSERT_TRUE(run_.WriteOfflineAccount(true, [](TPreferences& prefs) {
        prefs.tray_left_click = 1;
        prefs.calendar_gray_past_events = false;
    }));
    fs::create_directories(run_.AccountFolder());
    std::ofstream(run_.AccountFolder() / "calendar.txt", std::ios::binary)
        << "Version 2\r\n"
        << "1  x_name=\"Vitamins\" x_event_start=\"" << TodayAt(13, 0) - 10 * 86400
        << "\" x_duration=\"3600\" x_repeat_type=\"1\" x_repeat_interval=\"86400\" x_color=\""
        << static_cast<int>(kDaily) << "\"\r\n";
    ASSERT_TRUE(run_.Start({}));
    TRect icon;
    ASSERT_TRUE(WaitUntil([&] { return (icon = FindColour(kTrayColour)).Width() >= 8; }))
        << "the tray shows the icon";
    ASSERT_TRUE(ClickTray(icon));
    const std::string window = CalendarWindow();
    ASSERT_FALSE(window.empty()) << "the click opened no calendar window";
    std::unique_ptr<TBitmap> week = GrabWhen(Geometry(window), [&](TBitmap& g) {
        return SeenIn(g) == Seen::kTodaysWeek && BoundsOf(g, kDaily).Width() > 20;
    });
    ASSERT_TRUE(week);
    const TRect today = BoundsOf(*week, Important());
    ASSERT_GT(today.Width(), 10) << "today's heading";
    // Today's panel: the event's colour in today's column, below the headings.
    TRect panel(today.Right, 0, today.Left, 0);
    for (int y = today.Bottom + 4; y < week->Height(); y++)
        for (int x = today.Left; x < today.Right; x++)
            if (At(*week, x, y) == kDaily) {
                panel.Left = std::min(panel.Left, x);
                panel.Right = std::max(panel.Right, x + 1);
                if (panel.Top == 0) panel.Top = y;
                panel.Bottom = y + 1;
            }
    ASSERT_GT(panel.Width(), 10) << "no panel of the daily event in today's column";
    // Its whole width, along its middle row (the heading's text is narrower than the column).
    const int middle = (panel.Top + panel.Bottom) / 2;
    while (At(*week, panel.Left - 1, middle) == kDaily)
        panel.Left--;
    while (At(*week, panel.Right, middle) == kDaily)
        panel.Right++;
    const TRect place = Geometry(window);
    const TPoint click(place.Left + (panel.Left + panel.Right) / 2,
                       place.Top + (panel.Top + panel.Bottom) / 2);
    ASSERT_TRUE(Tool("xdotool mousemove " + std::to_string(click.x) + " " +
                     std::to_string(click.y) + " click 3"));
    using screen_reading_testing::GrabScreen;
    using screen_reading_testing::Reads;
    using screen_reading_testing::Whole;
    TPoint item;
    ASSERT_TRUE(WaitUntil([&] {
        std::unique_ptr<TBitmap> screen = GrabScreen();
        return screen && Reads(*screen, Whole(*screen), "Edit event Vitamins ...") &&
               Reads(*screen, Whole(*screen), "Find next occurance (on", &item);
    })) << "the panel's menu shows no Find next occurance";
    std::unique_ptr<TBitmap> menu = GrabScreen();
    EXPECT_TRUE(Reads(*menu, Whole(*menu), "Select event Vitamins"));
    EXPECT_TRUE(Reads(*menu, Whole(*menu), "Delete event Vitamins on this date"));
    EXPECT_TRUE(Reads(*menu, Whole(*menu), "Delete event Vitamins on all dates"));
    if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
        menu->SaveToFile((std::string(dir) + "/calendar-program-event-menu.png").c_str());
    ASSERT_TRUE(Tool("xdotool mousemove " + std::to_string(item.x + 30) + " " +
                     std::to_string(item.y + 6) + " click 1"));
    // The pointer is put on the next day's panel.
    // A panel takes about its column's width.
    const int column = panel.Width();
    TPoint pointer;
    ASSERT_TRUE(WaitUntil([&] {
        std::istringstream out(Output("xdotool getmouselocation --shell"));
        std::map<std::string, int> values;
        for (std::string line; std::getline(out, line);) {
            const auto equals = line.find('=');
            if (equals != std::string::npos)
                values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
        }
        pointer = TPoint(values["X"], values["Y"]);
        return pointer.x != item.x + 30 || pointer.y != item.y + 6;
    })) << "the pointer stayed where it clicked";
    const int moved = pointer.x - click.x;
    EXPECT_TRUE(std::abs(moved - column) <= column / 4 || pointer.x < click.x)
        << "the pointer is " << moved << " pixels right of the click, a column is " << column;
    EXPECT_NEAR(pointer.y, click.y, 3) << "the same time of day";
    std::unique_ptr<TBitmap> under =
        GrabScreenRect(TRect(pointer.x - 8, pointer.y - 8, pointer.x + 8, pointer.y + 8));
    ASSERT_TRUE(under);
    int coloured = 0;
    for (int y = 0; y < under->Height(); y++)
        for (int x = 0; x < under->Width(); x++)
            coloured += At(*under, x, y) == kDaily;
    EXPECT_GT(coloured, 20) << "the pointer is not on a panel of the event";

    // The Year button, the eighth of the tool bar: today's cell in the scheme's colour for
    // today; resting on it shows a hint with the day's event beside the pointer.
    std::unique_ptr<TBitmap> now = GrabScreenRect(Geometry(window));
    ASSERT_TRUE(now);
    ASSERT_TRUE(ClickButton(window, *now, 0, 9, 7));
    const TColor today_colour = kColorSlots[20].default_color;
    // Today's day number in that colour, above the status strip (whose dot may share it).
    auto today_cell = [&](TBitmap& g) {
        TRect r(g.Width(), g.Height(), -1, -1);
        for (int y = 0; y < g.Height() - 30; y++)
            for (int x = 0; x < g.Width(); x++)
                if (At(g, x, y) == today_colour) {
                    r.Left = std::min(r.Left, x);
                    r.Top = std::min(r.Top, y);
                    r.Right = std::max(r.Right, x + 1);
                    r.Bottom = std::max(r.Bottom, y + 1);
                }
        return r;
    };
    std::unique_ptr<TBitmap> year = GrabWhen(Geometry(window), [&](TBitmap& g) {
        const TRect r = today_cell(g);
        return r.Width() > 3 && r.Width() < 40 && r.Height() < 30;
    });
    ASSERT_TRUE(year);
    const TRect cell = today_cell(*year);
    ASSERT_GT(cell.Width(), 3) << "no today cell in the year view";
    ASSERT_LT(cell.Width(), 40) << "today's colour elsewhere too";
    if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
        year->SaveToFile((std::string(dir) + "/calendar-program-year.png").c_str());
    const TRect shown = Geometry(window);
    const TPoint rest(shown.Left + (cell.Left + cell.Right) / 2,
                      shown.Top + (cell.Top + cell.Bottom) / 2);
    ASSERT_TRUE(
        Tool("xdotool mousemove " + std::to_string(rest.x - 1) + " " + std::to_string(rest.y)));
    Pause(100);
    ASSERT_TRUE(Tool("xdotool mousemove " + std::to_string(rest.x) + " " + std::to_string(rest.y)));
    const TRect beside(rest.x, rest.y - 4, rest.x + 400, rest.y + 120);
    // The hint: a box in the hints' colour right of the pointer, with its lines of text (the
    // date, a blank line, the event) drawn in it.
    const TColor hint_colour = static_cast<TColor>(ColorToRGB(clInfoBk));
    std::unique_ptr<TBitmap> hint;
    int lines = 0;
    EXPECT_TRUE(WaitUntil([&] {
        hint = GrabScreenRect(beside);
        if (!hint) return false;
        int ground = 0;
        lines = 0;
        bool in_line = false;
        for (int y = 0; y < hint->Height(); y++) {
            bool ink = false;
            // Inside the box, left of its right edge: the start of each line.
            for (int x = 14; x < 60 && x < hint->Width(); x++) {
                const TColor c = At(*hint, x, y);
                ground += c == hint_colour;
                const auto rgb = static_cast<unsigned>(c);
                ink = ink || (GetRValue(rgb) < 100 && GetGValue(rgb) < 100 && GetBValue(rgb) < 100);
            }
            if (ink && !in_line) lines++;
            in_line = ink;
        }
        return ground > 500 && lines >= 2;
    })) << "no hint of the day's event beside the pointer ("
        << lines << " lines)";
    if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"); dir && hint)
        GrabScreen()->SaveToFile((std::string(dir) + "/calendar-program-year-hint.png").c_str());
    ASSERT_TRUE(run_.Stop());
}

} // namespace
