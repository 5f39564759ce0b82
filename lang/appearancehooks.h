// The calls of this folder's windows into the appearance layer, which sits above it.
//
// The confirmation window puts its appearance right as every window does: the per-form
// fix-up (fonts, colours, pictures, transparency) in its translation routine, the chosen
// font when it is made, and the scheme's pictures and colours on its controls once it is laid
// out; its message is drawn in the font the appearance gives a rich edit that shows a label,
// as high as that font's lines (the line height by the appearance's rule). Those calls
// belong to appearance/, which this folder may not name, so they go through this table. The
// appearance layer fills it in (AppearanceInstallLangHooks, appearance/langhooks.h), which
// the program's entry calls before any window is made.
//
// Each entry may be unset, which is what this folder's own tests see: the wrappers below then
// do nothing (the window keeps the class library's look, fonts and colours) or give the
// stated fallback.
//
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"

class TControl;
class TFont;
class TForm;
class TIForm;
class ZRichEdit;

struct LangAppearanceHooks {
    // GuiAppearanceFixForm: the whole per-form fix-up of a window.
    void (*fix_form)(TIForm* form) = nullptr;
    // FontFixForm: the chosen font and font height on a form.
    void (*font_fix_form)(TForm* form) = nullptr;
    // ApplyAppearance: the scheme's pictures, then its colours, on a control and below.
    void (*apply_appearance)(TControl* control) = nullptr;
    // FontItemHeight: the height of one line of a font.
    int (*font_item_height)(TFont* font) = nullptr;
    // GuiAppearanceRichEditSetLabelText: a text in a rich edit used as a label, in the
    // scheme's window text colour.
    void (*rich_edit_set_label_text)(ZRichEdit* rich_edit, AnsiString text) = nullptr;
};

// The table in force; the appearance layer assigns its fields, tests may set and clear them.
LangAppearanceHooks& LangAppearance();

// The entries, or nothing when unset.
void LangAppearanceFixForm(TIForm* form);
void LangFontFixForm(TForm* form);
void LangApplyAppearance(TControl* control);
// The line height of a font by the appearance layer's rule; -1 when unset (the caller then
// uses its own measure).
int LangFontItemHeight(TFont* font);
// Shows the text in the rich edit as a label; false when unset (nothing was shown).
bool LangRichEditSetLabelText(ZRichEdit* rich_edit, AnsiString text);
