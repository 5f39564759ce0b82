// The tray menus and clicks: what a click on the tray icon does, and the two tray pop-up
// menus built in the shared pop-up menu (appearance/popupmenu.h).
//
// Clicks (MainTrayClick): while a modal window is open a click only brings it to the front.
// A left double click runs the action named by "tray_icon_left_double_click", a right double
// click the one of "tray_icon_right_double_click"; a single left click first lets the
// notification queue show a waiting alert, else follows "tray_left_click" (1 the calendar
// window, 2 the file sharing window, 4 messaging, any other value by the number of shown
// modules: one opens its window, two or more the left-click menu, none the right-click menu);
// a single right click shows the right-click menu.
//
// A double click runs only an action registered by that name (letter case ignored); any other
// text, a free-form command ("Run program:", "Paste text:", ...) among them, is logged as
// "Invalid Action (...)" and runs nothing: the two preferences are kept on the server for
// every computer of the user, so a command in them may not have been entered here.
//
// Menu sections: a section shows either as a sub-menu that ends with the item "Merge this menu
// into parent menu", or merged into its parent menu as a header followed by its items, each
// with "  -  " before its caption; one boolean preference per section chooses. A left click on
// a merged header runs the section's action (else the first item below it); a right click on
// it asks whether to show the section as a sub-menu again. Every change made from a menu is
// saved at once (TPreferences::Save).
//
// Menus are rebuilt at every click; item pointers are valid until the next PopupClear.
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/vcl/classes.h"

class TMenu;
class TMenuItem;

void MainTrayClick(bool left, bool double_click);
// Build the shared menu and show it at the mouse cursor (with the tray's pop-up fixes around).
void MainLeftClickPopup();
void MainRightClickPopup();
// The same without showing: the menus as they would be shown now.
void BuildLeftClickMenu();
void BuildRightClickMenu();
// The number of shown modules: the calendar, file sharing and messaging flags.
int NumModules();
// Runs the registered action of that name (see above); false when there is none.
bool TrayDoubleClickDo(AnsiString name);

// Section builders. A flag is the address of a section's merge preference (null: no flag,
// never merged). Begin returns the item under which the section's items go: the parent itself
// when merged (then the caption is a header item tagged with the flag), else a new sub-menu
// item, whose first item is the caption without its indent running the action when an action
// is given and add_action_item is set. A null parent is the menu's top level. The General forms
// build in any menu (null: the shared pop-up menu), a window's menu bar among them; the others
// in the shared pop-up menu.
TMenuItem* GeneralBeginExpandOption(TMenu* menu, TMenuItem* parent, AnsiString caption,
                                    bool* flag, TNotifyEvent action, bool add_action_item);
TMenuItem* BeginExpandOption(TMenuItem* parent, AnsiString caption, bool* flag, TNotifyEvent action,
                             bool add_action_item);
// Closes a section: a section shown as a sub-menu gets a separator and the unchecked item
// "Merge this menu into parent menu" tagged with the flag.
void GeneralEndExpandOption(TMenu* menu, TMenuItem* parent, bool* flag);
void EndExpandOption(TMenuItem* parent, bool* flag);
// "  -  " when the flag is given and true, else empty.
AnsiString SpaceIndent(const bool* flag);
// The caption without its leading blanks and dashes.
AnsiString IndentStrip(AnsiString caption);
// The dashes within the caption's leading run of blanks and dashes.
int CountIndentDashes(AnsiString caption);
// The recorded left-click action of each section, by flag.
void ExpandLeftClickActionSet(bool* flag, TNotifyEvent action);
TNotifyEvent ExpandLeftClickActionGet(bool* flag);
void ExpandLeftClickActionsClear();

// A check item under parent (in parent's menu; null: the shared menu's top level) showing
// *flag, tagged with the flag; the second form switches and saves the flag when chosen.
TMenuItem* PopupAddCheckOptionDo(TMenuItem* parent, AnsiString caption, bool* flag,
                                 TNotifyEvent handler);
TMenuItem* PopupAddCheckOption(TMenuItem* parent, AnsiString caption, bool* flag);
// Inverts the flag of the item's tag, saves the preferences and returns the new value (1 or
// 0); -1 for an item with tag 0.
int ChangePref(TObject* item);
// The handler of merged headers and of "Merge this menu into parent menu" (see above).
void TrayChangeExpand(TObject* item);

// What the tray menus ask of the notification queue, which sets it when it starts; unset
// entries act as an empty queue.
struct TrayAlertCalls {
    bool (*tray_left_click)() = nullptr; // shows the next waiting alert; true when it did
    int (*num_events)() = nullptr;       // the number of queued notifications
    void (*dismiss_all)() = nullptr;
};
TrayAlertCalls& TrayAlerts();
// What the right-click menu asks of the preferences window (set by the program's wiring);
// unset: the upgrade item does nothing.
void SetTrayUpgradeClick(void (*click)());
// Makes the shared pop-up menu the program's pop-up menu of the named actions
// (SetActionPopupMenu, shell/actions.h): the tray options and the actions' own sub-menus are
// built in it.
void TrayMenusInstall();
