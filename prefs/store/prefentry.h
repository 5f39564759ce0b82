// One preference entry: the record that binds a preference to its key, its value field, its
// old value, its local flag, its change stamp and its description. The store (preferences.h)
// keeps the entries in one list per kind, in the order of the table; the files depend on
// that order.
#pragma once

#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"
#include "runtime/placement.h"

#include <cstdint>

// The kinds of entry and the type of field each binds: check a bool; radio (0, 1 or 2), int,
// combo (an item index) and hot key an int32_t; text (one line) and memo an AnsiString; list
// an AList<AnsiString>; window placement a WinInfo.
enum class PrefKind { check, radio, integer, combo, text, memo, hot_key, list, win_info };

struct PrefEntry {
    PrefKind kind = PrefKind::check;
    AnsiString key;
    // Exactly one of these points to the value field, as the kind says.
    bool* bool_value = nullptr;
    int32_t* int_value = nullptr;
    AnsiString* text_value = nullptr;
    AList<AnsiString>* list_value = nullptr;
    WinInfo* win_value = nullptr;
    // The value at the last SetOldValues, in the member of the kind.
    bool old_bool = false;
    int32_t old_int = 0;
    AnsiString old_text;
    AList<AnsiString> old_list;
    WinInfo old_win;
    // The limits the window applies when it takes an integer (max 0 or less: none); the
    // files apply none.
    int32_t min = 0;
    int32_t max = 0;
    // Kept in the local file only (window placements always).
    bool local = false;
    // The time of the value's last change, seconds since 1970; 0 for the built-in default.
    int32_t stamp = 0;
    // Written only into the typed lines of the default files.
    AnsiString description;
    // The preferences window shows the entry in the control named after the key.
    bool has_control = false;

    // Takes the value field's present value as the old value.
    void KeepValueAsOld() {
        switch (kind) {
        case PrefKind::check:
            old_bool = *bool_value;
            break;
        case PrefKind::text:
        case PrefKind::memo:
            old_text = *text_value;
            break;
        case PrefKind::list:
            old_list = *list_value;
            break;
        case PrefKind::win_info:
            old_win = *win_value;
            break;
        default:
            old_int = *int_value;
            break;
        }
    }
};
