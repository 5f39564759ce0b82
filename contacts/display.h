// How contacts are named on screen: display texts with and without the address, the presence
// fields of a user (texts and colours from the contact presence table, presence.h), a short
// label, and the contact menus that other windows put into the shared pop-up menu
// (appearance/popupmenu.h). The Contact members DisplayText, DisplayTextWithEmail,
// DisplayTextNoEmail and EmailEncode (contact.h) are defined here too.
//
// Colours are the current scheme's slots "Online Users" (16), "Idle Users" (17), "Offline
// Users" (18) and "Unimportant Window Text" (8). State names and relative times are
// translated texts. User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/menus.h"
#include "runtime/alist.h"

#include <cstdint>

// name " <" address ">", the name being the full name, else the nickname; "<" address ">"
// when both are empty.
AnsiString ContactDisplayText(AnsiString full_name, AnsiString nickname, AnsiString address);
// The DisplayTextWithEmail / DisplayTextNoEmail of the contact with the address (ContactFind);
// the address unchanged when no contact has it.
AnsiString UserDisplayTextWithEmail(AnsiString address);
AnsiString UserDisplayTextNoEmail(AnsiString address);

// A label of at most 10 characters: the text (at most 999 characters) cut at its first blank,
// then "@", "_", "-" and ",", each cut made only when that first occurrence is the third
// character or later, then cut to 10 characters.
AnsiString ShortName(AnsiString text);

// The presence of a user (an address) at `now` (seconds since 1970): false, with empty texts
// and every colour "Offline Users", when the address is empty or the presence table has no
// entry for it. Otherwise true, with:
//   name_color   "Online Users" for state 3, "Idle Users" for 2, else "Offline Users";
//   first        " - " and the relative time since the state began (states other than 3,
//                when the start is known), led by " (" status ")" when there is a status text;
//                an online user without status text (or any user with show_state) gets
//                " - " and the state's name, and the time text moves to `second`;
//   text_color   "Unimportant Window Text" when first is not empty;
//   second_color the colour of the text that moved into `second`.
// When the entry was updated after `now`, `second` ends with a blank, so that fields computed
// for several moments differ just after an update.
bool GetUserDisplayFields(AnsiString user, int32_t now, AnsiString& first, AnsiString& second,
                          TColor& name_color, TColor& text_color, TColor& second_color,
                          bool show_state);

// One entry of a list sorted by its text that keeps an index beside it.
struct StringInt {
    AnsiString text;
    int value = 0;
};
using StringIntList = AList<StringInt>;
// Sorts by the texts ignoring letter case; entries of equal text come in no fixed order.
void StringIntListSort(StringIntList& list);

// Adds one item per contact below parent (the shared menu's top level when null), sorted by
// DisplayTextNoEmail ignoring case: caption prefix + name in the name colour of the contact's
// presence, then the presence text in its text colour. Each item's Tag is the contact's index
// in Contacts (IntToContact resolves it in the handler). The caller clears the menu before and
// shows it after.
void ContactsPopupAddSubOptions(TMenuItem* parent, AnsiString prefix, TNotifyEvent handler);
// The same at the top level with an empty prefix.
void ContactsPopupAddOptions(TNotifyEvent handler);
