// The calls into the appearance layer (see appearancehooks.h).
#include "lang/appearancehooks.h"

// Keeps the single table of appearance callbacks and forwards calls to it. Each wrapper tests its
// entry at the time of the call, so an entry set or cleared later takes effect on the next one.
// The table is built on first use.
LangAppearanceHooks& LangAppearance() {
    static LangAppearanceHooks hooks;
    return hooks;
}

void LangAppearanceFixForm(TIForm* form) {
    if (LangAppearance().fix_form) LangAppearance().fix_form(form);
}

void LangFontFixForm(TForm* form) {
    if (LangAppearance().font_fix_form) LangAppearance().font_fix_form(form);
}

void LangApplyAppearance(TControl* control) {
    if (LangAppearance().apply_appearance) LangAppearance().apply_appearance(control);
}

int LangFontItemHeight(TFont* font) {
    return LangAppearance().font_item_height ? LangAppearance().font_item_height(font) : -1;
}

bool LangRichEditSetLabelText(ZRichEdit* rich_edit, AnsiString text) {
    if (!LangAppearance().rich_edit_set_label_text) return false;
    LangAppearance().rich_edit_set_label_text(rich_edit, text);
    return true;
}
