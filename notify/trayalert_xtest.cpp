// The tray icon following the notification queue under a real tray host on a real X server
// (run under xvfb-run): Debian's "trayer" takes the desktop's tray; the icons are the
// program's own pictures, built beside the test program. A reminder that falls due in the
// real calendar store turns the icon in the host's strip to the calendar picture for the first
// half of each second of the blink, a real left click on it opens the reminder pop-up, and
// with nothing waiting the icon shows the connected picture again. What is looked at is what
// the screen shows.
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
#include "notify/trayhost_testing.h"

namespace {

using notify_test::FindBadge;
using notify_test::kBadgeCalendar;
using notify_test::kBadgeConnected;
using notify_test::TrayHost;

namespace fs = std::filesystem;
using qm::vcl::test::LoopUntil;
using qm::vcl::test::RunLoopFor;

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
    for (int i = 0; i < kTrayPictureCount; ++i)
        ASSERT_TRUE(fs::exists(PathFile(kTrayIconFiles[i]).c_str()))
            << kTrayIconFiles[i] << " is built beside the test program (pictures/)";
    auto* first = new TIForm(nullptr); // the run's first window, which lends its font
    GuiAppearanceFixForm(first);
    QuillmateSetKeepRunning(true);
    CalendarStoreFixture fixture(fs::temp_directory_path() / "trayalert_xtest");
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
            icon = FindBadge(kBadgeConnected);
            return icon.Width() > 0;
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
        EXPECT_TRUE(LoopUntil([] { return FindBadge(kBadgeCalendar).Width() > 0; }, 5000))
            << "the calendar picture in the first half of the blink";
        // The second half of the blink: the connected picture.
        for (int i = 0; i < 5; ++i)
            NotifyEveryPoint1();
        TrayStateChanged();
        EXPECT_TRUE(LoopUntil([] { return FindBadge(kBadgeConnected).Width() > 0; }, 5000));
        EXPECT_EQ(FindBadge(kBadgeCalendar).Width(), 0);
        for (int i = 0; i < 5; ++i)
            NotifyEveryPoint1();
        TrayStateChanged();
        EXPECT_TRUE(LoopUntil([] { return FindBadge(kBadgeCalendar).Width() > 0; }, 5000));

        // A real left click on the icon shows the reminder, and the icon stops blinking.
        icon = FindBadge(kBadgeCalendar);
        LeftClickAt(icon);
        ASSERT_TRUE(LoopUntil([] { return OpenPopup() != nullptr; }, 10000))
            << "the click opened the reminder pop-up";
        EXPECT_TRUE(OpenPopup()->Visible());
        EXPECT_EQ(OpenPopup()->event.x_name.str(), "Stand-up");
        EXPECT_EQ(NotifyNumEvents(), 0);
        TrayStateChanged();
        EXPECT_TRUE(LoopUntil([] { return FindBadge(kBadgeConnected).Width() > 0; }, 5000));
        EXPECT_EQ(FindBadge(kBadgeCalendar).Width(), 0);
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
}

} // namespace
