// The wiring of the running program, in process: the interface set-up of start-up registers
// the calendar's actions before the common ones, through the start-up table that the wiring
// fills, and the calendar's windows keep their placements through the registry's finder; the
// switched-off mail client starts nothing.
#include "app/wiring.h"

#include "calendar/model/entrypoints.h"
#include "calendar/model/store.h"
#include "mail/folders.h"
#include "notify/notifyqueue.h"
#include "notify/traymenu.h"
#include "notify/traystate.h"
#include "platform/vcl/application.h"
#include "runtime/scheduler.h"
#include "sharing/putfile.h"
#include "shell/actions.h"
#include "shell/startflags.h"
#include "shell/startmodules.h"
#include "shell/userdata.h"
#include "sync/session.h"
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(Wiring, StartUpRegistersTheCalendarsActionsFirstInTheirOrder) {
    Application->Initialize();
    WireLayers();
    EXPECT_EQ(StartupModuleHooks().calendar_init_check, &CalendarInitCheck);
    EXPECT_EQ(StartupModuleHooks().calendar_start, &CalendarStart);
    // The tray, the preferences window's button and "-putfile" open the shared files window.
    EXPECT_EQ(StartupModuleHooks().putfile_start, &PutFileStart);
    EXPECT_NE(SyncWindows().refresh_quota_caption, nullptr);
    // The reminders reach the notification queue, whose ticks run and whose state the tray
    // shows.
    EXPECT_EQ(CalendarModelCalls.notify_for_calendar_event, &NotifyForCalendarEvent);
    EXPECT_EQ(CalendarModelCalls.notify_clear_changing, &NotifyClearChanging);
    EXPECT_EQ(StartupModuleHooks().notify_every1, &NotifyEvery1);
    EXPECT_EQ(StartupModuleHooks().notify_every_point1, &NotifyEveryPoint1);
    EXPECT_EQ(TrayInputs().alert_state, &NotifyGetState);
    EXPECT_EQ(TrayAlerts().tray_left_click, &NotifyTrayLeftClick);
    QuillmateActionsFree();
    QuillmateGuiInit();
    std::vector<std::string> names;
    std::vector<int> modules;
    for (int i = 0; i < QuillmateActions().Count(); ++i) {
        names.push_back(QuillmateActions().Item(i).name.str());
        modules.push_back(QuillmateActions().Item(i).module);
    }
    const std::vector<std::string> expected = {
        "View calendar",   "New event",       "Export calendar", "Import calendar",
        "View existing shared files", "Share file(s)",
        "Import Contacts", "Export Contacts", "Shut Down"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(modules,
              (std::vector<int>{kActionModuleCalendar, kActionModuleCalendar, kActionModuleCalendar,
                                kActionModuleCalendar, kActionModuleFileSharing,
                                kActionModuleFileSharing, kActionModuleCommon, kActionModuleCommon,
                                kActionModuleCommon}));
    QuillmateActionsFree();
    SetOnEveryPoint1(nullptr, nullptr);
    SetOnEvery1(nullptr, nullptr);
    SetOnEvery10(nullptr, nullptr);
}

TEST(Wiring, TheSwitchedOffMailClientStartsNothingForMsg) {
    Application->Initialize();
    WireLayers();
    EXPECT_EQ(StartupModuleHooks().messages_free_all, &MessagesFreeAll);
    QuillmateStartDo(QuillmateParseArg("-msg"));
    EXPECT_FALSE(MessagesLoaded());
    EXPECT_EQ(MessageFolders().Count(), 0);
    EXPECT_FALSE(std::filesystem::exists(FileAppDataQuillmate("mail").c_str()));
    QuillmateActionsFree();
    QuillmateGuiInit();
    for (int i = 0; i < QuillmateActions().Count(); ++i)
        EXPECT_NE(QuillmateActions().Item(i).module, kActionModuleMessaging)
            << QuillmateActions().Item(i).name.c_str();
    QuillmateActionsFree();
    SetOnEveryPoint1(nullptr, nullptr);
    SetOnEvery1(nullptr, nullptr);
    SetOnEvery10(nullptr, nullptr);
}

} // namespace
