// System hot keys (see systemhotkeys.h).
#include "shell/systemhotkeys.h"

#include "platform/win/hotkeys.h"
#include "runtime/instance.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "shell/actions.h"

namespace {

// Keeps a table of shortcut and action pairs and mirrors it into the system's hot key
// registrations. An entry's position doubles as its registered id, so a pressed id leads straight
// back to its action, and removing an entry renumbers those behind it. The assign and clear
// functions change the table and consult the shared enabled flag, so registrations follow it.
AList<QMHotKey> hot_keys;
bool enabled = false;

} // namespace

void MyRegisterHotKey(int id, int shortcut) {
    QM_TRACE();
    // For 24643 (0x6043) the mask leaves 0x43, the C key, and bits 0x2000 and 0x4000 add Shift and
    // Ctrl.
    const UINT vk = shortcut & 0x1FFF;
    UINT modifiers = 0;
    if (shortcut & 0x2000) modifiers |= MOD_SHIFT;
    if (shortcut & 0x4000) modifiers |= MOD_CONTROL;
    if (shortcut & 0x8000) modifiers |= MOD_ALT;
    HWND window = GetMessagingWindowHandle();
    if (!window) return;
    const BOOL result = RegisterHotKey(window, id, modifiers, vk);
    imsg("RegisterHotKey(%d,%d)=%d", id, shortcut, static_cast<int>(result));
}

void MyUnregisterHotKey(int id) {
    QM_TRACE();
    HWND window = GetMessagingWindowHandle();
    if (window) UnregisterHotKey(window, id);
}

void QuillmateEnableAllHotKeys(bool on) {
    QM_TRACE();
    if (on == enabled) return;
    enabled = on;
    for (int i = 0; i < hot_keys.Count(); ++i) {
        if (on)
            MyRegisterHotKey(i, hot_keys.Item(i).shortcut);
        else
            MyUnregisterHotKey(i);
    }
}

bool QuillmateHotKeysEnabled() {
    return enabled;
}

void QuillmateHotKeysClear() {
    QM_TRACE();
    for (int i = 0; i < hot_keys.Count(); ++i)
        MyUnregisterHotKey(i);
    hot_keys.Clear();
}

void QuillmateHotKeyAssign(int shortcut, AnsiString action, bool entered_here) {
    QM_TRACE();
    if (shortcut == 0) return;
    // This runs before the lookup, so a refused command leaves an existing entry of the same
    // shortcut as it was.
    if (!entered_here && IsLocalOnlyAction(action)) {
        // Only the command's kind is logged: a text to type may be a password.
        emsg("Hot key %d ignored: its command acts on this computer and was not entered here",
             shortcut);
        return;
    }
    int at = -1;
    for (int i = 0; i < hot_keys.Count() && at < 0; ++i)
        if (hot_keys.Item(i).shortcut == shortcut) at = i;
    if (at >= 0 && action.IsEmpty()) {
        // Ids from the removed position on must be released while the old count still holds. With
        // four entries and position 2 removed, ids 2 and 3 are freed, then the former entry 3 is
        // registered as 2.
        if (enabled)
            for (int i = at; i < hot_keys.Count(); ++i)
                MyUnregisterHotKey(i);
        hot_keys.Delete(at);
        if (enabled)
            for (int i = at; i < hot_keys.Count(); ++i)
                MyRegisterHotKey(i, hot_keys.Item(i).shortcut);
        return;
    }
    if (at >= 0) {
        // Shortcut and id stay the same, so the registration needs no change.
        hot_keys.Item(at).action = action;
        hot_keys.Item(at).entered_here = entered_here;
        return;
    }
    if (action.IsEmpty()) return;
    QMHotKey entry;
    entry.shortcut = shortcut;
    entry.action = action;
    entry.entered_here = entered_here;
    hot_keys.Add(entry);
    if (enabled) MyRegisterHotKey(hot_keys.Count() - 1, shortcut);
}

void QuillmateHotKeyAssign(int shortcut, AnsiString action) {
    QuillmateHotKeyAssign(shortcut, action, false);
}

void QuillmateHotKeyPressed(int id) {
    QM_TRACE();
    // A press queued before the table shrank can carry an id past its end.
    if (id < 0 || id >= hot_keys.Count()) return;
    const QMHotKey entry = hot_keys.Item(id);
    QuillmateDoAction(entry.action, true, entry.entered_here);
}

const AList<QMHotKey>& QuillmateHotKeys() {
    return hot_keys;
}
