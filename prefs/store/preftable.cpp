// The table of every preference: one builder call per entry, in the order of the lines of
// the files within each kind (preferences.h). The defaults are what every module sees on a
// computer without preference files; the descriptions appear only in the typed lines of the
// default files ("<digit>-<sentence>", "I" for values the program keeps for itself, a plain
// sentence, or empty).
#include "prefs/store/preferences.h"

// Ties each setting's name in the files to a member of this object, along with its file and its
// default. An entry holds the member's address, not a copy, so other code changes the member
// directly and a later Save finds the new value there; the object must stay where it is as long as
// its entries are used. The first flag after the address picks the file, true for the local one
// and false for the global one, and the value after it is the default.
void TPreferences::PrefsCreate() {
    // A second run would add the entries to their lists again, and two entries would then point at
    // one member. The flag is raised before the first entry is added, so a call made while the
    // table is still being built also returns at once.
    if (prefs_created) return;
    prefs_created = true;

    // The files kept on the server; their copy state is kept in local entries below.
    xfile_prefs.file_name = FileNameGlobalShort();
    // Kind 1 means that an upload merges with the server's version. XFileSaveDo therefore leaves
    // load_from_server alone for this file: if a fetch was pending when new settings are saved, it
    // stays pending and brings the other computer's changes afterwards.
    xfile_prefs.kind = 1;
    // GotXFileDataFromServer calls this once the received file is in place, passing its own
    // object, so the lambda captures nothing. With a handler set, that method does not notify
    // XFileChangedOnServer itself; GlobalPrefChangedOnServer does so after reading the file, and
    // listeners then find the new values in the members.
    xfile_prefs.changed = [](TPreferences* p) { p->GlobalPrefChangedOnServer(); };
    // A bare file name without a folder: XFilePath puts the user folder in front of it, and
    // XFileFindEntry compares it whole with the name under which the server's data arrives.
    xfile_address_book.file_name = "default.abk";
    // Kind 0 is replaced as a whole, so installing a new local version drops a pending fetch. No
    // handler is set here, so a received copy is announced through XFileChangedOnServer directly.
    xfile_address_book.kind = 0;

    // Yes/no entries.
    AddCheck("hot_keys_enabled", &hot_keys_enabled, true, false,
             "7-System-wide hot keys are active.", true);
    AddCheck("calendar_email_default", &calendar_email_default, false, false,
             "5-A new event starts with its e-mail option on.", true);
    // Here the flags false, true mean the global file and on by default. Swapped, they would
    // compile just as well but move the entry to the local file and turn its default off, so check
    // their order when copying a line.
    AddCheck("sync_status_close_when_done", &sync_status_close_when_done, false, true,
             "7-The synchronisation status window closes itself when synchronised.", true);
    // This is state rather than a choice of the user. It starts true, so a computer without a
    // preference file may try the standard port, and it is local because a login that worked from
    // here says nothing about another computer's connection.
    AddCheck("can_try_switching_to_pop_port", &can_try_switching_to_pop_port, true, true,
             "5-When the server cannot be reached on the default product port, the standard POP "
             "port is tried; cleared after a successful login.",
             false);
    AddCheck("add_shell_menus", &add_shell_menus, true, true,
             "6-The Explorer Send To entry is installed.", true);
    AddCheck("fs_preview_resize", &fs_preview_resize, false, true,
             "5-Picture previews are shrunk to fit the preview pane.", false);
    AddCheck(
        "fs_warn_when_shared_files_deleted", &fs_warn_when_shared_files_deleted, false, true,
        "5-Warn when shared files were deleted while the program was used on another computer.",
        true);
    AddCheck("compliment_text_colors", &compliment_text_colors, false, true,
             "5-Text on dark event panels is drawn in white.", true);
    AddCheck("calendar_gray_past_events", &calendar_gray_past_events, false, true,
             "5-Past event panels are drawn in grey.", false);
    AddCheck("fs_advanced_mode", &fs_advanced_mode, false, false,
             "2-Advanced file sharing options are shown.", true);
    AddCheck("calendar_warn_if_occured", &calendar_warn_if_occured, false, true,
             "5-Warn when a reminder is chosen for an event that has already occurred.", true);
    AddCheck(
        "top_folder_sync", &top_folder_sync, false, false,
        "1-Default for a top-level shared folder: its contents are downloaded on every computer.",
        false);
    // Local, while its partner top_folder_sync is global: a change to that one travels with the
    // global file to the user's other computers, a change to this one stays here.
    AddCheck("top_disable_local_mod", &top_disable_local_mod, true, false,
             "1-Default for a top-level shared folder: local copies are not changed when the files "
             "change on other computers.",
             false);
    AddCheck("putfile_confirm_delete", &putfile_confirm_delete, false, true,
             "1-Confirm deleting one shared file.", true);
    AddCheck("putfile_confirm_delete_multi", &putfile_confirm_delete_multi, false, true,
             "1-Confirm deleting several shared files.", true);
    AddCheck("sync_extra_info", &sync_extra_info, false, true,
             "4-Synchronisation progress is shown in the status bar.", false);
    AddCheck("notify_new_versions", &notify_new_versions, false, true,
             "0-The user is told about new release versions.", true);
    // Off unless the global file has a line such as "4:notify_new_beta_versions 1". The upgrade
    // code does not read this member but the copy that FillLowerSettings puts into
    // UpgradePreferences().
    AddCheck("notify_new_beta_versions", &notify_new_beta_versions, false, false,
             "0-The user is told about new beta versions.", true);
    AddCheck("upgrade_auto_download", &upgrade_auto_download, false, false,
             "1-New versions are downloaded automatically.", true);
    // The shell plays sounds by its own copy in ShellPrefs(). Setting this member alone does not
    // change that copy; it follows at the next load or save, when the lower settings are filled
    // again.
    AddCheck("play_sound", &play_sound, true, true, "1-A sound is played when events occur.", true);
    AddCheck("sound_internal_speaker", &sound_internal_speaker, true, false,
             "1-The internal speaker beeps instead of the sound file.", true);
    AddCheck("calendar_show_for_list_multi_select", &calendar_show_for_list_multi_select, false,
             false, "6-Several users can be chosen at once for the calendar view.", false);
    AddCheck("message_show_close_button", &message_show_close_button, false, true,
             "6-The message window shows its close button.", false);
    AddCheck("message_show_remind_button", &message_show_remind_button, false, true,
             "6-The same for the remind button.", false);
    AddCheck("message_show_forward_button", &message_show_forward_button, false, false,
             "6-The same for the forward button.", false);
    AddCheck("message_show_redirect_button", &message_show_redirect_button, false, false,
             "6-The same for the redirect button.", false);
    AddCheck("message_show_delete_button", &message_show_delete_button, false, false,
             "6-The same for the delete button.", false);
    AddCheck("message_show_history_button", &message_show_history_button, false, true,
             "6-The same for the history button.", false);
    AddCheck("message_show_prev_and_next_buttons", &message_show_prev_and_next_buttons, false, true,
             "6-The same for the previous and next buttons.", false);
    AddCheck("message_show_prev_and_next_buttons_same_user",
             &message_show_prev_and_next_buttons_same_user, false, true,
             "6-The same for the previous and next buttons of the same user.", false);
    // Starts true, so a new computer has nothing marked for upload. XFileSaveDo sets it false and
    // writes the local file before the new version is renamed into place, and puts the old value
    // back if the rename fails. The entry must stay local, because that early write covers only
    // the local file.
    AddCheck("xfile_prefs.saved_on_server", &xfile_prefs.saved_on_server, true, true, "I", false);
    // While this is false, GotXFileDataFromServer ignores data that arrives for the file. It is
    // cleared once the copy is in place or when the server has no data; a failed write or rename
    // leaves it true, so the fetch is still due.
    AddCheck("xfile_prefs.load_from_server", &xfile_prefs.load_from_server, true, false, "I",
             false);
    // The dot is only part of the entry's name in the file. The address argument is what selects
    // the struct and its field, so name and address have to be changed together when such a line
    // is copied.
    AddCheck("xfile_address_book.saved_on_server", &xfile_address_book.saved_on_server, true, true,
             "I", false);
    // For this file of kind 0 a local save also clears the mark. If a fetch is pending and the
    // user saves the address book, XFileSaveDo turns this false and the local version goes up in
    // place of the server's.
    AddCheck("xfile_address_book.load_from_server", &xfile_address_book.load_from_server, true,
             false, "I", false);
    AddCheck("quillmate_startup", &quillmate_startup, true, true,
             "0-The program starts with Windows.", true);
    // The default counts only once the store exists: PrefsCheckConnectedToInternet gives false
    // before the store is created and after it is deleted, and true here when the file has no line
    // for it.
    AddCheck("check_connected_to_internet", &check_connected_to_internet, true, true,
             "1-Network connections are attempted only while the computer is connected.", true);
    AddCheck("store_calendar_on_server", &store_calendar_on_server, true, true,
             "1-Calendar events are stored on the server.", true);
    AddCheck("putfile_intro_panel", &putfile_intro_panel, false, true,
             "2-File sharing introduction panel shown; no code reads it.", false);
    AddCheck("calendar_default_notify_sticky", &calendar_default_notify_sticky, false, true,
             "8-Saving an event makes its notify options the new defaults.", true);
    AddCheck("calendar_default_notify", &calendar_default_notify, false, true,
             "8-Default of a new event: notify when it occurs.", true);
    // Off by default, but its lead time calendar_default_notify_prior_value already starts at 5,
    // so switching this on gives a reminder five minutes ahead without a further setting. With
    // calendar_default_notify_sticky on, saving an event replaces these defaults.
    AddCheck("calendar_default_notify_prior", &calendar_default_notify_prior, false, false,
             "8-Default of a new event: notify before it occurs.", true);
    AddCheck("calendar_notify_while_not_running", &calendar_notify_while_not_running, false, true,
             "7-At start-up, reminders are given for events that occurred while the program was "
             "not running.",
             true);
    // A missing line counts as on, so hiding the calendar options takes an explicit 0 in the
    // global file. The shell sees the value through its copy in ShellPrefs().
    AddCheck("show_calendar_options", &show_calendar_options, false, true,
             "1-The calendar feature is in use: its tray and menu options are shown.", true);
    AddCheck("show_file_sharing_options", &show_file_sharing_options, false, true,
             "1-The file sharing feature is in use.", true);
    AddCheck(
        "file_sharing_copy_after_drag_drop", &file_sharing_copy_after_drag_drop, false, true,
        "4-Link locations are copied to the clipboard after files are dropped into file sharing.",
        true);
    AddCheck("calendar_share_with_all_local_users_available",
             &calendar_share_with_all_local_users_available, false, true,
             "1-The option to share the calendar with all users of the domain is offered.", false);
    // Off even though the option is offered by default, so sharing starts only when it is chosen.
    // This entry and the one it depends on, calendar_share_with_all_local_users_available, are
    // both global and travel in the same file.
    AddCheck("calendar_share_with_all_local_users", &calendar_share_with_all_local_users, false,
             false,
             "1-The calendar is shared with all users of the same domain; forced off when the "
             "option is not offered.",
             true);
    AddCheck("calendar_show_shared_events", &calendar_show_shared_events, false, true,
             "3-Events shared by contacts are shown.", false);
    AddCheck("calendar_merge_view_contacts", &calendar_merge_view_contacts, false, false,
             "4-The calendar view's contact menu items are merged into the parent menu.", false);
    // Menu code may switch the member directly and then call SavePreferencesStore, which writes
    // ":calendar_tray_merge 0" to the global file when it is off. Renaming the entry would leave
    // such lines in existing files without an owner and bring the default back.
    AddCheck("calendar_tray_merge", &calendar_tray_merge, false, true,
             "4-The tray menu's calendar items are merged into the parent menu.", false);
    AddCheck("putfile_tray_merge", &putfile_tray_merge, false, true,
             "4-The same for the file sharing items.", false);
    AddCheck("preferences_tray_merge", &preferences_tray_merge, false, false,
             "4-The same for the preference items.", false);
    AddCheck("calendar_edit_event_show_options", &calendar_edit_event_show_options, false, false,
             "", false);
    AddCheck("calendar_list_on", &calendar_list_on, false, false,
             "3-The event list is shown at the top of the calendar window.", false);
    AddCheck("calendar_confirm_delete", &calendar_confirm_delete, false, true,
             "4-Confirm deleting events.", true);
    AddCheck("calendar_confirm_delete_repeating", &calendar_confirm_delete_repeating, false, true,
             "4-Confirm deleting repeating events.", true);
    AddCheck("calendar_confirm_delete_multiple", &calendar_confirm_delete_multiple, false, true,
             "4-Confirm deleting several events at once.", true);
    AddCheck("upload_delete_from_server", &upload_delete_from_server, false, true, "", false);
    AddCheck("upload_show_email_options", &upload_show_email_options, false, false, "", false);
    AddCheck("upload_random", &upload_random, false, false, "Kept in the file; no code reads it.",
             false);
    AddCheck("upload_close_when_done", &upload_close_when_done, false, false, "", false);
    AddCheck("upload_copy_to_clipboard", &upload_copy_to_clipboard, false, false,
             "6-The location of shared files is copied to the clipboard.", false);

    // The three-way choice.
    AddRadio("pop_virus_scanner_present", &pop_virus_scanner_present, true, 0,
             "4-0 detect automatically, 1 a virus scanner is present, 2 none is present.");

    // Integer entries.
    AddInt("last_custom_color", &last_custom_color, false, 65535, 0, 0,
           "9-Last custom colour chosen in a colour chooser.", false);
    // The numbers after the file flag are the default, the lower bound and the upper bound. An
    // upper bound of 0 does not act as a ceiling: default_quillmate_port has 0 there and a default
    // of 7110.
    AddInt("last_chosen_color", &last_chosen_color, false, 0, 0, 0, "8-Last event colour chosen.",
           false);
    // Zero is a mark for "no font chosen", not a size, so a reader has to test for it first. A
    // line "4:font_size 11" in the local file arrives in AppearancePrefs().font_size as 11.
    AddInt("font_size", &font_size, true, 0, 0, 0,
           "2-Size of the first chosen font; 0 when none is set.", false);
    AddInt("font_size2", &font_size2, true, 0, 0, 0, "", false);
    AddInt("calendar_last_email_prior", &calendar_last_email_prior, false, 0, 0, 0, "", false);
    AddInt("calendar_last_sms_prior", &calendar_last_sms_prior, false, 0, 0, 0, "", false);
    AddInt("default_quillmate_port", &default_quillmate_port, true, 7110, 0, 0,
           "8-The server port of the product's plain session.", false);
    // Of the choices of pop_connection_type, 0 and 1 stay on the plain port, since STARTTLS begins
    // there; only choice 2 needs a dedicated port like this one.
    AddInt("default_quillmate_port_secure", &default_quillmate_port_secure, true, 7995, 0, 0,
           "8-The server port of the product's TLS session.", false);
    AddInt("default_quillmate_web_port", &default_quillmate_web_port, true, 7080, 0, 0,
           "8-The port of the server's web pages.", false);
    AddInt("putfile_preview_width", &putfile_preview_width, false, 0, 0, 0, "", false);
    AddInt("upgrade_dont_notify_before", &upgrade_dont_notify_before, true, 0, 0, 0, "I", false);
    // GotXFileDataFromServer stores the time given with the server's copy here after installing
    // it, and 0 when the server has no data. The default 0 thus equals the state in which no
    // server copy is held.
    AddInt("xfile_prefs.time", &xfile_prefs.time, true, 0, 0, 0, "I", false);
    AddInt("xfile_address_book.time", &xfile_address_book.time, true, 0, 0, 0, "I", false);
    // The lower bound is -1 as well, so that the default lies within its own range; a bound of 0
    // would shut out the value that a new computer starts with.
    AddInt("xfile_last_change_value", &xfile_last_change_value, true, -1, -1, 0, "I", false);
    AddInt("calendar_splitter_position", &calendar_splitter_position, true, 0, 0, 9999, "", false);
    AddInt("pref_page_count", &pref_page_count, false, 0, 0, 9999, "I", false);
    AddInt("pref_page_index", &pref_page_index, false, 0, 0, 9999, "", false);
    AddInt("calendar_default_notify_prior_value", &calendar_default_notify_prior_value, false, 5, 0,
           0, "8-Default lead time of a new event's reminder, minutes.", true);
    AddInt("calendar_dont_notify_before", &calendar_dont_notify_before, true, 0, 0, 0, "", false);
    AddInt("calendar_mode", &calendar_mode, false, 2, 0, 0,
           "2-Calendar view: 1 day, 2 week, 3 month, 4 year.", false);
    // The bounds are those of an hour in which something can begin, 0 to 23. With the default end
    // hour of 18, a new user's day and week views cover the hours from 8 to 18.
    AddInt("calendar_day_start_hour", &calendar_day_start_hour, false, 8, 0, 23,
           "2-First hour shown by the day and week views.", true);
    // The range is one higher than that of the start hour. The value 24 stands for the end of the
    // day, so even a view that starts at 23 can have a later end.
    AddInt("calendar_day_end_hour", &calendar_day_end_hour, false, 18, 1, 24,
           "2-Last hour shown by the day and week views.", true);
    // The default 2 gives pieces of 60 / 2 = 30 minutes, and the upper bound 12 gives pieces of 5
    // minutes. The lower bound 1 keeps an hour whole and rules out a division by zero in code that
    // works out the length of a piece.
    AddInt("calendar_hour_parts", &calendar_hour_parts, false, 2, 1, 12,
           "4-The number of pieces each hour is split into.", true);
    AddInt("calendar_tray_left_click", &calendar_tray_left_click, false, 0, 0, 0, "", false);
    AddInt("tray_left_click", &tray_left_click, false, 0, 0, 0,
           "3-What a left click on the tray icon shows.", false);
    AddInt("calendar_month_left_click_add_event", &calendar_month_left_click_add_event, false, 2, 0,
           0,
           "3-Double click on the month or year view: 0 show the menu, 1 add an event, 2 go to the "
           "day.",
           false);
    // Goes with upload_delete_from_server, which is on by default. The lower bound is 1, so 0 is
    // not a way to switch the deletion off; that is done with the yes/no entry.
    AddInt("upload_delete_from_server_after", &upload_delete_from_server_after, false, 30, 1, 0, "",
           false);

    // List-choice entries (item indexes).
    AddCombo("pop_connection_type", &pop_connection_type, true, 0,
             "1-0 plain, 1 TLS after STARTTLS on the plain port, 2 TLS on the dedicated port.",
             true);
    // The file holds the index of the chosen item. Reordering the items, or inserting one before
    // the end, would give values already saved another meaning, so a new choice belongs after the
    // last one.
    AddCombo("upgrade_after_download", &upgrade_after_download, false, 0,
             "1-0 tell the user, 1 upgrade at once.", true);
    // The numbers follow the tm_wday field of the C library, so a week that begins on Monday is
    // stored as 1.
    AddCombo("calendar_weekday_start", &calendar_weekday_start, false, 0,
             "2-First day of the week, 0 Sunday to 6 Saturday.", true);

    // One-line texts.
    AddText("last_export_contacts_file_name", &last_export_contacts_file_name, true, "",
            "File the contacts were last exported to.", false);
    AddText("last_export_calendar_file_name", &last_export_calendar_file_name, true, "",
            "File the calendar was last exported to.", false);
    AddText("last_import_contacts_file_name", &last_import_contacts_file_name, true, "",
            "File the contacts were last imported from.", false);
    AddText("last_import_calendar_file_name", &last_import_calendar_file_name, true, "",
            "File the calendar was last imported from.", false);
    AddText("current_server_version", &current_server_version, true, "",
            "The server version reported at the last contact.", false);
    AddText("font_name", &font_name, true, "",
            "2-First chosen font; empty for the Windows default font.", false);
    AddText("font_name2", &font_name2, true, "", "", false);
    // The shell sets this in UpgradePreferences(), not here, and TakeLowerSettings copies it back
    // before a save. Without that step the saved file would miss the change, and filling the lower
    // settings again would overwrite the shell's new value with the old one.
    AddText("upgrade_notified_about", &upgrade_notified_about, true, "", "I", false);
    AddText("upgrade_notified_about_beta", &upgrade_notified_about_beta, true, "", "I", false);
    AddText("upgrade_latest_beta", &upgrade_latest_beta, true, "", "I", false);
    AddText("upgrade_latest_release", &upgrade_latest_release, true, "", "I", false);
    // The default is a bare file name, while a stored value can be a full path such as
    // /usr/share/sounds/bell.wav, so code that opens the file has to cope with both forms.
    AddText("sound_filename", &sound_filename, true, "Gong_Cuckoo.wav",
            "1-Sound file played when events occur.", true);
    AddText("calendar_share_user_headers", &calendar_share_user_headers, false, "", "", false);
    AddText("contact_list_headers", &contact_list_headers, false, "", "", false);
    AddText("putfile_headers", &putfile_headers, false, "", "", false);
    AddText("putfile_upload_headers", &putfile_upload_headers, false, "", "", false);
    AddText("calendar_headers", &calendar_headers, false, "", "", false);
    AddText("message_list_headers", &message_list_headers, false, "", "", false);
    AddText("full_name", &full_name, false, "", "4-The user's full name.", true);
    // The default is the name of an action, and the same text stands in the default of hot_keys as
    // "24643=View calendar". When an action is renamed, this entry, the next one and that list
    // have to change together.
    AddText("tray_icon_left_double_click", &tray_icon_left_double_click, false, "View calendar",
            "3-Action run by a double left click on the tray icon.", false);
    AddText("tray_icon_right_double_click", &tray_icon_right_double_click, false,
            "View existing shared files", "3-Action run by a double right click on the tray icon.",
            false);
    AddText("user_dom", &user_dom, true, "", "I", false);
    AddText("upload_email", &upload_email, true, "", "", true);
    AddText("upload_smtp_server", &upload_smtp_server, true, "", "5-Outgoing mail server.", true);
    AddText("upload_pop_server", &upload_pop_server, true, "",
            "5-The server of the session, host optionally followed by \":\" and a port.", true);
    AddText("upload_base_url", &upload_base_url, false, "", "I", false);
    AddText("upload_smtp_auth_user", &upload_smtp_auth_user, true, "", "9-Login user name.", true);
    // Local like the user name above it. With the flag set to false the password would be written
    // to the global preference file, which is exchanged with the server.
    AddText("upload_smtp_auth_pass", &upload_smtp_auth_pass, true, "", "9-Login password.", true);

    // Multi-line texts.
    AddMemo("upload_email_message", &upload_email_message, false, "", false);

    // Lists (the default is split at each ":").
    AddList(
        "hot_keys", &hot_keys, false,
        "24643=View calendar:24662=New event:24646=View existing shared files:24647=Share file(s):",
        "7-Hot keys: each item a shortcut number, \"=\" and an action name.");
    // Like the other lists here it is global, so GlobalPrefChangedOnServer compares it as one
    // value. ValueKey puts each item's length before its text: the items "ab" and "c" give
    // "2:ab1:c", while "a" and "bc" give "1:a2:bc", so lists that differ only in where the items
    // are divided still count as different.
    AddList("calendar_show_for_list", &calendar_show_for_list, false, "",
            "9-Users whose calendars are shown.");
    AddList("calendar_email_to_list", &calendar_email_to_list, false, "",
            "Recent e-mail addresses for event reminders.");
    AddList("calendar_sms_to_list", &calendar_sms_to_list, false, "",
            "Recent text message addresses for event reminders.");
    AddList("upload_folder_names", &upload_folder_names, false, "",
            "8-Recent file sharing folders.");
    AddList("upload_email_to_values", &upload_email_to_values, false, "", "");
    AddList("upload_email_from_values", &upload_email_from_values, false, "", "");
    AddList("upload_email_subject_values", &upload_email_subject_values, false, "", "");

    // Window placements (always local): default width, default height, maximised.
    AddWinInfo("putfile_window", &putfile_window, 0, 0, true);
    // There is no flag for the file, since placements stay on this computer.
    // GlobalPrefChangedOnServer passes over local entries, so a server copy that arrives while
    // windows are open does not touch the change stamps of their placements.
    AddWinInfo("preferences_window", &preferences_window, 0, 0, false);
    AddWinInfo("calendar_day_window", &calendar_day_window, 0, 0, true);
    AddWinInfo("message_list_window", &message_list_window, 0, 0, true);
    AddWinInfo("compose_message_window", &compose_message_window, 0, 0, false);
    AddWinInfo("message_window", &message_window, 0, 0, false);
    // The one window in this table with a default size of its own: the height is 230 and the width
    // stays 0, as for the others.
    AddWinInfo("calendar_event_window", &calendar_event_window, 0, 230, false);
    AddWinInfo("choose_folder_window", &choose_folder_window, 0, 0, false);
    AddWinInfo("notify_event_window", &notify_event_window, 0, 0, false);
}
