// The calendar window in the running program: the real program run as its own process on a
// real X server under a real tray host ("trayer"). Without an account, "-cal" opens the window
// and, over it, the help message, after which the preferences window comes up. With an account
// and tray_left_click 1, a real click on the tray icon opens the window on today's week
// (today's heading drawn in the scheme's important colour above the hour rows); the Month
// button shows the month with today's cell in that colour; ">>" goes on a year; "-cal" given
// to a second copy brings the window forward with that view and date kept ("<<" then comes
// back to today's month); closed with File, Exit in the month view and opened again from the
// tray, it shows the month view on today.
#include "app/programrun_testing.h"
#include "appearance/colorschemes.h"
#include "notify/trayhost_testing.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/screengrab.h"
#include "prefs/store/preferences.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <sstream>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using notify_test::WriteIcon;
using namespace program_run_testing;

constexpr TColor kTrayColour = 0x00C000; // RGB(0, 192, 0) as the canvas reads it

// The bounds of the pixels of the colour in the bottom strip of the screen (empty when none).
TRect FindInStrip(TColor colour) {
    const TRect strip(0, 1024 - 48, 1280, 1024);
    std::unique_ptr<TBitmap> shot = GrabScreenRect(strip);
    TRect found(0, 0, 0, 0);
    bool any = false;
    for (int y = 0; shot && y < shot->Height(); ++y)
        for (int x = 0; x < shot->Width(); ++x) {
            if (shot->Canvas()->Pixel(x, y) != colour) continue;
            if (!any) found = TRect(x, y, x + 1, y + 1);
            found.Left = std::min<int>(found.Left, x);
            found.Right = std::max<int>(found.Right, x + 1);
            found.Top = std::min<int>(found.Top, y);
            found.Bottom = std::max<int>(found.Bottom, y + 1);
            any = true;
        }
    if (any)
        found = TRect(found.Left, found.Top + strip.Top, found.Right, found.Bottom + strip.Top);
    return found;
}

// The rows of the grab that hold pixels of the colour: first and last, -1 when none.
std::pair<int, int> RowsOf(TBitmap& grab, TColor colour) {
    int first = -1, last = -1;
    for (int y = 0; y < grab.Height(); ++y)
        for (int x = 0; x < grab.Width(); ++x)
            if (grab.Canvas()->Pixel(x, y) == colour) {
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
    const TColor back = grab.Canvas()->Pixel(grab.Width() - 3, y);
    for (int x = 0; x < grab.Width(); ++x) {
        if (grab.Canvas()->Pixel(x, y) == back) continue;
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
            counts[static_cast<unsigned>(grab.Canvas()->Pixel(x, y))]++;
    unsigned cell = 0;
    int most = -1;
    for (auto [colour, n] : counts)
        if (n > most) cell = colour, most = n;
    int lines = 0;
    bool in = false;
    for (int y = top; y < grab.Height() - 30; ++y) {
        const TColor first = grab.Canvas()->Pixel(xs[0], y);
        bool line = static_cast<unsigned>(first) != cell;
        for (int x : xs)
            line = line && grab.Canvas()->Pixel(x, y) == first;
        if (line && !in) ++lines;
        in = line;
    }
    return lines;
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
        for (const char* name :
             {"TrayNotConnected.ico", "TrayConnected.ico", "TrayConnecting.ico",
              "TrayConnecting2.ico", "TrayAlert1.ico", "TrayAlert2.ico", "TrayMessage.ico",
              "TrayIdle.ico", "TrayOffline.ico", "TrayCalendar.ico"})
            WriteIcon((run_.folder() / "from" / name).string(), 0xFF00C000);
    }
    fs::path UserFolder() {
        for (const auto& entry : fs::recursive_directory_iterator(run_.folder()))
            if (entry.path().filename() == "instance.lock") return entry.path().parent_path();
        return fs::path();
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
    // A first run makes the user data folder.
    ASSERT_TRUE(run_.Start({}));
    ASSERT_FALSE(WaitForWindow("Preferences").empty());
    ASSERT_TRUE(run_.Stop());
    const fs::path user = UserFolder();
    ASSERT_FALSE(user.empty());
    {
        // A whole account (no server answers at its address), so that no help comes up;
        // a left click opens the calendar.
        TPreferences prefs(
            {(user.string() + "/").c_str(), ((run_.folder() / "from").string() + "/").c_str()});
        prefs.PrefsCreate();
        prefs.upload_email = "ann@example.org";
        prefs.upload_pop_server = "127.0.0.1:9";
        prefs.upload_smtp_server = "127.0.0.1";
        prefs.upload_smtp_auth_user = "ann";
        prefs.tray_left_click = 1;
        prefs.show_calendar_options = true;
        ASSERT_TRUE(prefs.SaveDo());
    }
    // The password as the preferences window stores it: the program protects it for its own
    // user when it first reads it.
    ASSERT_TRUE(fs::exists(user / "Quillmate_Local_Prefs.txt"));
    std::ofstream(user / "Quillmate_Local_Prefs.txt", std::ios::binary | std::ios::app)
        << "1:upload_smtp_auth_pass secret:\r\n";
    ASSERT_TRUE(run_.Start({}));
    TRect icon;
    ASSERT_TRUE(WaitUntil([&] { return (icon = FindInStrip(kTrayColour)).Width() >= 8; }))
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
    ASSERT_TRUE(Tool("xdotool windowfocus --sync " + window + " key alt+f Up Return"));
    EXPECT_TRUE(WaitUntil([] {
        return Output("xdotool search --onlyvisible --name '^Calendar for'").empty();
    })) << "Exit closed the window";
    ASSERT_TRUE(ClickTray(icon));
    const std::string again = CalendarWindow();
    ASSERT_FALSE(again.empty());
    std::unique_ptr<TBitmap> reopened = GrabShowing(again, Seen::kMonthWithToday);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(SeenIn(*reopened), Seen::kMonthWithToday) << "it opened in another view";
    ASSERT_TRUE(run_.Stop());
}

} // namespace
