// The preference store: every setting of the program as a typed entry bound to a field of the
// one TPreferences object, read from and written to the preference files.
//
// Entries. Each stored preference is described once by an entry (prefentry.h) that names its
// key, points to its value field here, and carries its old value, its local flag, its change
// stamp and its description. The entries sit in one list per kind; everything that loads,
// saves or compares walks these lists. The table of the 139 entries is preftable.cpp. Entries
// exist without the preferences window: a window binds them to its controls by the naming
// rule (the control of key K is "C" + K).
//
// Files (one line per entry: change stamp, ":", key, one blank, value; lines of keys that no
// entry takes are kept and written back):
//   "Default_Local_Preferences.txt", "Default_Global_Preferences.txt"  the program folder,
//       typed lines (stamp 0, type number, description), read first, written only by
//       CreateDefaultFiles;
//   "Quillmate_Local_Prefs.txt" (else the older "Prefs.txt")  this computer's entries;
//   "Quillmate_Global_Prefs.txt"  the user's entries, read last.
// The newest stamp wins across files, and at equal stamps the file read later. A global file
// never sets a local entry. Values read keep their line's stamp; a value changed here gets
// the stamp max(now, old stamp + 1), so a line stamped in the future cannot freeze a value.
//
// Soundness of the files:
//  - Lines are read whole, whatever their length (baselib/linereader.h).
//  - Every file is replaced whole or not at all (platform/rtl/atomicfile.h): a save that
//    fails (a full device, a folder that cannot be written) keeps the old file, changes no
//    stamp, logs and tells the user; the values stay marked as changed, so the next Save
//    tries again.
//  - A file whose first line is "#version " with a number above 1 was written by a newer
//    version: it is renamed aside ("<name>.version<N>", or with "-2", "-3"... when that name
//    is taken) before anything is written, and the user is told.
//  - The login password (upload_smtp_auth_pass) is written only protected for the current
//    user (platform/win/dataprotection.h). A plain password in an older file is read and the
//    files are rewritten at once with it protected. A protected value that cannot be opened
//    reads as empty and is logged; its text is kept and written back unchanged while the
//    password stays empty, so a key that comes back (an unlocked keyring) opens it again. A
//    protection that fails at a save is logged and told, and the line keeps the protected
//    text it held before (or is empty): never the clear password; the next Save tries
//    again.
//  - Free-form actions ("Run program:", "Paste text:") of the hot keys and the tray icon's
//    double clicks act on this computer, so they are honoured only from this computer: a
//    value of the global file (which comes from the server) that brings such an action not
//    already held is not taken for it (a text keeps its value; the hot key list takes its
//    other items) and the refusal is logged. The local file carries a copy of such entries
//    while they hold an action entered here, so that they are held again at the next start.
//
// Notices. After every load and every real save the store fills the settings of the lower
// folders (prefsfill.cpp lists them all), applies the hot keys, tells the shell
// (QuillmatePrefsChangedOrLoaded) and then calls the listeners of PrefsChangedOrLoaded()
// (the session, the calendar, the shared files window, the contacts add theirs when they
// start); the argument says whether it was a load (true) or a save (false).
//
// User-interface thread only; there is no locking.
#pragma once

#include "platform/vcl/ansistring.h"
#include "prefs/store/accounts.h"
#include "prefs/store/prefentry.h"
#include "runtime/alist.h"
#include "runtime/listeners.h"
#include "runtime/placement.h"

#include <cstdint>
#include <string>
#include <unordered_map>

class TPreferences;

// One file kept on the server as well (the global preference file, the address book): its
// copy state is kept in three local entries. How the records move is xfile.h.
struct XFilePref {
    AnsiString file_name;                     // the name on the server and in the user folder
    void (*changed)(TPreferences*) = nullptr; // a newer copy was installed (null: the notice)
    int kind = 0;                             // 1 the server merges uploads, 0 an upload replaces
    bool saved_on_server = true;
    bool load_from_server = false;
    int32_t time = 0; // the server's time of its copy
};

// Where a store keeps its files. Empty folders mean the program's own: the user data folder
// (FileUser) and the program folder (PathFile). Tests and the benchmark give folders of
// their own (each ending with "/"); such a store leaves the start-up shortcut alone. Only
// the program's store (the one Preferences points to) fills the lower settings and sends
// the notices.
struct PrefsFolders {
    AnsiString user;
    AnsiString program;
};

class TPreferences {
  public:
    // Builds nothing and reads nothing: Load does that.
    explicit TPreferences(PrefsFolders folders = {});
    TPreferences(const TPreferences&) = delete;
    TPreferences& operator=(const TPreferences&) = delete;
    ~TPreferences();

    // The value fields, named after their keys (preftable.cpp gives kinds and defaults).
    bool hot_keys_enabled = false;
    bool calendar_email_default = false;
    bool sync_status_close_when_done = false;
    bool can_try_switching_to_pop_port = false;
    bool add_shell_menus = false;
    bool fs_preview_resize = false;
    bool fs_warn_when_shared_files_deleted = false;
    bool compliment_text_colors = false;
    bool calendar_gray_past_events = false;
    bool fs_advanced_mode = false;
    bool calendar_warn_if_occured = false;
    bool top_folder_sync = false;
    bool top_disable_local_mod = false;
    bool putfile_confirm_delete = false;
    bool putfile_confirm_delete_multi = false;
    bool sync_extra_info = false;
    bool notify_new_versions = false;
    bool notify_new_beta_versions = false;
    bool upgrade_auto_download = false;
    bool play_sound = false;
    bool sound_internal_speaker = false;
    bool calendar_show_for_list_multi_select = false;
    bool message_show_close_button = false;
    bool message_show_remind_button = false;
    bool message_show_forward_button = false;
    bool message_show_redirect_button = false;
    bool message_show_delete_button = false;
    bool message_show_history_button = false;
    bool message_show_prev_and_next_buttons = false;
    bool message_show_prev_and_next_buttons_same_user = false;
    bool quillmate_startup = false;
    bool check_connected_to_internet = false;
    bool store_calendar_on_server = false;
    bool putfile_intro_panel = false;
    bool calendar_default_notify_sticky = false;
    bool calendar_default_notify = false;
    bool calendar_default_notify_prior = false;
    bool calendar_notify_while_not_running = false;
    bool show_calendar_options = false;
    bool show_file_sharing_options = false;
    bool file_sharing_copy_after_drag_drop = false;
    bool calendar_share_with_all_local_users_available = false;
    bool calendar_share_with_all_local_users = false;
    bool calendar_show_shared_events = false;
    bool calendar_merge_view_contacts = false;
    bool calendar_tray_merge = false;
    bool putfile_tray_merge = false;
    bool preferences_tray_merge = false;
    bool calendar_edit_event_show_options = false;
    bool calendar_list_on = false;
    bool calendar_confirm_delete = false;
    bool calendar_confirm_delete_repeating = false;
    bool calendar_confirm_delete_multiple = false;
    bool upload_delete_from_server = false;
    bool upload_show_email_options = false;
    bool upload_random = false;
    bool upload_close_when_done = false;
    bool upload_copy_to_clipboard = false;
    int32_t pop_virus_scanner_present = 0;
    int32_t last_custom_color = 0;
    int32_t last_chosen_color = 0;
    int32_t font_size = 0;
    int32_t font_size2 = 0;
    int32_t calendar_last_email_prior = 0;
    int32_t calendar_last_sms_prior = 0;
    int32_t default_quillmate_port = 0;
    int32_t default_quillmate_port_secure = 0;
    int32_t default_quillmate_web_port = 0;
    int32_t putfile_preview_width = 0;
    int32_t upgrade_dont_notify_before = 0;
    int32_t xfile_last_change_value = 0;
    int32_t calendar_splitter_position = 0;
    int32_t pref_page_count = 0;
    int32_t pref_page_index = 0;
    int32_t calendar_default_notify_prior_value = 0;
    int32_t calendar_dont_notify_before = 0;
    int32_t calendar_mode = 0;
    int32_t calendar_day_start_hour = 0;
    int32_t calendar_day_end_hour = 0;
    int32_t calendar_hour_parts = 0;
    int32_t calendar_tray_left_click = 0;
    int32_t tray_left_click = 0;
    int32_t calendar_month_left_click_add_event = 0;
    int32_t upload_delete_from_server_after = 0;
    int32_t pop_connection_type = 0;
    int32_t upgrade_after_download = 0;
    int32_t calendar_weekday_start = 0;
    AnsiString last_export_contacts_file_name;
    AnsiString last_export_calendar_file_name;
    AnsiString last_import_contacts_file_name;
    AnsiString last_import_calendar_file_name;
    AnsiString current_server_version;
    AnsiString font_name;
    AnsiString font_name2;
    AnsiString upgrade_notified_about;
    AnsiString upgrade_notified_about_beta;
    AnsiString upgrade_latest_beta;
    AnsiString upgrade_latest_release;
    AnsiString sound_filename;
    AnsiString calendar_share_user_headers;
    AnsiString contact_list_headers;
    AnsiString putfile_headers;
    AnsiString putfile_upload_headers;
    AnsiString calendar_headers;
    AnsiString message_list_headers;
    AnsiString full_name;
    AnsiString tray_icon_left_double_click;
    AnsiString tray_icon_right_double_click;
    AnsiString user_dom;
    AnsiString upload_email;
    AnsiString upload_smtp_server;
    AnsiString upload_pop_server;
    AnsiString upload_base_url;
    AnsiString upload_smtp_auth_user;
    AnsiString upload_smtp_auth_pass;
    AnsiString upload_email_message;
    AList<AnsiString> hot_keys;
    AList<AnsiString> calendar_show_for_list;
    AList<AnsiString> calendar_email_to_list;
    AList<AnsiString> calendar_sms_to_list;
    AList<AnsiString> upload_folder_names;
    AList<AnsiString> upload_email_to_values;
    AList<AnsiString> upload_email_from_values;
    AList<AnsiString> upload_email_subject_values;
    WinInfo putfile_window;
    WinInfo preferences_window;
    WinInfo calendar_day_window;
    WinInfo message_list_window;
    WinInfo compose_message_window;
    WinInfo message_window;
    WinInfo calendar_event_window;
    WinInfo choose_folder_window;
    WinInfo notify_event_window;
    XFilePref xfile_prefs;
    XFilePref xfile_address_book;

    // The entry lists, one per kind, in the order of the table.
    AList<PrefEntry> check_entries, radio_entries, int_entries, combo_entries, text_entries,
        memo_entries, hot_key_entries, list_entries, win_info_entries;
    // The files kept on the server: &xfile_prefs, then &xfile_address_book.
    AList<XFilePref*> xfile_entries;
    bool prefs_created = false;
    // Lines of the last global and local file read that no entry took, as read.
    AList<AnsiString> unknown_global_lines, unknown_local_lines;
    bool old_quillmate_startup = false;
    // The mail accounts (accounts.h): exactly one after Load.
    AList<EmailAccount> accounts;

    // Fields that other modules keep here without an entry: zero in every run, never saved.
    int32_t online_manual_status = 0;
    int32_t online_manual_since = 0;
    bool messaging_idle_on = false;
    int32_t messaging_idle_time = 0;
    bool messaging_offline_idle_on = false;
    int32_t messaging_offline_idle_time = 0;
    bool show_messaging_options = false;
    bool messaging_tray_merge = false;
    // The mail client's: the merge flags of the tray's "New message to" and "Status"
    // sections; the message list's search while typing, its side panels and their sizes
    // (pixels, 0 until the window first saves them); the compose window's header rows.
    bool messaging_new_message_merge = false;
    bool messaging_status_merge = false;
    bool message_search_while_typing = false;
    bool message_list_show_folders = false;
    bool message_list_show_contacts = false;
    int32_t message_list_folders_height = 0;
    int32_t message_list_left_width = 0;
    int32_t message_list_top_height = 0;
    AList<AnsiString> compose_saved_headers;

    // Builds the entry table once (the builders write the defaults); later calls do nothing.
    void PrefsCreate();

    // The file names (see above).
    AnsiString FileNameOld() const;
    AnsiString FileNameLocal() const;
    static AnsiString FileNameGlobalShort();
    AnsiString FileNameGlobal() const;
    AnsiString FileNameDefaults() const;
    AnsiString FileNameDefaultsGlobal() const;

    // Builds the table, reads the four layers, takes quillmate_startup from the start-up
    // shortcut, sets the old values, rebuilds the accounts and sends the notices (a load).
    // A plain password read is saved protected at once.
    void Load();
    // Reads one file as global or local: false when it cannot be opened or read, or carries
    // a version above 1 (then it is moved aside and the user told); true when read to its end.
    bool LoadFile(AnsiString path, bool global);
    // Writes the files when some value differs from its old value; otherwise nothing.
    void Save();
    // Writes the global, then the local file, follows quillmate_startup with the start-up
    // shortcut, sets the old values and sends the notices. False when a file could not be
    // written (it is then as it was, the user has been told, the old values stay).
    bool SaveDo();
    // Writes one file of the half (global or local), typed lines or plain. False when it
    // could not be written whole: the old file and every stamp are then as they were.
    bool SaveDoFile(AnsiString path, bool global, bool allow_xfile_save, bool typed);
    // Writes the two default files from the built-in table, every line with stamp 0.
    bool CreateDefaultFiles();
    void SetOldValues();
    bool OldValuesChanged() const;

    // Applies hot_keys to the system hot keys (each item "<shortcut>=<action>").
    void HotKeysApply();

    // The entry of a key (in any list), or null.
    PrefEntry* FindEntry(const AnsiString& key);

    // user_dom, or upload_email when it is empty.
    AnsiString GetUserDom() const;
    // The text after the first "@" of GetUserDom(); empty without one.
    AnsiString GetJustDomain() const;

    // Rebuilds accounts from the account preferences (one record, account 1).
    void AccountsInit();
    // Frees every record's own objects and empties the list.
    void AccountsFree();
    // The base address of the user's pages on the server's web server.
    AnsiString GetBaseURL() const;

    // The files kept on the server (xfile.cpp; xfile.h tells how they move).
    XFilePref* XFileFind(AnsiString name);
    XFilePref* XFileFindEntry(AnsiString name);
    AnsiString XFilePath(const XFilePref& pref) const;
    bool XFileSaveDo(AnsiString file, AnsiString temp, XFilePref& pref);
    void GotXFileDataFromServer(AnsiString name, const char* data, int length, int time);
    void GlobalPrefChangedOnServer();

    // The folders given at construction.
    const PrefsFolders& Folders() const { return folders_; }

  private:
    void AddCheck(const char* key, bool* value, bool local, bool def, const char* description,
                  bool control);
    void AddRadio(const char* key, int32_t* value, bool local, int32_t def,
                  const char* description);
    void AddInt(const char* key, int32_t* value, bool local, int32_t def, int32_t min, int32_t max,
                const char* description, bool control);
    void AddCombo(const char* key, int32_t* value, bool local, int32_t def, const char* description,
                  bool control);
    void AddText(const char* key, AnsiString* value, bool local, const char* def,
                 const char* description, bool control);
    void AddMemo(const char* key, AnsiString* value, bool local, const char* description,
                 bool control);
    void AddList(const char* key, AList<AnsiString>* value, bool local, const char* def,
                 const char* description);
    void AddWinInfo(const char* key, WinInfo* value, int default_width, int default_height,
                    bool maximised);
    void Append(AList<PrefEntry>& list, PrefEntry entry);

    // Takes a value text read from a file into the entry; false when it was refused.
    bool TakeValue(PrefEntry& entry, const std::string& value, bool global);
    // The value text as written in a file (the password protected).
    AnsiString WrittenValue(PrefEntry& entry, bool& ok);
    void MoveAside(const AnsiString& path, int version);
    void Notify(bool loaded);

    PrefsFolders folders_;
    // Where each key's entry is: its list and index.
    std::unordered_map<std::string, std::pair<AList<PrefEntry>*, int>> index_;
    // The password's protected text as last read or written, and the password it opens to.
    std::string password_protected_;
    AnsiString password_protected_for_;
    bool password_protected_unreadable_ = false;
    // The password held differs from what the file holds protected (a plain password read,
    // or a protection that failed): Save writes even without another change.
    bool password_needs_write_ = false;
};

// The one store of the running program (null until start-up creates it).
extern TPreferences* Preferences;

// The "preferences changed or loaded" notice (see above).
ListenerList<bool>& PrefsChangedOrLoaded();

// 1 for true, 0 for false; the integer as it is: how the files write the two kinds.
int CheckEntryValue(bool value);
int IntEntryValue(int value);
