// The preferences window's colour chooser as the windows below it reach it: the address book
// page's colour row and the event editor's colour box each own an owner-drawn combo box and
// a button, and call the chooser's functions with them, their own custom colour and their own
// preview picture holder. The program's wiring fills ColorChooserCalls at start with the
// functions of prefs/window/colorcombo.h.
//
// Unset entries, as a build without the preferences window sees them: fill adds the one item
// "Default Color" (translated); set selects it; get gives the colour last set (so that an
// edit elsewhere keeps the colour as it was); button_click does nothing; draw_item is not
// asked (the combo box draws its texts itself); preview does nothing.
//
// User-interface thread only.
#pragma once

#include "controls/dpicture.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/ownerdraw.h"

class TCustomComboBox;
class TIForm;
class TWinControl;
class IButton;

struct ColorChooser {
    void (*fill)(TCustomComboBox* box, TColor& custom) = nullptr;
    void (*set)(TCustomComboBox* box, TColor value, TColor& custom) = nullptr;
    TColor (*get)(TCustomComboBox* box, TColor custom) = nullptr;
    void (*button_click)(TIForm* form, TCustomComboBox* box, TColor& custom) = nullptr;
    void (*draw_item)(TWinControl* control, int index, const TRect& rect, TColor custom,
                      TOwnerDrawState state) = nullptr;
    void (*preview)(TCustomComboBox* box, IButton* button, TColor custom, DPictureRef& holder,
                    bool make_cached) = nullptr;
};
extern ColorChooser ColorChooserCalls;
