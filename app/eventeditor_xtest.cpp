// The event editor in the running program: the real program run as its own process on a real X
// server under a real tray host ("trayer"). A real right click on the tray icon opens the tray
// menu, whose "New event" item is found on the screen by its text and clicked; the editor that
// comes up ("New Event") is read from the screen: its five page captions and, on its "Event"
// page, an hour's time frame from the next whole minute in "hh:mm AM" form with "1 hour"
// beside it ("event-editor-new.png"). A start time typed into the start picker with the keys
// moves the end by as much and keeps the duration text; Cancel closes the editor.
#include "app/programrun_testing.h"
#include "app/screenreading_testing.h"
#include "appearance/fonts.h"
#include "controls/drawntext_testing.h"
#include "notify/trayhost_testing.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/screengrab.h"
#include "platform/win/wndmgr.h"
#include "prefs/store/preferences.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace program_run_testing;
using namespace screen_reading_testing;

constexpr TColor kTrayColour = 0x00C000; // RGB(0, 192, 0) as the canvas reads it

// The local minutes from midnight of the whole minute after the moment.
int NextMinute(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    return local.tm_hour * 60 + local.tm_min + 1;
}

class EditorInTheProgram : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(nullptr, rtl_getenv("DISPLAY")) << "runs under an X server";
        ASSERT_TRUE(run_.Built());
        run_.WriteTrayIcons(0xFF00C000, 0xFF00C000);
    }
    static bool ClickAt(TPoint at, int button = 1) {
        return Tool("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                    " click " + std::to_string(button));
    }

    ProgramRun run_{fs::temp_directory_path() / "editor-program"};
};

TEST_F(EditorInTheProgram, NewEventFromTheTrayOpensAnHourFromTheNextMinuteAndTheStartMovesTheEnd) {
    notify_test::TrayHost host;
    ASSERT_TRUE(host.Started()) << "trayer is installed by scripts/setup.sh";
    ASSERT_TRUE(run_.FirstRun());
    // The calendar's items stand in the right-click menu itself, not in a sub-menu.
    ASSERT_TRUE(run_.WriteOfflineAccount(true, [](TPreferences& prefs) {
        prefs.show_calendar_options = true;
        prefs.calendar_tray_merge = true;
    }));
    ASSERT_TRUE(run_.Start({}));
    TRect icon;
    ASSERT_TRUE(WaitUntil([&] {
        return (icon = notify_test::FindColour(kTrayColour)).Width() >= 8;
    })) << "the tray shows the icon";

    // A right click opens the tray menu; "New event" is read from the screen (an item of the
    // calendar's section, drawn indented as "  -  New event") and clicked.
    ASSERT_TRUE(ClickAt(TPoint((icon.Left + icon.Right) / 2, (icon.Top + icon.Bottom) / 2), 3));
    TPoint item;
    std::unique_ptr<TBitmap> menu;
    ASSERT_TRUE(WaitUntil([&] {
        menu = GrabScreen();
        return menu && Reads(*menu,
                             TRect(icon.Left - 500, icon.Top - 500, menu->Width(), menu->Height()),
                             "  -  New event", &item);
    })) << "the tray menu shows no \"New event\"";
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(ClickAt(TPoint(item.x + 40, item.y + 6)));
    const std::string window = WaitForWindow("New Event");
    ASSERT_FALSE(window.empty()) << "the item opened no editor";
    const std::time_t after = std::time(nullptr);

    // The start is the whole minute after the click, the end an hour later: one of the
    // minutes between the click and the editor's coming up.
    std::set<int> starts;
    for (std::time_t t = before; t <= after; ++t)
        starts.insert(NextMinute(t));
    // The pickers are found by any of those texts (the texts of two times differ in a digit
    // or two only, too few pixels to tell them apart by a look), then each is read exactly.
    TPoint start_at, end_at;
    const TRect place = Geometry(window);
    std::unique_ptr<TBitmap> shown = GrabWhen(place, [&](TBitmap& grab) {
        for (int minutes : starts)
            if (Reads(grab, Whole(grab), Clock12(minutes), &start_at) &&
                Reads(grab, TRect(start_at.x + 60, start_at.y - 4, grab.Width(), start_at.y + 20),
                      Clock12(minutes + 60), &end_at))
                return true;
        return false;
    });
    ASSERT_TRUE(shown);
    if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
        shown->SaveToFile((std::string(dir) + "/event-editor-new.png").c_str());
    ASSERT_GT(end_at.x, start_at.x) << "no start at the next minute (" << Clock12(*starts.begin())
                                    << ") with its end an hour later on its right";
    const int start = ReadClock(*shown, start_at);
    EXPECT_EQ(1u, starts.count(start)) << Clock12(start) << " is not the next minute";
    EXPECT_EQ(Clock12(start + 60), Clock12(ReadClock(*shown, end_at))) << "the end";
    EXPECT_TRUE(Reads(*shown, TRect(end_at.x, end_at.y - 6, shown->Width(), end_at.y + 30),
                      "1 hour"))
        << "the duration beside the end";
    // The pages' captions above the times; a single event has no advanced repeat page.
    const TRect tabs(0, 0, shown->Width(), start_at.y);
    for (const char* page : {"Event", "Frequency", "Email", "Sharing"})
        EXPECT_TRUE(Reads(*shown, tabs, page)) << page;
    EXPECT_FALSE(Reads(*shown, tabs, "Frequency - Advanced"));

    // A start typed into the start picker's hour (two hours on, on the same half of the day):
    // the end moves by as much and the duration text stays.
    const int hour12 = (start / 60) % 12, typed12 = (hour12 + 2) % 12;
    const int moved = (start / 60 >= 12 ? 12 : 0) * 60 + typed12 * 60 + start % 60;
    char hour[4];
    std::snprintf(hour, sizeof hour, "%02d", typed12 == 0 ? 12 : typed12);
    ASSERT_TRUE(ClickAt(TPoint(place.Left + start_at.x + 4, place.Top + start_at.y + 5)));
    ASSERT_TRUE(Tool(std::string("xdotool key --delay 60 Home shift+Right shift+Right type ") +
                     "--delay 60 " + hour));
    // The focus then goes to the description (a click into it), so that the picker shows its
    // text without the typing's selection.
    TPoint description;
    ASSERT_TRUE(Reads(*shown, Whole(*shown), "Description:", &description));
    ASSERT_TRUE(ClickAt(TPoint(place.Left + description.x + 40, place.Top + description.y + 40)));
    std::unique_ptr<TBitmap> typed;
    for (int i = 0; i < 20; ++i, Pause(500)) {
        typed = GrabScreenRect(place);
        if (typed && ReadClock(*typed, start_at) == moved) break;
    }
    ASSERT_TRUE(typed);
    EXPECT_EQ(Clock12(moved), Clock12(ReadClock(*typed, start_at))) << "the typed start";
    EXPECT_EQ(Clock12(moved + 60), Clock12(ReadClock(*typed, end_at))) << "the end an hour on";
    EXPECT_TRUE(Reads(*typed, TRect(end_at.x, end_at.y - 6, typed->Width(), end_at.y + 30),
                      "1 hour"))
        << "the duration text kept";

    // Cancel, the second button of the row at the window's foot, closes the editor without a
    // question.
    const TPoint cancel = FootButton(*typed, 1);
    ASSERT_GE(cancel.x, 0) << "no row of buttons at the foot";
    ASSERT_TRUE(ClickAt(TPoint(place.Left + cancel.x, place.Top + cancel.y)));
    EXPECT_TRUE(WaitUntil([] {
        return Output("xdotool search --onlyvisible --name '^New Event$'").empty();
    })) << "Cancel closed the editor";
    ASSERT_TRUE(run_.Stop());
}

} // namespace
