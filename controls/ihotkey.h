// IHotKey: the hot key box of the hot keys page, in the colour scheme's colours, and the text
// that names a shortcut for the page's list (HotKeyToText).
//
// HotKeyToText: "None" (through the box's translation) for no key; the class library's text
// (shortcut.h), untranslated, for a key it names; for a key it cannot name, the translated
// words "Ctrl", "Alt" and "Shift" of the modifiers held, each followed by "+" (no key name),
// or the empty text when the translation of "Ctrl" is not "Ctrl" (a language whose modifier
// names the page would show in the wrong order).
//
// The box swallows WM_SETTEXT: its text is its hot key's.
//
// Choices, and why: the box is drawn by Qt's line in BackgroundColor
// and FontColor; no background picture is drawn behind it, as the line paints its own
// background.
#pragma once

#include "platform/vcl/hotkeyedit.h"

class IHotKey : public THotKey {
  public:
    explicit IHotKey(TComponent* owner);

    TColor GetBColor() const { return background_; }
    void SetBColor(TColor colour);
    TColor GetFColor() const { return font_colour_; }
    void SetFColor(TColor colour);
    TFont* GetMyFont() { return Font(); }
    void SetMyFont(TFont* font) { Font()->Assign(font); }

    // The box's lookup of its words: Translate(text) when set, else text.
    AnsiString (*Translate)(AnsiString text) = nullptr;
    AnsiString alang_get(const AnsiString& text) const;
    AnsiString HotKeyToText(TShortCut shortcut) const;

    void WndProc(TMessage& message) override;

  protected:
    AnsiString DisplayText() const override { return HotKeyToText(HotKey()); }
    TColor TextColor() const override { return font_colour_; }

  private:
    TColor background_ = clWindow;
    TColor font_colour_ = clWindowText;
};
