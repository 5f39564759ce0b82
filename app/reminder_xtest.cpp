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

using namespace program_run_testing;

constexpr TColor kCalendarColour = 0x0080FF; // RGB(255, 128, 0) as the canvas reads it

// Whether the calendar picture shows in the host's strip within the time (it blinks: half of
// each second).
bool CalendarIconWithin(int ms, TRect* where = nullptr) {
    for (int waited = 0; waited < ms; waited += 50) {
        const TRect found = notify_test::FindColour(kCalendarColour);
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
        run_.WriteTrayIcons(0xFF808080, 0xFFFF8000);
    }

    ProgramRun run_{fs::temp_directory_path() / "reminder-program"};
};

TEST_F(ReminderInTheProgram, AMissedReminderIsShownOnceAtTheStartAndMarkedDoneByOk) {
    notify_test::TrayHost host;
    ASSERT_TRUE(host.Started()) << "trayer is installed by scripts/setup.sh";
    // A first run makes the user data folder; then an account (no server answers at its
    // address), and in its folder an event whose reminder fell due a minute ago.
    ASSERT_TRUE(run_.FirstRun());
    ASSERT_TRUE(run_.WriteOfflineAccount(false));
    const fs::path account = run_.AccountFolder();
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
