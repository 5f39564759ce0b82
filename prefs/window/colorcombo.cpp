#include "prefs/window/colorcombo.h"

#include "appearance/applyappearance.h"
#include "appearance/colorschemes.h"
#include "appearance/pictures.h"
#include "controls/ibutton.h"
#include "controls/icombobox.h"
#include "lang/controltree.h"
#include "platform/vcl/stdctrls.h"
#include "prefs/store/preferences.h"
#include "prefs/window/prefswindow.h"
#include "runtime/dialogs.h"
#include "runtime/translate.h"

AList<AColor> ColorComboColors;

namespace {

struct Row {
    const char* caption;
    TColor color;
};

// The items in the order of the box. The first and last colours are placeholders: the
// default item is drawn in the scheme's button colour and "Custom" in the custom colour.
constexpr Row kRows[kColorComboCount] = {
    {"Default Color", 0xFFFFFF}, {"Red", 0x0000FF},    {"Green", 0x008000},  {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},          {"Purple", 0x800080}, {"Orange", 0x007FFF}, {"Olive", 0x008080},
    {"Maroon", 0x000080},        {"Aqua", 0xFFFF00},   {"Lime", 0x00FF00},   {"Navy", 0x800000},
    {"Fuchsia", 0xFF00FF},       {"Custom", 0xFFFFFF},
};

// A picked colour as it is kept: black as kChosenBlack, any other as it is.
TColor Kept(TColor color) {
    return (color & 0x00FFFFFF) == 0 && (color & 0xFF000000) == 0 ? kChosenBlack : color;
}

} // namespace

void ColorComboFill(TCustomComboBox* box, TColor& custom) {
    const int selected = box->ItemIndex();
    box->Items()->Clear();
    ColorComboColors.Clear();
    custom = Preferences ? Preferences->last_custom_color : kRows[kColorComboCustom].color;
    for (const Row& row : kRows) {
        AColor item;
        item.name = alang_get(row.caption);
        item.color = row.color;
        ColorComboColors.Add(item);
        box->Items()->Add(item.name);
    }
    box->SetItemIndex(selected >= 0 && selected < kColorComboCount ? selected : 0);
}

void ColorComboSet(TCustomComboBox* box, TColor value, TColor& custom) {
    if (value == 0) {
        box->SetItemIndex(0);
        return;
    }
    // The named colours only: the default item's listed white is a placeholder, and a white
    // picked in the dialog stays white.
    int found = -1;
    for (int i = 1; i < kColorComboCustom; i++)
        if (kRows[i].color == value) found = i;
    if (found >= 0) {
        box->SetItemIndex(found);
        return;
    }
    custom = value;
    box->SetItemIndex(kColorComboCustom);
}

TColor ColorComboGet(TCustomComboBox* box, TColor custom) {
    const int index = box->ItemIndex();
    if (index <= 0 || index >= kColorComboCount) return 0;
    if (index == kColorComboCustom) return Kept(custom);
    return kRows[index].color;
}

void ColorComboButtonClick(TIForm* form, TCustomComboBox* box, TColor& custom) {
    int colour = ColorToRGB(custom);
    if (MyColorDialog(form, colour)) {
        box->SetItemIndex(kColorComboCustom);
        custom = Kept(colour);
        if (Preferences) {
            Preferences->last_custom_color = custom;
            if (!dynamic_cast<TPreferencesWindow*>(form)) Preferences->Save();
        }
    }
    ComponentInvalidateAndUpdate(box);
}

void ColorComboDoDrawItem(TWinControl* control, int index, const TRect& rect, TColor custom,
                          TOwnerDrawState state) {
    auto* box = dynamic_cast<IComboBox*>(control);
    if (!box) return;
    AnsiString caption;
    if (index >= 0 && index < box->Items()->Count()) caption = box->Items()->Get(index);
    TCanvas* canvas = box->Canvas();
    ComboColorFix(canvas, state, control, rect);
    TFont* font = canvas->Font();
    const TColor font_colour = font->Color();
    const bool disabled = !box->Enabled();
    if (disabled) font->SetColor(ColorUnimportantTextAreaText());

    const int item = index < 0 ? 0 : index >= kColorComboCount ? kColorComboCustom : index;
    TColor swatch_colour = kRows[item].color;
    if (item == kColorComboCustom)
        swatch_colour = custom;
    else if (item == 0)
        swatch_colour = ColorSchemeButtonAverageColor();
    const TRect swatch(rect.Left + 2, rect.Top + 2, rect.Left + 20, rect.Bottom - 2);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(swatch_colour);
    canvas->FillRect(swatch);
    canvas->Brush()->SetColor(clBlack);
    canvas->FrameRect(swatch);

    CanvasColorFix(canvas, state, control);
    if (box->BackPicture) canvas->Brush()->SetStyle(bsClear);
    if (disabled) font->SetColor(ColorUnimportantTextAreaText());
    canvas->TextOut(rect.Left + 22, rect.Top, caption);
    if (disabled) font->SetColor(font_colour);
}

TColor CaptionColorOver(TColor colour) {
    const TColor rgb = ColorToRGB(colour);
    const int r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    // Perceived brightness (ITU-R BT.601 weights): below the middle, black would be dark on
    // dark.
    return 299 * r + 587 * g + 114 * b < 128 * 1000 ? clWhite : clBlack;
}

void ColorComboPreview(TCustomComboBox* box, IButton* button, TColor custom, DPictureRef& holder,
                       bool make_cached) {
    button->BackPicture = GetBackgroundImage();
    button->SetBColor(ColorWindowBackground());
    // The scheme's window text, which reads on its window ground (the system's black would be
    // lost on a dark scheme's).
    button->Font()->SetColor(ColorWindowText());
    DPictureRef made;
    if (box->ItemIndex() > 0) {
        const int colour = ColorToRGB(ColorComboGet(box, custom));
        // The caption stays readable on the colour it is shown over: white on a dark one.
        button->Font()->SetColor(CaptionColorOver(colour));
        if (button->BackPicture) {
            DPictureRef tinted = make_cached ? ColorSchemeAdjustedTowardsImage(colour)
                                             : ColorSchemeAdjustedTowardsImageFind(colour);
            if (tinted) {
                button->BackPicture = tinted;
            } else {
                DPictureRef background = ColorSchemeBackgroundImage();
                if (DPicture* copy = CopyPicture(background.Get())) {
                    AdjustPictureTowardsColor(copy, ColorSchemeBackgroundAverageColor(), colour);
                    made = DPictureRef::Adopt(copy);
                    button->BackPicture = made;
                }
            }
        } else {
            button->SetBColor(colour);
        }
    }
    button->Repaint();
    holder = made;
}
