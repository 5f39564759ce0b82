// The 2.0 character attributes (see richedit20format.h).
#include "controls/richedit20format.h"

// Reads and writes a rich edit's character attributes through the 2.0 format record. Getters fetch
// the record with GetAttributes and decode its effect bits; setters start from the blank record of
// InitFormat, name in dwMask what they change and pass it to SetAttributes. An attribute left out
// of the mask stays as it is in the text, so the mask matters as much as the value.
TTextAttributes2::TTextAttributes2(TRichEdit* rich_edit, TAttributeType type)
    : TTextAttributes(rich_edit, type) {}

void TTextAttributes2::InitFormat(CHARFORMAT2A& format) {
    format = CHARFORMAT2A{};
    // Set after the clearing, which would wipe it; the size tells the window which version of the
    // record it gets.
    format.cbSize = sizeof(CHARFORMAT2A);
}

TColor TTextAttributes2::BackColor() {
    CHARFORMAT2A f;
    GetAttributes(f);
    return f.dwEffects & CFE_AUTOBACKCOLOR ? clWindow : static_cast<TColor>(f.crBackColor);
}

void TTextAttributes2::SetBackColor(TColor color) {
    CHARFORMAT2A f;
    InitFormat(f);
    // This one mask bit governs both the colour and the automatic flag, so writing a colour with
    // the effect bit clear also ends the automatic background.
    f.dwMask = CFM_BACKCOLOR;
    if (color == clWindow)
        f.dwEffects = CFE_AUTOBACKCOLOR;
    else
        f.crBackColor = static_cast<COLORREF>(ColorToRGB(color));
    SetAttributes(f);
}

TExtFontStyles TTextAttributes2::ExtStyle() {
    CHARFORMAT2A f;
    GetAttributes(f);
    TExtFontStyles s;
    if (f.dwEffects & CFE_BOLD) s << TExtFontStyle::fsBold;
    if (f.dwEffects & CFE_ITALIC) s << TExtFontStyle::fsItalic;
    if (f.dwEffects & CFE_UNDERLINE) s << TExtFontStyle::fsUnderline;
    if (f.dwEffects & CFE_STRIKEOUT) s << TExtFontStyle::fsStrikeOut;
    if (f.dwEffects & CFE_SUPERSCRIPT) s << TExtFontStyle::fsSuperscript;
    if (f.dwEffects & CFE_SUBSCRIPT) s << TExtFontStyle::fsSubscript;
    return s;
}

void TTextAttributes2::SetExtStyle(TExtFontStyles style) {
    CHARFORMAT2A f;
    InitFormat(f);
    // Styles missing from the set are switched off, since their mask bits are set regardless:
    // fsBold alone clears italic, underline and the rest. CFM_SUBSCRIPT covers the superscript bit
    // too.
    f.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_SUBSCRIPT;
    if (style.Contains(TExtFontStyle::fsBold)) f.dwEffects |= CFE_BOLD;
    if (style.Contains(TExtFontStyle::fsItalic)) f.dwEffects |= CFE_ITALIC;
    if (style.Contains(TExtFontStyle::fsUnderline)) f.dwEffects |= CFE_UNDERLINE;
    if (style.Contains(TExtFontStyle::fsStrikeOut)) f.dwEffects |= CFE_STRIKEOUT;
    if (style.Contains(TExtFontStyle::fsSuperscript)) f.dwEffects |= CFE_SUPERSCRIPT;
    if (style.Contains(TExtFontStyle::fsSubscript)) f.dwEffects |= CFE_SUBSCRIPT;
    SetAttributes(f);
}

int TTextAttributes2::Link() {
    CHARFORMAT2A f;
    GetAttributes(f);
    if (!(f.dwMask & CFM_LINK)) return 2;
    return f.dwEffects & CFE_LINK ? 1 : 0;
}

void TTextAttributes2::SetLink(int state) {
    // SetEffectState knows only on and off. Assign and AssignTo pass Link() straight in, so a
    // mixed source leaves the destination's mark alone.
    if (state == 2) return;
    SetEffectState(CFE_LINK, CFM_LINK, state == 1);
}

// A mixed selection has the mask bit clear and gives false, just like an effect that is off; Link
// keeps the two apart.
bool TTextAttributes2::GetEffectState(DWORD effect, DWORD mask) {
    CHARFORMAT2A f;
    GetAttributes(f);
    return (f.dwMask & mask) && (f.dwEffects & effect);
}

void TTextAttributes2::SetEffectState(DWORD effect, DWORD mask, bool state) {
    CHARFORMAT2A f;
    InitFormat(f);
    f.dwMask = mask;
    f.dwEffects = state ? effect : 0;
    SetAttributes(f);
}

void TTextAttributes2::Assign(TPersistent* source) {
    TTextAttributes::Assign(source);
    if (auto* other = dynamic_cast<TTextAttributes2*>(source)) {
        SetBackColor(other->BackColor());
        SetExtStyle(other->ExtStyle());
        SetLink(other->Link());
    }
}

void TTextAttributes2::AssignTo(TPersistent* dest) {
    auto* other = dynamic_cast<TTextAttributes2*>(dest);
    if (!other) {
        TTextAttributes::AssignTo(dest);
        return;
    }
    other->SetBackColor(BackColor());
    other->SetLink(Link());
    other->SetExtStyle(ExtStyle());
}
