// The top of the program: joins the layers (see wiring.h).
#include "app/wiring.h"

#include "appearance/langhooks.h"
#include "calendar/model/entrypoints.h"
#include "calendar/model/store.h"
#include "calendar/window/calendarday.h"
#include "calendar/window/eventeditor.h"
#include "contacts/addressbook.h"
#include "contacts/addressbookpage.h"
#include "contacts/contact.h"
#include "contacts/importwizard.h"
#include "controls/linkopen.h"
#include "controls/linktext.h"
#include "foundation/tokenize.h"
#include "lang/confirmshortcuts.h"
#include "lang/lang.h"
#include "lang/langbuild.h"
#include "mail/module.h"
#include "net/tcpstate.h"
#include "net/teardown.h"
#include "notify/messagefrom.h"
#include "notify/notifyqueue.h"
#include "notify/notifystart.h"
#include "notify/online.h"
#include "notify/traymenu.h"
#include "notify/traystate.h"
#include "prefs/store/helptexts.h"
#include "prefs/store/prefsfill.h"
#include "prefs/window/accountpage.h"
#include "prefs/window/colorcombo.h"
#include "prefs/window/prefspages.h"
#include "prefs/window/prefswindow.h"
#include "prefs/window/upgradingpage.h"
#include "runtime/hooks.h"
#include "runtime/translate.h"
#include "sharing/putfile.h"
#include "shell/guicustom.h"
#include "shell/installer.h"
#include "shell/startup.h"
#include "shell/startmodules.h"
#include "shell/windowregistry.h"
#include "sync/calendarsync.h"
#include "sync/session.h"
#include "sync/syncstatuswindow.h"
#include "sync/xfileindexfile.h"
#include "sync/xfilesync.h"

namespace {

// The preference files, then the address book.
void PreferencesAndContactsLoad() {
    PreferencesStoreCreate();
    ContactsStart();
}

// The address book's answers to the calendar model: no contact is no right.
bool ContactShowsTheirCalendar(const AnsiString& owner) {
    const Contact* contact = ContactFind(owner);
    // The null test comes first and short-circuits, so an owner who is not in the address book
    // yields false and the getter is not called through a null pointer.
    return contact && contact->GetShowTheirCalendar();
}

// The contact is looked up afresh for each question and no pointer to it is kept, so the answer
// follows the address book as it stands at that moment. Editing is answered from its own flag:
// showing a calendar does not by itself grant the right to change it.
bool ContactLetsEditTheirCalendar(const AnsiString& owner) {
    const Contact* contact = ContactFind(owner);
    return contact && contact->GetCanEditTheirCalendar();
}

// A right the server refused is mirrored into the address book page's working copy.
void ContactCopyFollows(AnsiString address) {
    // Only the address arrives here, so the values passed on are those of the contact as the
    // address book holds it now: a caller has to change that contact before making this call. An
    // address without a contact leaves the working copy alone.
    if (const Contact* contact = ContactFind(address)) AddressBookCopyUpdateCalValues(*contact);
}

// The tray's calls of the preferences window, when it exists: hide its offer to start the
// tray, and the right-click menu's "Upgrade to version ..." item.
// A window made later checks the tray button itself (PreferencesWindowCreate).
void TrayButtonCheck() {
    // The lookup may give null, and dynamic_cast turns null into null, so with no window made the
    // call does nothing. The cast also turns away a form of another type.
    if (auto* window = dynamic_cast<TPreferencesWindow*>(QuillmatePreferencesFormIfMade()))
        PrefsTrayButtonCheck(*window);
}

// Unlike TrayButtonCheck, this does not use the "IfMade" lookup, yet it still tests both the
// window and its upgrading page before use. The menu item then takes the same path as the page's
// own button. The handler is given a null sender, so it must not read anything through that
// argument.
void TrayUpgradeClick() {
    auto* window = dynamic_cast<TPreferencesWindow*>(QuillmatePreferencesForm());
    if (window && window->Upgrading()) window->Upgrading()->UpgradeButton1Click(nullptr);
}

} // namespace

// Fills tables of function pointers through which lower layers call upper ones without including
// their headers. Storing a pointer runs nothing, but the setters and the Start functions called in
// between run at once, so moving one of those lines changes what is already in place when it runs.
// A slot has to be filled before anything calls through it.
void WireLayers() {
    // This has to stay a reference: a copy would take the assignments below and leave the shared
    // table unchanged. The same goes for "modules" further down.
    RuntimeHooks& hooks = UpperLayerHooks();
    hooks.custom_init = &GuiCustomInit;
    hooks.custom_shutdown = &GuiCustomShutdown;
    hooks.install_init = &QuillmateInstallCheck;
    hooks.crash_text = &GuiCustomCrashText;
    hooks.language_init = &lang_quillpost_format_init;
    hooks.phrase_generator = &lang_do_create;
    hooks.network_teardown = &tcp_free_all;
    hooks.network_callback_running = &tcp_doing_callback;
    hooks.open_link = &dolink;
    SetTranslateLookup(&xlang_get);
    SetLinkLengthFinder(&LinkLengthAt);
    ConfirmInstall();
    LangSetCreateAllForms(&GuiCustomCreateAllForms);
    AppearanceInstallLangHooks();
    StartupModules& modules = StartupModuleHooks();
    // The slot holds one function, so the wrapper loads the preferences and the address book in a
    // single call and fixes their order.
    modules.load_preferences = &PreferencesAndContactsLoad;
    modules.create_preferences = &PreferencesWindowCreate;
    modules.contacts_free = &ContactsStop;
    modules.import_or_export = &ImportOrExport;
    modules.create_import_or_export = &ImportOrExportCreate;
    ColorChooserCalls.fill = &ColorComboFill;
    ColorChooserCalls.set = &ColorComboSet;
    ColorChooserCalls.get = &ColorComboGet;
    ColorChooserCalls.button_click = &ColorComboButtonClick;
    ColorChooserCalls.draw_item = &ColorComboDoDrawItem;
    ColorChooserCalls.preview = &ColorComboPreview;
    EventEditorCalls.show_calendar_page = &PreferencesShowCalendarPage;
    modules.check_connected_to_internet = &PrefsCheckConnectedToInternet;
    modules.hot_keys_enabled = &PrefsHotKeysEnabled;
    modules.calendar_create_actions = &CalendarCreateActions;
    modules.calendar_init_check = &CalendarInitCheck;
    modules.calendar_start = &CalendarStart;
    modules.calendar_create_all_forms = &CalendarCreateAllForms;
    AddWindowPlacementFinder(&CalendarWindowPlacement);
    modules.calendar_generate_notifies_every1 = &CalendarGenerateNotifiesEvery1;
    modules.calendar_events_free_all = &CalendarEventsFreeAll;
    HelpHooks().calendar_program_name = &CalendarProgramName;
    // These two calls run now, while CalendarStart above is only stored for a later call through
    // the table.
    CalendarWindowStart();
    EventEditorStart();
    // The two wrappers reduce a contact to a yes or no, so the calendar model can ask about rights
    // by the owner's address without knowing the Contact type.
    CalendarModelCalls.contact_show_their_calendar = &ContactShowsTheirCalendar;
    CalendarModelCalls.contact_can_edit_their_calendar = &ContactLetsEditTheirCalendar;
    modules.sync_index_save_pending = &SyncXFileIndexSavePending;
    modules.sync_save_xfile_index_now = &SyncSaveXFileIndexNow;
    modules.create_message_from = &MessageFromCreate;
    modules.tray_init = &NotifyTrayInit;
    modules.tray_start = &QuillmateTrayStart;
    modules.tray_shutdown = &NotifyTrayShutdown;
    modules.main_tray_click = &MainTrayClick;
    modules.notify_every_point1 = &NotifyEveryPoint1;
    modules.notify_every1 = &NotifyEvery1;
    modules.online_every_point1 = &OnlineEveryPoint1;
    modules.ticks_may_pair = &NotifyTicksMayPair;
    modules.online_free_all = &OnlineFreeAll;
    SetTrayStartedQuery(&QuillmateTrayVisible);
    // The preferences window need not exist yet: the wrapper looks it up at each call, so no
    // window pointer is held here that could outlive its window.
    SetTrayButtonCheck(&TrayButtonCheck);
    SetTrayUpgradeClick(&TrayUpgradeClick);
    NotifyStart();
    // Two entries of this table are set here. Others, such as refresh_quota_caption, are not, so
    // code calling through the table has to test an entry for null first, as the shared files
    // deletion test does.
    SyncWindows().auth_failed = &PreferencesAuthFailed;
    SyncWindows().contact_copy_update_cal_values = &ContactCopyFollows;
    modules.required_prefs_set = &PreferencesRequiredPrefsSet;
    modules.set_account_page = &PreferencesSetAccountPage;
    modules.sync_every_point1 = &SyncEveryPoint1;
    modules.sync_every1 = &SyncEvery1;
    modules.sync_every10 = &SyncEvery10;
    modules.sync_free_all = &SyncFreeAll;
    modules.create_sync_status = &SyncStatusCreate;
    modules.sync_status_free = &SyncStatusFree;
    CalendarModelCalls.do_next_pending_operation = &SyncDoNextPendingOperation;
    // From here on there are only calls that run at once. They come after all the pointer
    // assignments above, so a start function that calls through one of those slots finds it
    // filled; a new assignment belongs before this point.
    SyncStart();
    SyncStatusDisplayStart();
    NotifyQueueStart();
    SyncCalendarStart();
    SyncXFileSyncStart();
    PutFileModuleStart();
    MailInstallModule();
}
