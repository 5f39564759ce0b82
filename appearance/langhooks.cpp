// The appearance layer's entries of the translation layer's table (see langhooks.h).
#include "appearance/langhooks.h"

#include "appearance/applyappearance.h"
#include "appearance/fixform.h"
#include "appearance/fonts.h"
#include "lang/appearancehooks.h"

namespace {

// Fills the table that LangAppearance() returns by reference with this layer's functions, so that
// the layer below can call them through pointers; SetLabelText is a local adapter that passes its
// arguments on to GuiAppearanceRichEditSetLabelText.
void SetLabelText(ZRichEdit* rich_edit, AnsiString text) {
    GuiAppearanceRichEditSetLabelText(rich_edit, text);
}

} // namespace

void AppearanceInstallLangHooks() {
    LangAppearanceHooks& hooks = LangAppearance();
    hooks.fix_form = &GuiAppearanceFixForm;
    hooks.font_fix_form = &FontFixForm;
    hooks.apply_appearance = &ApplyAppearance;
    hooks.font_item_height = &FontItemHeight;
    hooks.rich_edit_set_label_text = &SetLabelText;
}
