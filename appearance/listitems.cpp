// Owner-drawn list items and item heights (see listitems.h).
#include "appearance/listitems.h"

#include <algorithm>

#include "appearance/applyappearance.h"
#include "appearance/colorschemes.h"
#include "appearance/fonts.h"
#include "controls/icombobox.h"
#include "controls/ilistbox.h"
#include "platform/vcl/checklst.h"

namespace {

// Draws a picture at x, centred on the item's middle; gives its width.
int DrawPicture(TCanvas* canvas, TPicture* picture, const TRect& rect, int x) {
    // A width of 0 leaves the caller's x where it was, so a missing picture takes no room.
    if (!picture || !picture->Graphic()) return 0;
    const int middle = (rect.Top + rect.Bottom) / 2;
    canvas->Draw(rect.Left + x, middle - picture->Height() / 2, picture->Graphic());
    return picture->Width();
}

} // namespace

void ListBoxDrawItemOptionsClear(ListBoxDrawItemOptions& options) {
    // The fresh record resets texts, pictures and columns, but also brings the system colours as
    // defaults, so the scheme's colours have to be set after it.
    options = ListBoxDrawItemOptions();
    options.MainColor = ColorTextAreaText();
    options.SecondColor = ColorUnimportantTextAreaText();
    options.ThirdColor = ColorUnimportantTextAreaText();
}

void MyListBoxDrawItem(TWinControl* control, int, const TRect& rect, TOwnerDrawState state,
                       ListBoxDrawItemOptions options) {
    auto* list = dynamic_cast<TListBox*>(control);
    if (!list) return;
    TCanvas* canvas = list->Canvas();
    // A plain TListBox gives null here and counts as not hiding its selection.
    auto* themed = dynamic_cast<IListBox*>(list);
    const bool hides = themed && themed->HideSelection;
    if ((state & odSelected) && (!hides || (state & odFocused)))
        options.MainColor = options.SecondColor = options.ThirdColor = ColorSelectedText();
    // Runs before the font's colour is saved below, so the bold text and the final restore use the
    // colour that belongs to the item's state.
    ListBoxColorFix(canvas, state, control, rect);

    TFont* font = canvas->Font();
    const TFontStyles style = font->Style();
    const bool parent_font = list->ParentFont;
    const TColor colour = font->Color();
    int x = 2;
    if (!options.BoldText.IsEmpty()) {
        // A copy takes the bold flag, which keeps style unchanged for the restore.
        TFontStyles bold = style;
        font->SetStyle(bold << fsBold);
        canvas->TextOut(rect.Left + x, rect.Top, options.BoldText);
        // Measured while the font is still bold; after the restore the width would be that of the
        // normal face and the next part could overlap.
        x += canvas->TextWidth(options.BoldText);
        font->SetStyle(style);
    }
    font->SetColor(options.MainColor);
    x += DrawPicture(canvas, options.FirstPicture, rect, x);
    x += DrawPicture(canvas, options.SecondPicture, rect, x);
    canvas->TextOut(rect.Left + x, rect.Top, options.MainText);
    font->SetColor(colour);
    font->SetStyle(style);
    list->ParentFont = parent_font;
    x += canvas->TextWidth(options.MainText);

    // A main text ending at 180 pushes the second text past a column of 150, while one ending at
    // 40 leaves it at 150.
    x = std::max(x, options.SecondColumn);
    if (!options.SecondText.IsEmpty()) {
        font->SetColor(options.SecondColor);
        canvas->TextOut(rect.Left + x, rect.Top, options.SecondText);
        x += canvas->TextWidth(options.SecondText);
    }
    // x already includes SecondColumn even when SecondText is empty: with columns 150 and 0 a
    // third text after a short main text starts at 150.
    x = std::max(x, options.ThirdColumn);
    if (!options.ThirdText.IsEmpty()) {
        font->SetColor(options.ThirdColor);
        canvas->TextOut(rect.Left + x, rect.Top, options.ThirdText);
    }
    font->SetColor(colour);
}

void MyListBoxDrawItem(TWinControl* control, int index, const TRect& rect, TOwnerDrawState state,
                       AnsiString bold_text, AnsiString main_text, AnsiString second_text,
                       AnsiString third_text, TColor main_color, TColor second_color,
                       TColor third_color, TPicture* first_picture, TPicture* second_picture) {
    ListBoxDrawItemOptions options;
    // Sets both columns to 0; the scheme colours it also sets are replaced by the caller's below,
    // and a selected item shown as selected overrides those in turn.
    ListBoxDrawItemOptionsClear(options);
    options.BoldText = bold_text;
    options.MainText = main_text;
    options.SecondText = second_text;
    options.ThirdText = third_text;
    options.MainColor = main_color;
    options.SecondColor = second_color;
    options.ThirdColor = third_color;
    options.FirstPicture = first_picture;
    options.SecondPicture = second_picture;
    MyListBoxDrawItem(control, index, rect, state, options);
}

void FixItemHeight(TControl* control) {
    // A null control fails each dynamic_cast in this function and so falls through without effect,
    // as a plain TListBox does.
    if (dynamic_cast<IListBox*>(control) || dynamic_cast<TCheckListBox*>(control)) {
        auto* list = static_cast<TListBox*>(control);
        list->SetItemHeight(FontItemHeight(list->Font()));
        return;
    }
    if (auto* combo = dynamic_cast<IComboBox*>(control)) {
        combo->SetMyOwnerDraw(true);
        const int height = FontItemHeight(combo->Font());
        if (combo->ItemHeight != height) combo->ItemHeight = height;
    }
}
