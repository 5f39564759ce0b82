// The tray icon following the notification queue under a real tray host on a real X server
// (run under xvfb-run): Debian's "trayer" takes the desktop's tray; the icons are files of one
// colour beside the test program. A reminder that falls due in the real calendar store turns
// the icon in the host's strip to the calendar picture for the first half of each second of
// the blink, a real left click on it opens the reminder pop-up, and with nothing waiting the
// icon shows the connected picture again. What is looked at is what the screen shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "appearance/fixform.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "calendar/model/store_testing.h"
#include "foundation/paths.h"
#include "notify/guitray.h"
#include "notify/notifycalendarevent.h"
#include "notify/notifyqueue.h"
#include "notify/notifystart.h"
#include "notify/traymenu.h"
#include "notify/traystate.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/screengrab.h"
#include "platform/vcl/tray.h"
#include "platform/win/files.h"
#include "platform/win/input.h"
#include "platform/win/process.h"
#include "platform/win/sync.h"
#include "platform/win/wndmgr.h"
#include "runtime/iconcache.h"
#include "runtime/scheduler.h"
#include "shell/windowregistry.h"

namespace {

namespace fs = std::filesystem;
using qm::vcl::test::LoopUntil;
using qm::vcl::test::RunLoopFor;

constexpr TColor kConnectedColour = 0x00C000; // RGB(0, 192, 0) as the canvas reads it
constexpr TColor kCalendarColour = 0x0080FF;  // RGB(255, 128, 0)

// Writes a 16 by 16 icon of one colour (0xAARRGGBB).
void WriteIcon(const std::string& path, uint32_t argb) {
    std::string data;
    auto put16 = [&](int v) { data += char(v & 255), data += char((v >> 8) & 255); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16((v >> 16) & 0xFFFF); };
    const int pixels = 16 * 16 * 4, mask = 16 * 4, image = 40 + pixels + mask;
    put16(0), put16(1), put16(1);
    data += char(16), data += char(16), data += char(0), data += char(0);
    put16(1), put16(32), put32(image), put32(22);
    put32(40), put32(16), put32(32), put16(1), put16(32), put32(0), put32(pixels + mask);
    put32(0), put32(0), put32(0), put32(0);
    for (int i = 0; i < 16 * 16; ++i)
        put32(argb);
    data += std::string(mask, '\0');
    std::ofstream(path, std::ios::binary) << data;
}

// The tray host: trayer docked at the bottom right of the screen, white.
class TrayHost {
  public:
    TrayHost() {
        std::string line = "trayer --edge bottom --align right --widthtype request --height 32 "
                           "--transparent false --tint 0xffffff --SetDockType true";
        STARTUPINFOA startup;
        GetStartupInfoA(&startup);
        started_ = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  nullptr, &startup, &info_);
    }
    ~TrayHost() {
        if (!started_) return;
        std::string kill = "kill " + std::to_string(info_.dwProcessId);
        PROCESS_INFORMATION killer{};
        STARTUPINFOA startup;
        GetStartupInfoA(&startup);
        if (CreateProcessA(nullptr, kill.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &killer)) {
            WaitForSingleObject(killer.hProcess, 10000);
            CloseHandle(killer.hProcess);
            CloseHandle(killer.hThread);
        }
        WaitForSingleObject(info_.hProcess, 10000);
        CloseHandle(info_.hProcess);
        CloseHandle(info_.hThread);
    }
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;
    bool Started() const { return started_; }

  private:
    PROCESS_INFORMATION info_{};
    bool started_ = false;
};

// The bounds of the pixels of the colour in the bottom strip of the screen (empty when none).
TRect FindColour(TColor colour) {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    const TRect strip(0, height - 48, width, height);
    std::unique_ptr<TBitmap> shot = GrabScreenRect(strip);
    TRect found(0, 0, 0, 0);
    if (!shot || shot->Width() == 0) return found;
    bool any = false;
    for (int y = 0; y < shot->Height(); ++y)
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

// A person's left click: the button held a moment before it is released.
void LeftClickAt(const TRect& at) {
    SetCursorPos((at.Left + at.Right) / 2, (at.Top + at.Bottom) / 2);
    RunLoopFor(100);
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    RunLoopFor(150);
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
}

TNotifyCalendarEvent* OpenPopup() {
    std::unique_ptr<AList<TIForm*>> windows(QuillmateGetWindows());
    for (int i = 0; i < windows->Count(); ++i)
        if (auto* popup = dynamic_cast<TNotifyCalendarEvent*>(windows->Item(i))) return popup;
    return nullptr;
}

TEST(TrayAlertOnHost, AWaitingReminderBlinksInTheHostAndARealClickOpensItsPopUp) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    auto* first = new TIForm(nullptr); // the run's first window, which lends its font
    GuiAppearanceFixForm(first);
    QuillmateSetKeepRunning(true);
    CalendarStoreFixture fixture(fs::temp_directory_path() / "trayalert_xtest");
    for (int i = 0; i < kTrayPictureCount; ++i)
        WriteIcon(PathFile(kTrayIconFiles[i]).c_str(), 0xFF808080);
    WriteIcon(PathFile("TrayConnected.ico").c_str(), 0xFF00C000);
    WriteIcon(PathFile("TrayCalendar.ico").c_str(), 0xFFFF8000);
    IconCacheFree();
    NotifyQueueReset();
    NotifyQueueStart();
    TrayInputs().sync_state = [] { return 1; };
    NotifyTrayInit(&MainTrayClick);
    QuillmateTrayStart();
    {
        TrayHost host;
        ASSERT_TRUE(host.Started()) << "trayer is installed by scripts/setup.sh";
        TRect icon;
        ASSERT_TRUE(LoopUntil([&] {
            icon = FindColour(kConnectedColour);
            return icon.Width() >= 8;
        })) << "the connected picture is drawn in the host's strip";

        // A reminder falls due (the program's clock is the real one).
        CalendarEvent event;
        event.id.id = 1;
        event.x_event_start = static_cast<int32_t>(rtl_time()) - 10;
        event.x_duration = 1800;
        event.x_name = "Stand-up";
        event.pairs.Set("x_notify_when_occurs", "1");
        CalendarEventCalculate(event);
        CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(event)));
        CalendarGenerateNotifies();
        ASSERT_EQ(NotifyNumEvents(), 1);
        EXPECT_TRUE(LoopUntil([] { return FindColour(kCalendarColour).Width() >= 8; }, 5000))
            << "the calendar picture in the first half of the blink";
        // The second half of the blink: the connected picture.
        for (int i = 0; i < 5; ++i)
            NotifyEveryPoint1();
        TrayStateChanged();
        EXPECT_TRUE(LoopUntil([] { return FindColour(kConnectedColour).Width() >= 8; }, 5000));
        EXPECT_EQ(FindColour(kCalendarColour).Width(), 0);
        for (int i = 0; i < 5; ++i)
            NotifyEveryPoint1();
        TrayStateChanged();
        EXPECT_TRUE(LoopUntil([] { return FindColour(kCalendarColour).Width() >= 8; }, 5000));

        // A real left click on the icon shows the reminder, and the icon stops blinking.
        icon = FindColour(kCalendarColour);
        LeftClickAt(icon);
        ASSERT_TRUE(LoopUntil([] { return OpenPopup() != nullptr; }, 10000))
            << "the click opened the reminder pop-up";
        EXPECT_TRUE(OpenPopup()->Visible());
        EXPECT_EQ(OpenPopup()->event.x_name.str(), "Stand-up");
        EXPECT_EQ(NotifyNumEvents(), 0);
        TrayStateChanged();
        EXPECT_TRUE(LoopUntil([] { return FindColour(kConnectedColour).Width() >= 8; }, 5000));
        EXPECT_EQ(FindColour(kCalendarColour).Width(), 0);
        OpenPopup()->OKButton->Click();
        DeleteSoonDo();
        RunLoopFor(300);
        EXPECT_EQ(OpenPopup(), nullptr);
    }
    NotifyTrayShutdown();
    LoopUntil([] { return Application->Terminated(); }, 5000);
    Application->ForgetTerminateForTesting();
    NotifyQueueReset();
    TrayInputs() = TrayStateSources{};
    TrayAlerts() = TrayAlertCalls{};
    QuillmateSetKeepRunning(false);
    IconCacheFree();
    for (int i = 0; i < kTrayPictureCount; ++i)
        fs::remove(PathFile(kTrayIconFiles[i]).c_str());
}

} // namespace
