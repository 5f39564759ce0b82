// The program's one pop-up menu, shared by every window (the tray menus, the calendar's menus,
// the shared files window, the list view header menus ...). Each use builds it afresh and
// shows it at once: PopupClear(), then PopupAddOption / PopupAddSubOption /
// PopupAddPrefCheckOption for each entry, then PopupShow() or PopupShow(component, x, y).
// Long menus break into columns that fit the screen; every item is an MMenuItem drawn by the
// owner-drawn menu handlers (menudraw.h).
//
// Item pointers are valid until the next PopupClear(). A check item's Tag holds the address
// of the bool it shows and switches, which the caller keeps alive until the next PopupClear();
// a click handler that builds the next menu frees the one whose item it was called for, so it
// does not touch that item after the call. Only the user-interface thread builds and shows it.
//
// Choices, and why:
//   - A bool switched by this unit's own check-item handler is saved at once
//     (SavePreferencesStore, preferences.h): switched in memory only, the user's choice would
//     be lost when the program ended before some other action saved.
#pragma once

#include "platform/vcl/menus.h"

class IListView;

// The shared menu (none before the first PopupClear and after PopupFree).
extern TPopupMenu* SharedPopupMenu;
// The item height last worked out; 0: work it out at the next use.
extern int PopupItemHeight;

// Hides and frees the previous menu (its items with it), then starts a new, empty, owner-drawn
// one without owner.
void PopupClear();
// PopupClear(), then frees the new menu too: at shutdown.
void PopupFree();
TPopupMenu* GetPopupMenu();
// From the last subitem to the first: makes each invisible, then does the same to its own.
void HideMenuItems(TMenuItem* item);

// Adds one MMenuItem with the caption and click handler under parent (none: the menu's root)
// of menu (none: the shared menu), and gives it; the menu owns it, so a window's menu bar
// (a TMainMenu) keeps its items through the shared menu's next PopupClear. A "-" right after a "-" adds nothing and gives
// that separator. A new column starts (mbBarBreak) at every item that would not fit the
// screen's height (GetPopupMenuItemsPerColumn). Gives null when there is no menu.
TMenuItem* GeneralPopupAddOption(TMenu* menu, TMenuItem* parent, AnsiString caption,
                                 TNotifyEvent handler);
TMenuItem* PopupAddOption(AnsiString caption, TNotifyEvent handler);
TMenuItem* PopupAddSubOption(TMenuItem* parent, AnsiString caption, TNotifyEvent handler);
// A check item showing *value; choosing it inverts *value (and, with no handler of the
// caller, saves the preferences). The item's Tag is the address of the bool.
TMenuItem* PopupAddPrefCheckOption(AnsiString caption, bool* value, TNotifyEvent handler = nullptr);
// The header menu of a list view: "Lock column sorting" (when it shows sorting arrows) and
// "Restore default column arrangement", shown at the mouse.
void PopupListView(IListView* view);
// Starts a new column at item when its place in the parent's list calls for one.
void CheckMenuBreak(TMenu* menu, TMenuItem* parent, TMenuItem* item);

// Inverts the bool at the address in the sender's Tag and gives its new value (1 or 0); -1
// when the sender is none, no menu item, or its Tag is 0.
int ChangePrefDo(TObject* sender);

// Shows the shared menu at the mouse cursor / with its top-left corner at the screen point /
// at x, y from the component's client origin (nothing when the menu has no items; the menu's
// PopupComponent becomes the component). Each returns when the menu has closed, after the
// chosen item's click handler.
void PopupShow();
void PopupShow3(int x, int y);
void PopupShow(TControl* component, int x, int y);

// The height of one pop-up item: worked out once (from the work font, at least 10) and kept
// until PopupMenuItemHeightReCalculate.
int PopupMenuItemHeight();
void PopupMenuItemHeightReCalculate();
// The height of the first item of the main form's menu bar, at least 10; 10 when there is
// none or its rectangle cannot be read.
int DefaultPopupMenuItemHeight();
// (screen height - 2) / the item height, at least 10.
int GetPopupMenuItemsPerColumn(bool default_height);
