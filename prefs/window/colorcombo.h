// The colour chooser: an owner-drawn combo box that lists "Default Color", twelve named
// colours and "Custom", each with a swatch before its name, and a button beside it that opens
// the colour dialog and shows the chosen colour on its face. The windows that offer a colour
// (the address book page, the event editor) own both controls and call these functions with
// them, their own custom colour and their own preview picture holder.
//
// Colour values are 0x00BBGGRR. The value 0 means no colour chosen: it selects "Default
// Color", and "Default Color" reads back as 0. A colour picked in the dialog is kept as
// picked, also black and white:
//  - black reads back as kChosenBlack (0x02000000), a value that every drawing resolves to
//    black (ColorToRGB keeps the low 24 bits), so that it is never stored as "no colour";
//  - white, like any colour other than 0, selects "Custom" when set, never "Default Color"
//    (whose listed value is only a placeholder for the button colour it is drawn in).
//
// The list of items (ColorComboColors) is shared by every box of the program and rebuilt by
// each fill. User-interface thread only.
#pragma once

#include "controls/dpicture.h"
#include "platform/vcl/ansistring.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/ownerdraw.h"
#include "runtime/alist.h"

class TCustomComboBox;
class TIForm;
class IButton;

// One item of the list: its translated caption and its colour.
struct AColor {
    AnsiString name;
    TColor color = 0;
};

// The items of the last fill, in the order of the box's items.
extern AList<AColor> ColorComboColors;

// Black as a chosen colour: not 0 (which is "no colour"), drawn as black.
constexpr TColor kChosenBlack = 0x02000000;

// The number of items and the index of "Custom" (the last).
constexpr int kColorComboCount = 14;
constexpr int kColorComboCustom = kColorComboCount - 1;

// Fills the box with the translated captions and ColorComboColors with the items, sets custom
// to the preference last_custom_color, and selects the index selected before (the first item
// when none was).
void ColorComboFill(TCustomComboBox* box, TColor& custom);
// Selects the item of a colour: 0 the default item; a colour of a named item that item;
// any other colour "Custom", which it becomes the custom colour of.
void ColorComboSet(TCustomComboBox* box, TColor value, TColor& custom);
// The colour of the selected item: 0 for the default item or none, custom for "Custom"
// (kChosenBlack for black), else the item's colour.
TColor ColorComboGet(TCustomComboBox* box, TColor custom);
// Runs the colour dialog (owned by form) from custom. A confirmed colour selects "Custom",
// becomes custom and the preference last_custom_color, which is saved at once unless form is
// the preferences window (which saves with its Apply). The box is repainted either way.
void ColorComboButtonClick(TIForm* form, TCustomComboBox* box, TColor& custom);
// Draws one item of a themed combo box (nothing for another control): the item's colours and
// background, a swatch from 2 to 20 pixels right of the item's left edge, 2 pixels in from its
// top and bottom, with a one-pixel black frame, filled with the item's colour (custom for
// "Custom", the scheme's button colour for the default item; an index out of range counts as
// the nearest item), and the caption 22 pixels in, in "Unimportant Text Area Text" while the
// box is disabled.
void ColorComboDoDrawItem(TWinControl* control, int index, const TRect& rect, TColor custom,
                          TOwnerDrawState state);
// The caption colour that reads on the colour: white on a dark one, black on a light one.
TColor CaptionColorOver(TColor colour);
// Shows the selected colour on the button: the appearance's button picture and the window
// background colour; for an item other than the default one, the background picture tinted
// towards the colour (the cached tint with make_cached, or one found cached, else a new tint
// kept in holder), or, without a picture, the plain colour, its caption in CaptionColorOver the
// colour. The button repaints at once. The holder lets go of its earlier picture and keeps
// the new one (or none).
void ColorComboPreview(TCustomComboBox* box, IButton* button, TColor custom, DPictureRef& holder,
                       bool make_cached);
