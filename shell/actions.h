// Named actions: user commands that the program runs by their English name ("View calendar",
// "Shut Down"). Each module registers its actions once at start-up into one table, in
// registration order; an action's number is its 1-based position. Hot keys, the tray's double
// click and the tray menus run actions by name or number; the hot keys page offers the names.
//
// Besides the names, three free-form commands are understood, each a prefix (letter case
// ignored) and free text: "New message to:" an address, "Paste text:" a text typed into the
// focused application, "Run program:" a command line. The last two act on the computer as the
// user would, so they run only when the text was entered on this computer: a text that came
// from elsewhere (the preferences that the server keeps for every computer of the user) is
// logged and ignored. Callers say where a text came from; one whose origin they do not know
// counts as not entered here.
//
// User-interface thread only; callbacks run later, from the call-soon queue.
#pragma once

#include "platform/vcl/classes.h"
#include "runtime/alist.h"

class TCustomComboBox;
class TMenuItem;

// Module numbers.
constexpr int kActionModuleCommon = 0;
constexpr int kActionModuleCalendar = 1;
constexpr int kActionModuleFileSharing = 2;
constexpr int kActionModuleMessaging = 4;

// Fills a pop-up menu with an action's own entries: under parent (none: the top level), each
// text after prefix.
using ActionFillMenu = void (*)(TMenuItem* parent, AnsiString prefix);

struct QuillmateAction {
    TNotifyEvent callback; // may be empty
    AnsiString name;       // compared without regard to letter case
    int module = 0;
    bool primary = false; // the first action its module registered
    bool show_in_menu = true;
    ActionFillMenu fill_menu = nullptr;
};

void QuillmateAddActionWithMenu(AnsiString name, TNotifyEvent callback, int module,
                                ActionFillMenu fill_menu, bool show_in_menu);
void QuillmateAddActionDo(AnsiString name, TNotifyEvent callback, int module, bool show_in_menu);
void QuillmateAddAction(AnsiString name, TNotifyEvent callback, int module);
// Empties the table (shutdown).
void QuillmateActionsFree();
// The table, for reading.
const AList<QuillmateAction>& QuillmateActions();
// The name of action number (1-based); empty out of range.
AnsiString QuillmateActionToText(int number);
// The callback of the first action of the module; empty when it has none.
TNotifyEvent QuillmatePrimaryActionForModule(int module);

// Runs the first action of that name (letter case ignored), else the free-form command the
// text begins with, else logs "Invalid Action (...)". entered_here: the text was entered on
// this computer (see above); the forms without it count the text as not entered here.
void QuillmateDoAction(AnsiString name, bool menu_allowed, bool entered_here);
void QuillmateDoAction(AnsiString name, bool menu_allowed);
void QuillmateDoAction(AnsiString name);
// Runs action number (1-based): with menu_allowed and a fill-menu function, fills and shows
// the program's pop-up menu at the mouse cursor; otherwise queues the callback. False out of
// range.
bool QuillmateDoAction(int number, bool menu_allowed);
// The text after the prefix when the text begins with it (letter case ignored), with one
// leading blank removed; empty otherwise.
AnsiString ExtractIfStartsWith(AnsiString text, AnsiString prefix);
// Whether the text is a free-form command that acts on this computer ("Paste text:", "Run
// program:") and so is taken only from a text entered here.
bool IsLocalOnlyAction(AnsiString text);
// The names offered for binding: every action's name, "New message to:" while messaging is
// on, "Paste text:" and "Run program:".
void QuillmateOfferedActions(AList<AnsiString>& names);
// Replaces the combo box's items with the offered names.
void QuillmateAddActionsToCombo(TCustomComboBox* combo);

// Adds the tray menu entries of the actions of one module (module above 0: without its
// primary action, which the tray's own entry for the module runs, and with the fill-menu
// function of an action in place of its entry), or of every shown module (0 or less: the
// calendar's and the file sharing's as their preferences say, never messaging's; common
// ones always), a separator between modules. Each entry is prefix and the translated name,
// tagged with the action's number, running the action's callback, or click when given (then
// checked when its name equals checked exactly). Actions not shown in menus are left out.
void QuillmateAddTrayOptions(TMenuItem* parent, AnsiString prefix, int module, TNotifyEvent click,
                             AnsiString checked);

// The program's pop-up menu, which an action with a fill-menu function fills (cleared before,
// shown at the mouse cursor after) and to which the tray options are added (the text "-" is
// a separator). Set by whoever owns the menu; unset parts are skipped.
struct ActionPopupMenu {
    void (*clear)() = nullptr;
    void (*show)() = nullptr;
    TMenuItem* (*add_sub_option)(TMenuItem* parent, AnsiString text, TNotifyEvent click, int tag,
                                 bool checked) = nullptr;
};
void SetActionPopupMenu(ActionPopupMenu menu);
