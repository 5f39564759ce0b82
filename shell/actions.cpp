// Named actions (see actions.h).
#include "shell/actions.h"

#include "foundation/paths.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/sysutils.h"
#include "runtime/keyboard.h"
#include "runtime/log.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "shell/prefshooks.h"
#include "shell/messaging.h"

#include <cstring>

namespace {

// The index in this table is the action number minus 1, and tray tags and combo rows rest on it.
// Entries are appended or cleared together, so a number stays good until QuillmateActionsFree.
AList<QuillmateAction> actions;
// Held by value and empty until SetActionPopupMenu is called, so each pointer is tested before
// use.
ActionPopupMenu popup;

const char* const kNewMessageTo = "New message to:";
const char* const kPasteText = "Paste text:";
const char* const kRunProgram = "Run program:";

bool SameName(const AnsiString& a, const AnsiString& b) {
    return SameText(a, b);
}

// An empty prefix matches nothing. Without that test a comparison over zero characters would
// accept any text.
bool StartsWith(const AnsiString& text, const char* prefix) {
    return *prefix && strnicmp_strlen(text.c_str(), prefix) == 0;
}

} // namespace

void QuillmateAddActionWithMenu(AnsiString name, TNotifyEvent callback, int module,
                                ActionFillMenu fill_menu, bool show_in_menu) {
    QM_TRACE();
    QuillmateAction action;
    // Decided before the new entry is added, so the scan sees just the earlier ones. A module's
    // second action finds the first and loses the mark. Names aren't checked for duplicates: a
    // later twin can be run by number but not by name.
    action.primary = true;
    for (int i = 0; i < actions.Count(); ++i)
        if (actions.Item(i).module == module) action.primary = false;
    action.callback = callback;
    action.name = name;
    action.module = module;
    action.show_in_menu = show_in_menu;
    action.fill_menu = fill_menu;
    actions.Add(action);
}

void QuillmateAddActionDo(AnsiString name, TNotifyEvent callback, int module, bool show_in_menu) {
    QuillmateAddActionWithMenu(name, callback, module, nullptr, show_in_menu);
}

void QuillmateAddAction(AnsiString name, TNotifyEvent callback, int module) {
    QuillmateAddActionDo(name, callback, module, true);
}

void QuillmateActionsFree() {
    actions.Clear();
}

const AList<QuillmateAction>& QuillmateActions() {
    return actions;
}

AnsiString QuillmateActionToText(int number) {
    if (number < 1 || number > actions.Count()) return AnsiString();
    return actions.Item(number - 1).name;
}

// Takes the first match in registration order, which is the entry marked primary. The result is
// also empty when that action was registered without a callback.
TNotifyEvent QuillmatePrimaryActionForModule(int module) {
    for (int i = 0; i < actions.Count(); ++i)
        if (actions.Item(i).module == module) return actions.Item(i).callback;
    return TNotifyEvent();
}

// An empty result means either no match or nothing after the prefix, so QuillmateDoAction rejects
// a bare "Paste text:" as invalid. One blank goes, the rest stay: "Run program:  ls" gives " ls".
AnsiString ExtractIfStartsWith(AnsiString text, AnsiString prefix) {
    if (!StartsWith(text, prefix.c_str())) return AnsiString();
    const char* rest = text.c_str() + prefix.Length();
    if (*rest == ' ') ++rest;
    return AnsiString(rest);
}

// Looks at the prefix alone, so a bare "Paste text:" counts here although running it does nothing
// but log.
bool IsLocalOnlyAction(AnsiString text) {
    return StartsWith(text, kPasteText) || StartsWith(text, kRunProgram);
}

// Registered names are tried first, so one that begins like a free-form command wins over it. The
// origin matters for pasting and running programs alone, and menu_allowed for registered actions
// alone.
void QuillmateDoAction(AnsiString name, bool menu_allowed, bool entered_here) {
    QM_TRACE();
    for (int i = 0; i < actions.Count(); ++i) {
        if (SameName(actions.Item(i).name, name)) {
            QuillmateDoAction(i + 1, menu_allowed);
            return;
        }
    }
    AnsiString argument = ExtractIfStartsWith(name, kNewMessageTo);
    if (!argument.IsEmpty()) {
        ComposeNewMessageWindowTo(argument);
        return;
    }
    // The assignments share one variable: when the paste prefix matches, the || below stops early
    // and argument keeps the text to paste. Otherwise it is overwritten with the command line.
    const bool paste = !(argument = ExtractIfStartsWith(name, kPasteText)).IsEmpty();
    if (paste || !(argument = ExtractIfStartsWith(name, kRunProgram)).IsEmpty()) {
        if (!entered_here) {
            // Only the command's kind is logged: the text may be a password to type.
            emsg("Ignored action (%s) that was not entered on this computer",
                 paste ? kPasteText : kRunProgram);
            return;
        }
        if (paste)
            LibPasteText(argument);
        else
            LibRunCommandLine(argument);
        return;
    }
    emsg("Invalid Action (%s)", name.c_str());
}

void QuillmateDoAction(AnsiString name, bool menu_allowed) {
    QuillmateDoAction(name, menu_allowed, false);
}

void QuillmateDoAction(AnsiString name) {
    QuillmateDoAction(name, true, false);
}

bool QuillmateDoAction(int number, bool menu_allowed) {
    QM_TRACE();
    if (number < 1 || number > actions.Count()) return false;
    // A copy, so the entry stays usable even if the menu function changes the table.
    const QuillmateAction action = actions.Item(number - 1);
    // The menu replaces the callback here: an action that has both queues nothing when menus are
    // allowed.
    if (menu_allowed && action.fill_menu) {
        if (popup.clear) popup.clear();
        action.fill_menu(nullptr, AnsiString());
        if (popup.show) popup.show();
        return true;
    }
    // True means the number was in range, even when an empty callback leaves nothing to queue.
    if (action.callback) MakeCallSoon(action.callback, nullptr);
    return true;
}

// The actions come first and in table order, so row i is action i + 1. The free-form commands
// after them have no number.
void QuillmateOfferedActions(AList<AnsiString>& names) {
    names.Clear();
    for (int i = 0; i < actions.Count(); ++i)
        names.Add(actions.Item(i).name);
    if (MessagingEnabled()) names.Add(kNewMessageTo);
    names.Add(kPasteText);
    names.Add(kRunProgram);
}

void QuillmateAddActionsToCombo(TCustomComboBox* combo) {
    QM_TRACE();
    AList<AnsiString> names;
    QuillmateOfferedActions(names);
    combo->Items()->Clear();
    for (int i = 0; i < names.Count(); ++i)
        combo->Items()->Add(names.Item(i));
}

void QuillmateAddTrayOptions(TMenuItem* parent, AnsiString prefix, int module, TNotifyEvent click,
                             AnsiString checked) {
    QM_TRACE();
    const ShellPreferences& prefs = ShellPrefs();
    // -1 stands for no action yet, so the menu doesn't open with a separator.
    int previous = -1;
    for (int i = 0; i < actions.Count(); ++i) {
        const QuillmateAction action = actions.Item(i);
        if (module > 0) {
            if (action.module != module) continue;
        } else {
            if (action.module == kActionModuleMessaging && !prefs.messaging_options) continue;
            if (action.module == kActionModuleCalendar && !prefs.show_calendar_options) continue;
            if (action.module == kActionModuleFileSharing && !prefs.show_file_sharing_options)
                continue;
        }
        // Actions filtered out above don't reach this point and leave previous alone. With the
        // calendar hidden, file sharing (2) followed by common (0) gives one separator between
        // them.
        if (previous >= 0 && previous != action.module && popup.add_sub_option)
            popup.add_sub_option(parent, "-", TNotifyEvent(), 0, false);
        previous = action.module;
        if (module > 0 && action.primary) continue;
        if (!action.show_in_menu) continue;
        // Just in a module's own menu. In the general menu such an action gets an ordinary entry.
        if (module > 0 && action.fill_menu) {
            action.fill_menu(parent, prefix);
            continue;
        }
        if (!popup.add_sub_option) continue;
        // Compared with the untranslated name, while the entry shows the translated one. Without
        // click nothing is checked.
        const bool check = click && !checked.IsEmpty() && checked == action.name;
        popup.add_sub_option(parent, prefix + alang_get(action.name),
                             click ? click : action.callback, i + 1, check);
    }
}

void SetActionPopupMenu(ActionPopupMenu menu) {
    popup = menu;
}
