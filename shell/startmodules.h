// What start-up and shutdown (startup.h) call of the modules that sit above the shell: the
// preference store, the calendar, the contacts, the server session and sync, the
// notifications, tray and presence, the shared files window, the message store and the mail
// windows. The shell may not name those modules, so each fills in its entries of this table
// when it is linked in (the program's wiring, app/wiring.cpp). An unset entry is skipped and
// answers the value written beside it: that is what a build without the module does, and what
// the shell's own tests see.
//
// User-interface thread only.
#pragma once

class TIForm;

// The tray icon's click handler that start-up hands to the tray: a left flag and a
// double-click flag.
using TrayClickHandler = void (*)(bool left, bool double_click);

struct StartupModules {
    // The preference store. load_preferences loads the preference files and the address book
    // (start-up calls it before anything reads them); create_preferences makes the
    // preferences window over them (unset: no window). Start-up makes the window at its first
    // tick, after the tray icon, or at once when something asks for it first
    // (QuillmatePreferencesForm).
    void (*load_preferences)() = nullptr;
    TIForm* (*create_preferences)() = nullptr;
    // Whether every account preference needed to reach the server is filled in (unset: true).
    bool (*required_prefs_set)() = nullptr;
    // Turns the preferences window to its account page.
    void (*set_account_page)() = nullptr;
    // The preferences check_connected_to_internet and hot_keys_enabled (unset: false).
    bool (*check_connected_to_internet)() = nullptr;
    bool (*hot_keys_enabled)() = nullptr;

    // Notifications, tray and presence.
    TIForm* (*create_message_from)() = nullptr; // the new-item ticker (unset: none)
    void (*tray_init)(TrayClickHandler click) = nullptr;
    void (*tray_start)() = nullptr;
    void (*tray_shutdown)() = nullptr; // removes the icons and ends the message loop
    void (*main_tray_click)(bool left, bool double_click) = nullptr;
    void (*notify_every_point1)() = nullptr;
    void (*notify_every1)() = nullptr;
    void (*online_every_point1)() = nullptr;
    // Whether the tenth-second ticks may run in pairs (runtime/scheduler.h; unset: never).
    bool (*ticks_may_pair)() = nullptr;
    void (*online_free_all)() = nullptr;

    // The calendar.
    void (*calendar_create_actions)() = nullptr;
    void (*calendar_init_check)() = nullptr;
    void (*calendar_start)(bool show) = nullptr;
    void (*calendar_generate_notifies_every1)() = nullptr;
    void (*calendar_events_free_all)() = nullptr;
    void (*calendar_create_all_forms)() = nullptr;

    // The shared files window.
    void (*putfile_create_actions)() = nullptr;
    void (*putfile_start)(bool show) = nullptr;
    void (*putfile_share_files)() = nullptr; // asks the user for files to share
    void (*putfile_create_all_forms)() = nullptr;

    // The server session and sync.
    void (*sync_every_point1)() = nullptr;
    void (*sync_every1)() = nullptr;
    void (*sync_every10)() = nullptr;
    bool (*sync_index_save_pending)() = nullptr; // unset: false
    void (*sync_save_xfile_index_now)() = nullptr;
    void (*sync_free_all)() = nullptr;
    void (*sync_status_free)() = nullptr; // deletes the sync status window when it exists
    TIForm* (*create_sync_status)() = nullptr;

    // The contacts: the import/export wizard with a choice selected, at the file stage.
    void (*import_or_export)(int choice, bool at_file_stage) = nullptr;
    void (*contacts_free)() = nullptr;
    TIForm* (*create_import_or_export)() = nullptr;

    // The message store and the mail windows.
    void (*message_list_every1)() = nullptr;
    void (*messages_every1)() = nullptr;
    void (*account_every1)() = nullptr;
    void (*messages_free_all)() = nullptr;
    void (*messaging_create_all_forms)() = nullptr;
};

// The table in force; the wiring assigns the fields, tests set and clear single ones.
StartupModules& StartupModuleHooks();
