// The themed hot key box (see ihotkey.h).
#include "controls/ihotkey.h"

// Keeps the box's two colours, passing them on once a widget exists, and turns shortcuts into
// text, which is also what the box displays.
IHotKey::IHotKey(TComponent* owner) : THotKey(owner) {}

void IHotKey::SetBColor(TColor colour) {
    background_ = colour;
    SetColor(colour);
    if (Widget()) ApplyToWidget();
}

void IHotKey::SetFColor(TColor colour) {
    font_colour_ = colour;
    if (Widget()) ApplyToWidget();
}

AnsiString IHotKey::alang_get(const AnsiString& text) const {
    return Translate ? Translate(text) : text;
}

AnsiString IHotKey::HotKeyToText(TShortCut shortcut) const {
    if (shortcut == 0) return alang_get("None");
    const AnsiString text = ShortCutToText(shortcut);
    if (!text.IsEmpty()) return text;
    if (alang_get("Ctrl") != "Ctrl") return AnsiString();
    AnsiString words;
    // The words come in this fixed order whatever the key: Ctrl and Shift with an unnamed key give
    // "Ctrl+Shift+", and an unnamed key alone gives the empty text.
    if (shortcut & scCtrl) words += alang_get("Ctrl") + "+";
    if (shortcut & scAlt) words += alang_get("Alt") + "+";
    if (shortcut & scShift) words += alang_get("Shift") + "+";
    return words;
}

void IHotKey::WndProc(TMessage& message) {
    if (message.Msg == WM_SETTEXT) {
        message.Result = 0;
        return;
    }
    THotKey::WndProc(message);
}
