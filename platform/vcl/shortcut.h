// The class library's shortcuts: a key with its modifiers in one 16-bit number, and the text
// that names it ("Ctrl+Shift+Y").
//
// The encoding is the class library's: the virtual key code (input.h) in the low byte, plus
// scShift (0x2000), scCtrl (0x4000) and scAlt (0x8000). Stored preferences hold these numbers,
// so they keep their meaning here: 24643 (0x6043) is Ctrl+Shift+C.
//
// Texts: the modifiers held, in the order Ctrl, Alt, Shift, each followed by "+", then the
// key's name: letters and digits as themselves, "F1" to "F24", "Enter", "Esc", "Space",
// "Tab", "BkSp", "Ins", "Del", "Home", "End", "PgUp", "PgDn", "Left", "Up", "Right", "Down",
// "Num 0" to "Num 9", "Num *", "Num +", "Num -", "Num .", "Num /", and the punctuation keys of a
// US keyboard as their unshifted character (";", "=", ",", "-", ".", "/", "`", "[", "\",
// "]", "'"). Other keys have no name. The words are not translated.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/vcl/controls.h"

using TShortCut = WORD;
constexpr TShortCut scNone = 0;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

// The name of the key alone (see above); empty for a key without a name.
AnsiString KeyNameText(WORD key);

// The text of a shortcut (see above); empty for 0 and for a key without a name.
AnsiString ShortCutToText(TShortCut shortcut);

// The shortcut of a key with the Shift, Ctrl and Alt of the shift state (other bits ignored).
TShortCut ShortCut(WORD key, TShiftState shift);

// The key and the shift state (ssShift, ssCtrl, ssAlt) of a shortcut.
void ShortCutToKey(TShortCut shortcut, WORD& key, TShiftState& shift);
