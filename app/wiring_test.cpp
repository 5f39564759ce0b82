// The wiring of the running program, in process: the interface set-up of start-up registers
// the calendar's actions before the common ones, through the start-up table that the wiring
// fills, and the calendar's windows keep their placements through the registry's finder; the
// switched-off mail client starts nothing.
#include "app/wiring.h"

#include "calendar/model/entrypoints.h"
#include "calendar/model/store.h"
#include "mail/folders.h"
#include "notify/notifyqueue.h"
#include "notify/notifystart.h"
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
#include "calendar/model/event.h"
#include "calendar/window/eventeditor.h"
#include "contacts/colorchooser.h"
#include "prefs/store/helptexts.h"
#include "runtime/hooks.h"
#include "sync/xfilehooks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Hooks are compared by address, so the test proves which function fills an entry without running
// it. The second half rebuilds the action list and checks names and modules as two parallel
// vectors of nine, where position counts as much as content.
TEST(Wiring, StartUpRegistersTheCalendarsActionsFirstInTheirOrder) {
    // Hooks are process-wide, but each test here initialises the application and wires for itself,
    // so none depends on another having run first, for example when a gtest filter picks a single
    // one.
    Application->Initialize();
    WireLayers();
    EXPECT_EQ(StartupModuleHooks().calendar_init_check, &CalendarInitCheck);
    EXPECT_EQ(StartupModuleHooks().calendar_start, &CalendarStart);
    // The tray, the preferences window's button and "-putfile" open the shared files window.
    EXPECT_EQ(StartupModuleHooks().putfile_start, &PutFileStart);
    // Only presence is checked here; the test does not tie this entry to a particular function, so
    // another function in its place would still pass.
    EXPECT_NE(SyncWindows().refresh_quota_caption, nullptr);
    // The reminders reach the notification queue, whose ticks run and whose state the tray
    // shows.
    EXPECT_EQ(CalendarModelCalls.notify_for_calendar_event, &NotifyForCalendarEvent);
    EXPECT_EQ(CalendarModelCalls.notify_clear_changing, &NotifyClearChanging);
    // The two tick entries and the pairing question belong together: a wiring that filled only
    // some of them would still link and start, and only these comparisons would show the gap.
    EXPECT_EQ(StartupModuleHooks().notify_every1, &NotifyEvery1);
    EXPECT_EQ(StartupModuleHooks().notify_every_point1, &NotifyEveryPoint1);
    EXPECT_EQ(StartupModuleHooks().ticks_may_pair, &NotifyTicksMayPair);
    EXPECT_EQ(TrayInputs().alert_state, &NotifyGetState);
    EXPECT_EQ(TrayAlerts().tray_left_click, &NotifyTrayLeftClick);
    // Frees the action list first, so that what is compared below comes from this one
    // QuillmateGuiInit call and not from an earlier set-up in the same process.
    QuillmateActionsFree();
    QuillmateGuiInit();
    std::vector<std::string> names;
    std::vector<int> modules;
    // The list is copied into plain vectors, so a mismatch prints the whole actual order beside
    // the expected one instead of a single differing item.
    for (int i = 0; i < QuillmateActions().Count(); ++i) {
        names.push_back(QuillmateActions().Item(i).name.str());
        modules.push_back(QuillmateActions().Item(i).module);
    }
    // The order itself is asserted: four calendar actions, two for file sharing, then three common
    // ones. Vector equality also fails on a missing or extra action, so a new one needs its name
    // here and its module at the same position below.
    const std::vector<std::string> expected = {
        "View calendar",   "New event",       "Export calendar", "Import calendar",
        "View existing shared files", "Share file(s)",
        "Import Contacts", "Export Contacts", "Shut Down"};
    EXPECT_EQ(names, expected);
    // Entry i is the module of name i: index 4, "View existing shared files", is file sharing, and
    // index 6, "Import Contacts", is already common.
    EXPECT_EQ(modules,
              (std::vector<int>{kActionModuleCalendar, kActionModuleCalendar, kActionModuleCalendar,
                                kActionModuleCalendar, kActionModuleFileSharing,
                                kActionModuleFileSharing, kActionModuleCommon, kActionModuleCommon,
                                kActionModuleCommon}));
    QuillmateActionsFree();
    // The scheduler's three periodic handlers outlive a test. Clearing them keeps a handler set
    // during this test from running in a later one of the same process.
    SetOnEveryPoint1(nullptr, nullptr);
    SetOnEvery1(nullptr, nullptr);
    SetOnEvery10(nullptr, nullptr);
}

// Every call that start-up, the tray and the windows make of the calendar window, the event
// editor, the shared files window, the folder sharing dialog and the sync status window is
// filled in by the wiring as the program starts it, not by a test: an entry left unset would
// make the program silently do what a build without that window does. Printing is not
// offered, so the print preview alone stays unset.
TEST(Wiring, EveryHookOfTheWindowsIsFilledInByTheWiringAlone) {
    Application->Initialize();
    WireLayers();
    // The hooks have many different function types and could not share one array, so each is
    // reduced to a printable name and whether it was set.
    struct Entry {
        const char* name;
        bool set;
    };
// The table argument is turned into text as written: QM_ENTRY(modules, tray_init) gives the name
// "modules.tray_init" and the test modules.tray_init != nullptr. The local reference names below
// are therefore what a failure message shows.
#define QM_ENTRY(table, field) Entry{#table "." #field, (table).field != nullptr}
    const StartupModules& modules = StartupModuleHooks();
    const CalendarWindowHooks& window = CalendarWindowCalls;
    const CalendarModelHooks& model = CalendarModelCalls;
    const SharedFilesWindowHooks& files = SharedFilesWindow();
    const SyncWindowHooks& sync = SyncWindows();
    const SyncWorkHooks& work = SyncWork();
    const RuntimeHooks& runtime = UpperLayerHooks();
    // The flags are worked out while this array is built, so it has to stand after WireLayers. The
    // list is kept by hand: a field added to one of the hook structures goes unchecked until it
    // gets an entry here.
    const Entry entries[] = {
        QM_ENTRY(modules, create_preferences), QM_ENTRY(modules, required_prefs_set),
        QM_ENTRY(modules, set_account_page), QM_ENTRY(modules, check_connected_to_internet),
        QM_ENTRY(modules, hot_keys_enabled), QM_ENTRY(modules, create_message_from),
        QM_ENTRY(modules, tray_init), QM_ENTRY(modules, tray_start),
        QM_ENTRY(modules, tray_shutdown), QM_ENTRY(modules, main_tray_click),
        QM_ENTRY(modules, notify_every_point1), QM_ENTRY(modules, notify_every1),
        QM_ENTRY(modules, online_every_point1), QM_ENTRY(modules, online_free_all),
        QM_ENTRY(modules, calendar_create_actions), QM_ENTRY(modules, calendar_init_check),
        QM_ENTRY(modules, calendar_start), QM_ENTRY(modules, calendar_generate_notifies_every1),
        QM_ENTRY(modules, calendar_events_free_all), QM_ENTRY(modules, calendar_create_all_forms),
        QM_ENTRY(modules, putfile_create_actions), QM_ENTRY(modules, putfile_start),
        QM_ENTRY(modules, putfile_share_files), QM_ENTRY(modules, putfile_create_all_forms),
        QM_ENTRY(modules, sync_every_point1), QM_ENTRY(modules, sync_every1),
        QM_ENTRY(modules, sync_every10), QM_ENTRY(modules, sync_index_save_pending),
        QM_ENTRY(modules, sync_save_xfile_index_now), QM_ENTRY(modules, sync_free_all),
        QM_ENTRY(modules, sync_status_free), QM_ENTRY(modules, create_sync_status),
        QM_ENTRY(modules, import_or_export), QM_ENTRY(modules, contacts_free),
        QM_ENTRY(modules, create_import_or_export), QM_ENTRY(modules, message_list_every1),
        QM_ENTRY(modules, messages_every1), QM_ENTRY(modules, account_every1),
        QM_ENTRY(modules, messages_free_all), QM_ENTRY(modules, messaging_create_all_forms),
        QM_ENTRY(window, day_free_all), QM_ENTRY(window, days_refresh),
        QM_ENTRY(window, editor_new), QM_ENTRY(window, editor_bring_forward),
        QM_ENTRY(window, editor_open), QM_ENTRY(window, day_window_create),
        QM_ENTRY(window, editor_create), QM_ENTRY(window, is_day_window),
        QM_ENTRY(window, is_editor), QM_ENTRY(window, day_set_mode),
        QM_ENTRY(window, day_make_day_visible), QM_ENTRY(window, day_redo_events),
        QM_ENTRY(window, day_fill_events), QM_ENTRY(window, day_set_mode_do),
        QM_ENTRY(model, save_list_clear), QM_ENTRY(model, save_list_add),
        QM_ENTRY(model, del_list_clear), QM_ENTRY(model, del_list_add),
        QM_ENTRY(model, do_next_pending_operation), QM_ENTRY(model, sync_load_list_length),
        QM_ENTRY(model, sync_refresh_display), QM_ENTRY(model, sync_set_refresh_display),
        QM_ENTRY(model, notify_changing), QM_ENTRY(model, notify_set_changing),
        QM_ENTRY(model, notify_clear_changing), QM_ENTRY(model, notify_check_state_enabled),
        QM_ENTRY(model, notify_clear), QM_ENTRY(model, notify_for_calendar_event),
        QM_ENTRY(model, notify_form_create), QM_ENTRY(model, contact_show_their_calendar),
        QM_ENTRY(model, contact_can_edit_their_calendar),
        QM_ENTRY(EventEditorCalls, show_calendar_page),
        QM_ENTRY(ColorChooserCalls, fill), QM_ENTRY(ColorChooserCalls, set),
        QM_ENTRY(ColorChooserCalls, get), QM_ENTRY(ColorChooserCalls, button_click),
        QM_ENTRY(ColorChooserCalls, draw_item), QM_ENTRY(ColorChooserCalls, preview),
        QM_ENTRY(files, window_exists), QM_ENTRY(files, set_xfile_status),
        QM_ENTRY(files, fill_settings), QM_ENTRY(sync, auth_failed),
        QM_ENTRY(sync, contact_copy_update_cal_values), QM_ENTRY(sync, refresh_quota_caption),
        QM_ENTRY(work, rescan_local), QM_ENTRY(work, calendar_load_count),
        QM_ENTRY(work, calendar_save_count), QM_ENTRY(work, calendar_del_count),
        QM_ENTRY(work, calendar_get_server_list), QM_ENTRY(work, calendar_load_next),
        QM_ENTRY(work, calendar_save_next), QM_ENTRY(work, calendar_del_next),
        QM_ENTRY(work, calendar_list_reply), QM_ENTRY(work, calendar_load_reply),
        QM_ENTRY(work, calendar_load_refused), QM_ENTRY(work, calendar_save_reply),
        QM_ENTRY(work, calendar_del_reply), QM_ENTRY(work, file_list),
        QM_ENTRY(work, file_save), QM_ENTRY(work, file_load), QM_ENTRY(work, file_list_reply),
        QM_ENTRY(work, file_put_reply), QM_ENTRY(work, file_info_put_reply),
        QM_ENTRY(work, file_get_reply), QM_ENTRY(work, file_del_reply),
        QM_ENTRY(work, file_put_refused), QM_ENTRY(work, file_get_refused),
        QM_ENTRY(work, file_waiting), QM_ENTRY(work, current_xfile),
        QM_ENTRY(work, xfile_progress), QM_ENTRY(HelpHooks(), put_file_program_name),
        QM_ENTRY(HelpHooks(), calendar_program_name), QM_ENTRY(TrayAlerts(), tray_left_click),
        QM_ENTRY(TrayAlerts(), num_events), QM_ENTRY(TrayAlerts(), dismiss_all),
        QM_ENTRY(TrayInputs(), alert_state), QM_ENTRY(TrayInputs(), alert_phase),
        QM_ENTRY(runtime, custom_init), QM_ENTRY(runtime, custom_shutdown),
        QM_ENTRY(runtime, install_init), QM_ENTRY(runtime, crash_text),
        QM_ENTRY(runtime, language_init), QM_ENTRY(runtime, phrase_generator),
        QM_ENTRY(runtime, network_teardown), QM_ENTRY(runtime, network_callback_running),
        QM_ENTRY(runtime, open_link),
    };
#undef QM_ENTRY
    // EXPECT rather than ASSERT lets the loop go on after a failure, so one run names every unset
    // entry of the table.
    for (const Entry& entry : entries)
        EXPECT_TRUE(entry.set) << entry.name << " is not filled in by the wiring";
    // This entry is checked outside the table, so its message spells out the name that the macro
    // would have made.
    EXPECT_TRUE(modules.load_preferences != nullptr)
        << "modules.load_preferences is not filled in by the wiring";
    // The opposite expectation: here a filled entry is the failure. Offering printing would mean
    // moving this hook into the table above.
    EXPECT_EQ(window.print_preview_create, nullptr) << "printing is not offered";
    SetOnEveryPoint1(nullptr, nullptr);
    SetOnEvery1(nullptr, nullptr);
    SetOnEvery10(nullptr, nullptr);
}

// The start goes through the same two steps as a command line, parsing the argument and acting on
// the result. The test then looks for traces in three places: the loaded flag, the folders in
// memory and the folder on disk.
TEST(Wiring, TheSwitchedOffMailClientStartsNothingForMsg) {
    Application->Initialize();
    WireLayers();
    // The mail hook is wired even though the client is switched off. What is tested below is that
    // nothing starts, not that the entry is absent.
    EXPECT_EQ(StartupModuleHooks().messages_free_all, &MessagesFreeAll);
    QuillmateStartDo(QuillmateParseArg("-msg"));
    EXPECT_FALSE(MessagesLoaded());
    EXPECT_EQ(MessageFolders().Count(), 0);
    // This looks at the real file system, so a "mail" folder left in the application data by
    // something else would fail the test as well.
    EXPECT_FALSE(std::filesystem::exists(FileAppDataQuillmate("mail").c_str()));
    // The actions are built afresh after the "-msg" start, so the loop sees what the interface
    // set-up registers in a process that was asked for mail.
    QuillmateActionsFree();
    QuillmateGuiInit();
    // The loop would also pass on an empty list; that the list has its proper content is the first
    // test's business.
    for (int i = 0; i < QuillmateActions().Count(); ++i)
        EXPECT_NE(QuillmateActions().Item(i).module, kActionModuleMessaging)
            << QuillmateActions().Item(i).name.c_str();
    QuillmateActionsFree();
    SetOnEveryPoint1(nullptr, nullptr);
    SetOnEvery1(nullptr, nullptr);
    SetOnEvery10(nullptr, nullptr);
}

} // namespace
