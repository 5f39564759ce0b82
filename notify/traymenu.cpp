// The tray menus and clicks (see traymenu.h).
#include "notify/traymenu.h"

#include "appearance/popupmenu.h"
#include "calendar/model/entrypoints.h"
#include "foundation/format.h"
#include "lang/confirmshortcuts.h"
#include "notify/guitray.h"
#include "notify/traystate.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/timers.h"
#include "platform/win/input.h"
#include "platform/win/wndmgr.h"
#include "prefs/store/helptexts.h"
#include "prefs/store/preferences.h"
#include "runtime/alist.h"
#include "runtime/confirm.h"
#include "runtime/log.h"
#include "runtime/modal.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "shell/actions.h"
#include "shell/messaging.h"
#include "shell/startmodules.h"
#include "shell/startup.h"
#include "shell/upgradeoffer.h"
#include "shell/windowregistry.h"

namespace {

// Ties a preference flag to what a left click on its merged menu header does. The flag's address
// is the key, not its value, so it must keep its place in memory while an entry exists.
struct ExpandOptionLeftClickAction {
    bool* flag = nullptr;
    TNotifyEvent action;
};

// Holds at most one entry for a flag, since ExpandLeftClickActionSet overwrites a match before it
// would add.
AList<ExpandOptionLeftClickAction> expand_actions;
// Null until SetTrayUpgradeClick is called; until then TrayUpgrade does nothing.
void (*upgrade_click)() = nullptr;

constexpr const char* kMergeItem = "Merge this menu into parent menu";

// Writes the whole preference store, so handlers change their field first and call this last. Does
// nothing while no preferences are loaded.
void SavePreferences() {
    if (Preferences) Preferences->Save();
}

void PutFileStart(bool show) {
    if (StartupModuleHooks().putfile_start) StartupModuleHooks().putfile_start(show);
}

bool MessagingShown() {
    return Preferences && Preferences->show_messaging_options;
}

// An unset source counts as false, here and in Synchronizing, so with neither source set the
// right-click menu offers to synchronize.
bool Synchronized() {
    return TrayInputs().synchronized && TrayInputs().synchronized();
}

bool Synchronizing() {
    return TrayInputs().synchronizing && TrayInputs().synchronizing();
}

// Zero also when no alert source is attached, which keeps the alert items out of the menu.
int NumEvents() {
    return TrayAlerts().num_events ? TrayAlerts().num_events() : 0;
}

// True means an alert took the click, and MainTrayClick then goes no further.
bool NotifyTrayLeftClick() {
    return TrayAlerts().tray_left_click && TrayAlerts().tray_left_click();
}

// Under parent in the menu it belongs to (the shared menu for its top level).
TMenuItem* AddItem(TMenuItem* parent, AnsiString caption, TNotifyEvent handler) {
    // A submenu item belongs to the menu that holds its parent, which need not be the shared
    // popup; only without a parent, or with one in no menu, is the shared popup used.
    TMenu* menu = parent ? parent->GetParentMenu() : nullptr;
    return GeneralPopupAddOption(menu ? menu : GetPopupMenu(), parent, caption, handler);
}

// Both tray menus are shown through here so that neither misses the call before or the call after
// PopupShow.
void ShowWithFixes() {
    GuiTrayPrePopupBugFix();
    PopupShow();
    GuiTrayPostPopupBugFix();
}

// A tray menu opens once no mouse button is held, seen on two checks 20 ms apart. The tray
// host reports a right click when the button goes down; a menu opened while the button's
// release is still held or not yet handled would take that release as the choice of the item
// under the pointer (the menu opens at the pointer, so that is the item at its corner,
// "Shutdown ..." at the bottom of the screen).
bool ButtonHeld() {
    // The 0x8000 bit says the button is down at this moment. The low bit, a press since the
    // previous query, is masked out because an old press must not delay the menu.
    return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) || (GetAsyncKeyState(VK_RBUTTON) & 0x8000);
}

// Made on the first request and reused for later ones; it runs only while a menu is waiting to
// open.
TTimer* menu_timer = nullptr;
bool menu_left = false;
int menu_up_checks = 0;

// A held button sets the count back to 0, so the two released checks must be consecutive: held,
// up, held, up, up counts 0, 1, 0, 1, 2 and opens on the fifth tick.
void MenuTimerTick(void*, TObject*) {
    menu_up_checks = ButtonHeld() ? 0 : menu_up_checks + 1;
    if (menu_up_checks < 2) return;
    // Stopped before the menu is shown, so that no further tick can open a second one while the
    // first is up.
    menu_timer->SetEnabled(false);
    if (menu_left)
        MainLeftClickPopup();
    else
        MainRightClickPopup();
}

// Returns at once; the menu opens later from MenuTimerTick. A second request before then restarts
// the count, and its side replaces the earlier one.
void OpenMenu(bool left) {
    if (!menu_timer) {
        menu_timer = new TTimer(nullptr);
        menu_timer->SetInterval(20);
        menu_timer->OnTimer = TNotifyEvent(&MenuTimerTick, nullptr);
    }
    menu_left = left;
    menu_up_checks = 0;
    menu_timer->SetEnabled(true);
}

// Handlers (the closure's context is unused).
void TrayChangePrefHandler(void*, TObject* item) {
    ChangePref(item);
}

void TrayChangeStartupPref(void*, TObject* item) {
    // The store's save follows quillmate_startup with the start-up shortcut.
    ChangePref(item);
}

void TrayChangeExpandHandler(void*, TObject* item) {
    TrayChangeExpand(item);
}

void TrayPreferences(void*, TObject*) {
    QM_TRACE();
    if (QuillmatePreferencesForm()) OpenWindow(QuillmatePreferencesForm());
}

void TrayLeftClickOption(void*, TObject* sender) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    // The sender arrives as a plain object; anything but a menu item, or a click with no
    // preferences loaded, is dropped.
    if (!item || !Preferences) return;
    Preferences->tray_left_click = static_cast<int32_t>(item->Tag);
    SavePreferences();
}

// The member pointer lets both double-click settings share this code. The item's Tag holds an
// action number, but the preference keeps the action's text, which TrayDoubleClickDo later looks
// up by name.
void SetDoubleClickPref(TObject* sender, AnsiString TPreferences::*field) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item || !Preferences) return;
    Preferences->*field = QuillmateActionToText(static_cast<int>(item->Tag));
    SavePreferences();
}

void TrayDoubleLeftClickOption(void*, TObject* sender) {
    SetDoubleClickPref(sender, &TPreferences::tray_icon_left_double_click);
}

void TrayDoubleRightClickOption(void*, TObject* sender) {
    SetDoubleClickPref(sender, &TPreferences::tray_icon_right_double_click);
}

// The result is ignored: if the queue has emptied since the menu was built, there is simply
// nothing to show.
void DisplayNextAlert(void*, TObject*) {
    NotifyTrayLeftClick();
}

void DismissAllAlerts(void*, TObject*) {
    if (TrayAlerts().dismiss_all) TrayAlerts().dismiss_all();
}

// The menu offers it only while the session is neither in step nor synchronising: the sync
// status window follows, so that a person sees why when the attempt fails again.
void TraySync(void*, TObject*) {
    if (TrayInputs().do_next_pending_operation) TrayInputs().do_next_pending_operation();
    if (TrayInputs().show_sync_status) TrayInputs().show_sync_status();
}

void ShutdownNow(void*, TObject*) {
    QM_TRACE();
    QuillmateShutdown();
}

// Puts the shutdown off until after this handler has returned, so that the program is not taken
// down from inside the click of its own menu item.
void TrayShutdown(void*, TObject*) {
    MakeCallSoon(TNotifyEvent(&ShutdownNow, nullptr), nullptr);
}

void TrayCalendarShow(void*, TObject*) {
    CalendarStart(true);
}

void TrayPutFileShow(void*, TObject*) {
    PutFileStart(true);
}

void TrayMessagingShow(void*, TObject*) {
    MessagingStart(true);
}

void TrayUpgrade(void*, TObject*) {
    if (upgrade_click) upgrade_click();
}

// Adds one module's section. The flag passed to the begin, indent and end calls must be the same
// and keep its value between them, since each reads it to decide between the merged and the
// submenu form.
void RightClickOptionsAdd(bool shown, bool* flag, AnsiString caption, int module) {
    if (!shown) return;
    TMenuItem* section =
        BeginExpandOption(nullptr, caption, flag, QuillmatePrimaryActionForModule(module), true);
    QuillmateAddTrayOptions(section, SpaceIndent(flag), module, TNotifyEvent(), "");
    EndExpandOption(section, flag);
}

void AddClickOptions(TMenuItem* parent, AnsiString current, TNotifyEvent handler) {
    QuillmateAddTrayOptions(parent, "", kActionModuleCommon, handler, current);
}

} // namespace

// Built on first use and returned by reference, so callers install their functions by assigning to
// it. Members may be unset, and the code here tests each before calling it.
TrayAlertCalls& TrayAlerts() {
    static TrayAlertCalls calls;
    return calls;
}

void SetTrayUpgradeClick(void (*click)()) {
    upgrade_click = click;
}

int NumModules() {
    if (!Preferences) return 0;
    return (Preferences->show_calendar_options ? 1 : 0) +
           (Preferences->show_file_sharing_options ? 1 : 0) + (MessagingShown() ? 1 : 0);
}

// Names are compared without regard to case. True means that a listed action was found and
// started, not that it succeeded.
bool TrayDoubleClickDo(AnsiString name) {
    QM_TRACE();
    const AList<QuillmateAction>& actions = QuillmateActions();
    for (int i = 0; i < actions.Count(); ++i) {
        if (actions.Item(i).name.LowerCase() != name.LowerCase()) continue;
        QuillmateDoAction(name, false);
        return true;
    }
    // A free-form command is not logged whole: "Paste text:" may carry a password.
    if (IsLocalOnlyAction(name))
        emsg("Ignored tray double-click action that is no named action");
    else
        emsg("Invalid Action (%s)", name.c_str());
    return false;
}

// The order of the tests decides who gets a click: an open modal window first, then the
// double-click action, then a waiting alert, then the chosen window, and last a menu.
void MainTrayClick(bool left, bool double_click) {
    QM_TRACE();
    if (FocusModalWindowIfAny()) return;
    if (!Preferences) return;
    if (left && double_click) {
        // Returns before the alert check, so a left double click runs its action even while an
        // alert waits.
        TrayDoubleClickDo(Preferences->tray_icon_left_double_click);
        return;
    }
    if (left) {
        if (NotifyTrayLeftClick()) return;
        // The numbers are those BuildRightClickMenu puts in the Tags of its left-click choices;
        // change both together. 0, the popup menu choice, falls through to the code below.
        switch (Preferences->tray_left_click) {
        case 1:
            CalendarStart(true);
            return;
        case 2:
            PutFileStart(true);
            return;
        case 4:
            MessagingStart(true);
            return;
        default:
            break;
        }
        const int modules = NumModules();
        // With a single module shown a menu would offer just one entry, so its window is opened
        // directly.
        if (modules == 1) {
            if (MessagingShown())
                MessagingStart(true);
            else if (Preferences->show_calendar_options)
                CalendarStart(true);
            else
                PutFileStart(true);
        } else {
            // Two or three modules give the left-click menu. With none that menu would be empty,
            // so the right-click menu opens instead.
            OpenMenu(modules >= 2);
        }
        return;
    }
    if (double_click) {
        TrayDoubleClickDo(Preferences->tray_icon_right_double_click);
        return;
    }
    OpenMenu(false);
}

// Clears the shared popup before the preferences check, so that without preferences the menu is
// empty rather than left over from the last build.
void BuildLeftClickMenu() {
    QM_TRACE();
    PopupClear();
    if (!Preferences) return;
    if (MessagingEnabled() && MessagingShown())
        PopupAddOption(MessagingProgramName(), TNotifyEvent(&TrayMessagingShow, nullptr));
    if (Preferences->show_calendar_options)
        PopupAddOption(CalendarProgramName(), TNotifyEvent(&TrayCalendarShow, nullptr));
    if (Preferences->show_file_sharing_options)
        PopupAddOption(HelpPutFileProgramName(), TNotifyEvent(&TrayPutFileShow, nullptr));
}

void MainLeftClickPopup() {
    BuildLeftClickMenu();
    ShowWithFixes();
}

// Built afresh for each opening, so check marks, merged sections and the alert count match the
// current state.
void BuildRightClickMenu() {
    QM_TRACE();
    PopupClear();
    if (!Preferences) return;
    // Addresses of these fields end up in item Tags and in expand_actions, so the preferences
    // object must stay where it is while the menu can be clicked.
    TPreferences& p = *Preferences;
    if (MessagingEnabled())
        RightClickOptionsAdd(MessagingShown(), &p.messaging_tray_merge, alang_get("Messaging"),
                             kActionModuleMessaging);
    RightClickOptionsAdd(p.show_calendar_options, &p.calendar_tray_merge, alang_get("Calendar"),
                         kActionModuleCalendar);
    RightClickOptionsAdd(p.show_file_sharing_options, &p.putfile_tray_merge,
                         alang_get("File Sharing"), kActionModuleFileSharing);
    if (VersionCheckAskUpgrade(p.upgrade_latest_release, ""))
        PopupAddOption(alang_getf("Upgrade to version %s", p.upgrade_latest_release.c_str()),
                       TNotifyEvent(&TrayUpgrade, nullptr));

    // Unlike the module sections this one is filled by hand: when merged, section is the menu's
    // top level, and the indent alone shows which items belong to it.
    bool* flag = &p.preferences_tray_merge;
    TMenuItem* section = BeginExpandOption(nullptr, alang_get("Preferences"), flag,
                                           TNotifyEvent(&TrayPreferences, nullptr), true);
    const AnsiString indent = SpaceIndent(flag);
    PopupAddCheckOptionDo(
        section, indent + alang_getf("Start %s in system tray when computer starts", ProgramName()),
        &p.quillmate_startup, TNotifyEvent(&TrayChangeStartupPref, nullptr));
    if (NumModules() > 1) {
        TMenuItem* left = AddItem(section, indent + alang_get("On left click"), TNotifyEvent());
        auto option = [&](const char* caption, int value) {
            TMenuItem* item =
                AddItem(left, alang_get(caption), TNotifyEvent(&TrayLeftClickOption, nullptr));
            // TrayLeftClickOption stores this Tag as the new preference, and the check mark
            // compares against the same number.
            item->Tag = value;
            item->SetChecked(p.tray_left_click == value);
        };
        option("Show popup menu", 0);
        if (p.show_calendar_options) option("Show calendar window", 1);
        if (MessagingEnabled() && MessagingShown()) option("Show messaging window", 4);
        if (p.show_file_sharing_options) option("Show file sharing window", 2);
    }
    TMenuItem* left_double =
        AddItem(section, indent + alang_get("On double left click"), TNotifyEvent());
    AddClickOptions(left_double, p.tray_icon_left_double_click,
                    TNotifyEvent(&TrayDoubleLeftClickOption, nullptr));
    TMenuItem* right_double =
        AddItem(section, indent + alang_get("On double right click"), TNotifyEvent());
    AddClickOptions(right_double, p.tray_icon_right_double_click,
                    TNotifyEvent(&TrayDoubleRightClickOption, nullptr));
    EndExpandOption(section, flag);

    // Read once, so that the test and the number in the caption agree.
    const int events = NumEvents();
    if (events > 0) {
        PopupAddOption("-", TNotifyEvent());
        PopupAddOption(alang_get("Display next alert"), TNotifyEvent(&DisplayNextAlert, nullptr));
        PopupAddOption(alang_getf("Dismiss all alerts (%d in total)", events),
                       TNotifyEvent(&DismissAllAlerts, nullptr));
        PopupAddOption("-", TNotifyEvent());
    }
    if (!Synchronized() && !Synchronizing())
        PopupAddOption(alang_get("Synchronize with server"), TNotifyEvent(&TraySync, nullptr));
    PopupAddOption(alang_getf("Shutdown %s %s", ProgramName(), ProgramVersion()),
                   TNotifyEvent(&TrayShutdown, nullptr));
}

void MainRightClickPopup() {
    BuildRightClickMenu();
    ShowWithFixes();
}

// Opens a section in one of two forms. With *flag true it adds a clickable header and returns
// parent itself, so the caller's items land beside the header. Otherwise it returns a new submenu.
// Null comes back only when there is no menu or the submenu could not be made.
TMenuItem* GeneralBeginExpandOption(TMenu* menu, TMenuItem* parent, AnsiString caption,
                                    bool* flag, TNotifyEvent action, bool add_action_item) {
    QM_TRACE();
    if (!menu) menu = GetPopupMenu();
    if (!menu) return nullptr;
    if (!parent) parent = menu->Items();
    // Registered in either form, because TrayChangeExpand finds the action of a merged header by
    // its flag.
    if (flag) ExpandLeftClickActionSet(flag, action);
    if (flag && *flag) {
        TMenuItem* header = GeneralPopupAddOption(menu, parent, caption,
                                                  TNotifyEvent(&TrayChangeExpandHandler, nullptr));
        // The Tag carries the flag's address, from which TrayChangeExpand knows which section to
        // switch.
        header->Tag = reinterpret_cast<intptr_t>(flag);
        return parent;
    }
    TMenuItem* sub = GeneralPopupAddOption(menu, parent, caption, TNotifyEvent());
    // A submenu's own title only opens it, so the section's action is repeated as the first item
    // inside, without the indent its caption may have.
    if (action && add_action_item) GeneralPopupAddOption(menu, sub, IndentStrip(caption), action);
    return sub;
}

TMenuItem* BeginExpandOption(TMenuItem* parent, AnsiString caption, bool* flag, TNotifyEvent action,
                             bool add_action_item) {
    return GeneralBeginExpandOption(GetPopupMenu(), parent, caption, flag, action, add_action_item);
}

// Closes a section; parent must be what the begin call returned. A merged section gets nothing
// here, as its header already offers the way back.
void GeneralEndExpandOption(TMenu* menu, TMenuItem* parent, bool* flag) {
    if (!flag || *flag) return;
    if (!menu) menu = GetPopupMenu();
    if (!menu) return;
    GeneralPopupAddOption(menu, parent, "-", TNotifyEvent());
    TMenuItem* merge = GeneralPopupAddOption(menu, parent, alang_get(kMergeItem),
                                             TNotifyEvent(&TrayChangeExpandHandler, nullptr));
    merge->SetChecked(false);
    merge->Tag = reinterpret_cast<intptr_t>(flag);
}

void EndExpandOption(TMenuItem* parent, bool* flag) {
    GeneralEndExpandOption(GetPopupMenu(), parent, flag);
}

AnsiString SpaceIndent(const bool* flag) {
    return flag && *flag ? AnsiString("  -  ") : AnsiString();
}

// Undoes SpaceIndent: "  -  Calendar" becomes "Calendar". A caption of only spaces and dashes
// becomes empty.
AnsiString IndentStrip(AnsiString caption) {
    const std::string& text = caption.str();
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '-'))
        ++start;
    return AnsiString(text.substr(start));
}

// Gives the nesting depth of a caption by counting dashes before the first other character: "  -
// On left click" gives 1, "Drag-drop" gives 0. A bare separator "-" also counts 1.
int CountIndentDashes(AnsiString caption) {
    int dashes = 0;
    for (char c : caption.str()) {
        if (c == '-')
            ++dashes;
        else if (c != ' ')
            break;
    }
    return dashes;
}

// Replaces the action of a known flag, so that rebuilding the menu again and again does not make
// the list grow.
void ExpandLeftClickActionSet(bool* flag, TNotifyEvent action) {
    for (int i = 0; i < expand_actions.Count(); ++i) {
        if (expand_actions.Item(i).flag != flag) continue;
        expand_actions.Item(i).action = action;
        return;
    }
    expand_actions.Add(ExpandOptionLeftClickAction{flag, action});
}

// An unknown flag gives an empty closure, which callers test before calling.
TNotifyEvent ExpandLeftClickActionGet(bool* flag) {
    for (int i = 0; i < expand_actions.Count(); ++i)
        if (expand_actions.Item(i).flag == flag) return expand_actions.Item(i).action;
    return TNotifyEvent();
}

void ExpandLeftClickActionsClear() {
    expand_actions.Clear();
}

// The check mark is set once, from the flag's value now; the handler finds the flag again through
// the Tag. A null flag leaves the item unchecked with Tag 0.
TMenuItem* PopupAddCheckOptionDo(TMenuItem* parent, AnsiString caption, bool* flag,
                                 TNotifyEvent handler) {
    TMenuItem* item = AddItem(parent, caption, handler);
    if (!item) return nullptr;
    item->Tag = reinterpret_cast<intptr_t>(flag);
    item->SetChecked(flag && *flag);
    return item;
}

TMenuItem* PopupAddCheckOption(TMenuItem* parent, AnsiString caption, bool* flag) {
    return PopupAddCheckOptionDo(parent, caption, flag,
                                 TNotifyEvent(&TrayChangePrefHandler, nullptr));
}

// A negative result from ChangePrefDo means nothing to store, so the save is skipped; the result
// is passed on either way.
int ChangePref(TObject* item) {
    const int value = ChangePrefDo(item);
    if (value >= 0) SavePreferences();
    return value;
}

// Serves both the header of a merged section and the merge item of a submenu; *flag tells which
// was clicked. A left click on a header acts on the section, and a right click offers to fold it
// back into a submenu.
void TrayChangeExpand(TObject* sender) {
    QM_TRACE();
    // The key state follows the physical buttons, so they are exchanged below when the user has
    // swapped the mouse buttons.
    SHORT left = GetAsyncKeyState(VK_LBUTTON);
    SHORT right = GetAsyncKeyState(VK_RBUTTON);
    if (GetSystemMetrics(SM_SWAPBUTTON)) std::swap(left, right);
    // A value of exactly 1 is the low bit alone: pressed since the last query but no longer down.
    // The right button must show that, and the left neither a press nor a hold.
    const bool right_click = right == 1 && left == 0;
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item || item->Tag == 0) return;
    bool* flag = reinterpret_cast<bool*>(item->Tag);
    if (*flag) {
        if (!right_click) {
            TNotifyEvent action = ExpandLeftClickActionGet(flag);
            if (action) {
                action(item);
                return;
            }
            // With no action of its own the header passes the click to the item right after it,
            // provided that its dash count differs: "Tools" (0) followed by "  -  Options" (1)
            // clicks the latter. If the counts are equal, or nothing follows, the question below
            // is asked.
            if (TMenuItem* parent = item->Parent()) {
                const int dashes = CountIndentDashes(item->Caption());
                TMenuItem* candidate = nullptr;
                for (int i = parent->IndexOf(item) + 1; i < parent->Count(); ++i) {
                    TMenuItem* next = parent->Items(i);
                    if (CountIndentDashes(next->Caption()) == dashes) break;
                    candidate = next;
                    break;
                }
                if (candidate) {
                    candidate->Click();
                    return;
                }
            }
        }
        // Any answer but 1 leaves the flag and the stored preferences as they were.
        if (ShowConfirmOKFirst(
                nullptr,
                alang_get("By selecting the name of a menu with indented items below it you can "
                          "choose to display those indented items in a sub-menu rather than in "
                          "the main menu. This is useful if you rarely use the listed indented "
                          "options or just want to tidy up the menu a bit. Are you sure you want "
                          "to do this? You can easily change it back later."),
                alang_get("Yes"), alang_get("No")) != 1)
            return;
    } else {
        ShowOKMessage(nullptr, ProgramName(),
                      alang_get("That menu has now been merged into it's parent menu. To undo "
                                "the merge, right click on the merged menu's name in the parent "
                                "menu"));
    }
    *flag = !*flag;
    // Only the flag is changed and saved here; the menu takes its new form the next time it is
    // built.
    SavePreferences();
}

namespace {

// A separator gets neither Tag nor check mark. For other items the Tag is the number that
// SetDoubleClickPref reads back when the choice is clicked.
TMenuItem* AddActionItem(TMenuItem* parent, AnsiString text, TNotifyEvent click, int tag,
                         bool checked) {
    TMenuItem* item = AddItem(parent, text, click);
    if (!item) return nullptr;
    if (text != "-") {
        item->Tag = tag;
        item->SetChecked(checked);
    }
    return item;
}

} // namespace

// Lends the shared popup to the action code as a set of functions. The struct is filled completely
// before it is handed over. Its show calls PopupShow directly, without the two tray calls that
// ShowWithFixes makes.
void TrayMenusInstall() {
    ActionPopupMenu menu;
    menu.clear = &PopupClear;
    menu.show = [] { PopupShow(); };
    menu.add_sub_option = &AddActionItem;
    SetActionPopupMenu(menu);
}
