// A window that the registry closes and deletes (every window closing at shutdown, or before
// an upgrade) while the sync goes on: statuses, bursts of merged events and listings keep
// coming, and none of them may reach the deleted window. Each window is opened as the program
// opens it, gets work queued for itself (a refresh, a pending save), is deleted through the
// registry, and then the sync pushes again and the scheduler runs: no call that would reach the
// window is left queued or delayed, and no push finds it (a push that did would read freed
// memory, which a run under valgrind or ASan shows).
#include "calendar/model/entrypoints.h"
#include "calendar/model/event.h"
#include "calendar/window/windowtest_testing.h"
#include "runtime/scheduler.h"
#include "runtime/scheduler_testing.h"
#include "sharing/putfile_testing.h"
#include "shell/windowregistry.h"
#include "sync/syncstate.h"
#include "sync/syncstatuswindow.h"
#include "sync/xfilehooks.h"
#include "sync/xfilestatus.h"

#include <gtest/gtest.h>

namespace {

// Runs the scheduler as the program's timers do: queue passes and ticks.
void RunScheduler() {
    for (int i = 0; i < 20; ++i) {
        PendingCallsTimerCall(nullptr);
        CallMeTime(nullptr);
    }
}

class CalendarWindowDeletion : public calendar_window_testing::CalendarWindowTest {
  protected:
    CalendarWindowDeletion() : CalendarWindowTest("window-deletion") {}
};

// A burst of merged events queues one refresh of the open calendar window; the registry deletes
// the window before the refresh runs; a further burst and status pushes find no window.
TEST_F(CalendarWindowDeletion, TheCalendarWindowGetsNoRefreshOrStatusAfterTheRegistryDeletedIt) {
    TIForm* window = QuillmateFindCalendarDayWindow();
    ASSERT_NE(window, nullptr);
    OpenWindow(window);
    const int strips = SyncStatusStripCount();
    EventID none;
    none.id = -1;
    for (int i = 0; i < 50; ++i)
        CalendarWindowCalls.days_refresh(none);
    SyncStatusChanged();
    ASSERT_GT(CallsReaching(window), 0) << "the burst queued the window's refresh";

    ASSERT_TRUE(QuillmateCloseAllWindows());
    EXPECT_EQ(CalendarDay, nullptr) << "the registry deleted the window";
    EXPECT_EQ(CallsReaching(window), 0) << "a queued call would reach the deleted window";
    EXPECT_EQ(SyncStatusStripCount(), strips - 1) << "its status strip is forgotten";

    for (int i = 0; i < 50; ++i)
        CalendarWindowCalls.days_refresh(none);
    SyncStatusChanged();
    SyncStatusDisplay();
    SyncIconsDraw();
    RunScheduler();
    EXPECT_EQ(CallsReaching(window), 0);
    EXPECT_EQ(CalendarDay, nullptr) << "no push made a window again";
}

class SharedFilesWindowDeletion : public PutFileTest {};

// The shared files window with a typed comment waiting to be saved and a status shown; the
// registry deletes it; the statuses, progress and quota of a
// listing that arrives afterwards find no window.
TEST_F(SharedFilesWindowDeletion, TheSharedFilesWindowGetsNoListingOrStatusAfterTheRegistryDeletedIt) {
    AddRecord("web/a.txt", 3, 1700000000, 1700000000);
    TPutFile* window = Window();
    OpenWindow(window);
    window->PictureCaption->SetText("typed before the close");
    SyncXFileStatusChanged("web/a.txt");
    SyncStatusChanged();
    const int strips = SyncStatusStripCount();
    ASSERT_GT(CallsReaching(window), 0) << "the typed comment waits to be saved";

    ASSERT_TRUE(QuillmateCloseAllWindows());
    EXPECT_EQ(PutFile, nullptr) << "the registry deleted the window";
    EXPECT_EQ(CallsReaching(window), 0) << "a queued call would reach the deleted window";
    EXPECT_EQ(SyncStatusStripCount(), strips - 1);
    ASSERT_NE(SharedFilesWindow().window_exists, nullptr);
    EXPECT_FALSE(SharedFilesWindow().window_exists());

    AddRecord("web/b.txt", 5, 1700000100, 1700000100);
    SyncXFileStatusChanged("web/a.txt");
    SyncXFileStatusChanged("web/b.txt");
    SyncXFileStatusChangedForParentFolders("web/b.txt");
    SyncSetXFileProgress("web/b.txt", false, 50.0);
    if (SyncWindows().refresh_quota_caption) SyncWindows().refresh_quota_caption();
    if (SharedFilesWindow().fill_settings) SharedFilesWindow().fill_settings();
    SyncStatusChanged();
    SyncStatusDisplay();
    RunScheduler();
    EXPECT_EQ(CallsReaching(window), 0);
    EXPECT_EQ(PutFile, nullptr) << "no push made a window again";
}

} // namespace
