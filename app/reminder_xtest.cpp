// Reminders in the running program: the real program run as its own process on a real X
// server under a real tray host ("trayer"). A reminder that fell due while the program was not
// running is raised once at its start: its tray icon shows the calendar picture (icon files of
// one colour beside the program), a real click on the icon opens the "Calendar Event" window,
// whose lines are read from the screen, and its OK button marks the reminder done in
// "calendar.txt"; started again, the program raises nothing.
#include "app/programrun_testing.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/screengrab.h"
#include "prefs/store/preferences.h"
#include "notify/trayhost_testing.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using notify_test::WriteIcon;

using namespace program_run_testing;

constexpr TColor kCalendarColour = 0x0080FF; // RGB(255, 128, 0) as the canvas reads it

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

// Whether the calendar picture shows in the host's strip within the time (it blinks: half of
// each second).
bool CalendarIconWithin(int ms, TRect* where = nullptr) {
    for (int waited = 0; waited < ms; waited += 50) {
        const TRect found = FindInStrip(kCalendarColour);
        if (found.Width() >= 8) {
            if (where) *where = found;
            return true;
        }
        Pause(50);
    }
    return false;
}

// The rows of the grab that hold dark pixels, as runs: the lines of text a person reads.
int DarkLines(TBitmap& grab, int top, int bottom) {
    int lines = 0;
    bool in = false;
    for (int y = top; y < bottom; ++y) {
        bool any = false;
        for (int x = 4; x < grab.Width() - 4 && !any; ++x) {
            const TColor c = grab.Canvas()->Pixel(x, y);
            any = GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100;
        }
        if (any && !in) ++lines;
        in = any;
    }
    return lines;
}

class ReminderInTheProgram : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(nullptr, rtl_getenv("DISPLAY")) << "runs under an X server";
        ASSERT_TRUE(run_.Built());
        for (const char* name : {"TrayNotConnected.ico", "TrayConnected.ico", "TrayConnecting.ico",
                                 "TrayConnecting2.ico", "TrayAlert1.ico", "TrayAlert2.ico",
                                 "TrayMessage.ico", "TrayIdle.ico", "TrayOffline.ico"})
            WriteIcon(run_.folder() / "from" / name, 0xFF808080);
        WriteIcon(run_.folder() / "from" / "TrayCalendar.ico", 0xFFFF8000);
        host_started_ =
            Tool("trayer --edge bottom --align right --widthtype request --height 32 "
                 "--transparent false --tint 0xffffff --SetDockType true >/dev/null 2>&1 & "
                 "echo $! >'" +
                 (run_.folder() / "trayer.pid").string() + "'; true");
        Pause(1000);
    }
    void TearDown() override {
        const std::string pid = ReadAll(run_.folder() / "trayer.pid");
        if (!pid.empty()) Tool("kill " + pid);
    }
    // The folder the program keeps its user data in: where its instance lock is.
    fs::path UserFolder() {
        for (const auto& entry : fs::recursive_directory_iterator(run_.folder()))
            if (entry.path().filename() == "instance.lock") return entry.path().parent_path();
        return fs::path();
    }

    ProgramRun run_{fs::temp_directory_path() / "reminder-program"};
    bool host_started_ = false;
};

TEST_F(ReminderInTheProgram, AMissedReminderIsShownOnceAtTheStartAndMarkedDoneByOk) {
    ASSERT_TRUE(host_started_) << "trayer is installed by scripts/setup.sh";
    // A first run makes the user data folder.
    ASSERT_TRUE(run_.Start({}));
    ASSERT_FALSE(WaitForWindow("Preferences").empty());
    ASSERT_TRUE(run_.Stop());
    const fs::path user = UserFolder();
    ASSERT_FALSE(user.empty()) << "no user data folder";
    {
        // An account (no server answers at its address), and in its folder an event whose
        // reminder fell due a minute ago.
        TPreferences prefs(
            {(user.string() + "/").c_str(), ((run_.folder() / "from").string() + "/").c_str()});
        prefs.PrefsCreate();
        prefs.upload_email = "ann@example.org";
        prefs.upload_pop_server = "127.0.0.1:9";
        prefs.upload_smtp_server = "127.0.0.1";
        ASSERT_TRUE(prefs.SaveDo());
    }
    const fs::path account = user / "ann@example.org";
    fs::create_directories(account);
    const long start = static_cast<long>(std::time(nullptr)) - 60;
    std::ofstream(account / "calendar.txt", std::ios::binary)
        << "Version 2\r\n1  x_duration=\"3600\" x_event_start=\"" << start
        << "\" x_name=\"Stand-up meeting\" x_notify_when_occurs=\"1\"\r\n";

    ASSERT_TRUE(run_.Start({}));
    TRect icon;
    ASSERT_TRUE(CalendarIconWithin(30000, &icon)) << "the tray shows the calendar picture";
    // A person's click on the icon opens the reminder.
    ASSERT_TRUE(Tool("xdotool mousemove " + std::to_string((icon.Left + icon.Right) / 2) + " " +
                     std::to_string((icon.Top + icon.Bottom) / 2) + " click 1"));
    const std::string window = WaitForWindow("Calendar Event");
    ASSERT_FALSE(window.empty()) << "the click opened no reminder pop-up";
    const TRect place = Geometry(window);
    // The date, the time and its end, the duration, and after an empty line the name (once
    // the pop-up has painted them).
    std::unique_ptr<TBitmap> grab = GrabWhen(
        place, [&](TBitmap& shown) { return DarkLines(shown, 0, place.Height() - 30) == 4; });
    ASSERT_TRUE(grab);
    EXPECT_EQ(DarkLines(*grab, 0, place.Height() - 30), 4);
    // Nothing else waits: the icon no longer blinks.
    EXPECT_FALSE(CalendarIconWithin(1500));
    // OK (the first button of the bottom row) closes it and marks the reminder done.
    ASSERT_TRUE(Click(window, 14, place.Height() - 14));
    bool marked = false;
    for (int i = 0; i < 100 && !marked; ++i, Pause(100))
        marked = ReadAll(account / "calendar.txt").find("sh_notify_when_occurs_done_at") !=
                 std::string::npos;
    EXPECT_TRUE(marked) << ReadAll(account / "calendar.txt");
    EXPECT_TRUE(WaitUntil([] {
        return Output("xdotool search --onlyvisible --name '^Calendar Event$'").empty();
    })) << "the pop-up closed";
    ASSERT_TRUE(run_.Stop());

    // Started again, nothing is raised.
    ASSERT_TRUE(run_.Start({}));
    Pause(3000);
    EXPECT_FALSE(CalendarIconWithin(2000)) << "the reminder came back after the restart";
    ASSERT_TRUE(run_.Stop());
}

} // namespace
