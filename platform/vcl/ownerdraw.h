// The state of an owner-drawn item (a menu item, a list box line): which of its states the
// owner's drawing handler is asked to show. The bits are the class library's.
#pragma once

#include "platform/vcl/closure.h"
#include "platform/vcl/graphics.h"

enum TOwnerDrawStateBit : unsigned {
    odSelected = 0x0001, // the item is the selected one (a menu's highlighted item)
    odGrayed = 0x0002,   // shown greyed
    odDisabled = 0x0004, // cannot be chosen
    odChecked = 0x0008,  // carries a check mark
    odFocused = 0x0010,  // has the keyboard focus
    odDefault = 0x0020,  // the default item
    odHotLight = 0x0040, // under the mouse in a menu bar (hot tracking)
    odInactive = 0x0080, // its window is not active
    odNoAccel = 0x0100,  // accelerator marks are not to be shown
    odNoFocusRect = 0x0200,
    odComboBoxEdit = 0x1000,
};
// A set of TOwnerDrawStateBit values.
using TOwnerDrawState = unsigned;

// The state of a tree node line or a list row being custom-drawn: a set of these bits.
using TCustomDrawState = unsigned;
constexpr TCustomDrawState cdsSelected = 0x001;
constexpr TCustomDrawState cdsGrayed = 0x002;
constexpr TCustomDrawState cdsDisabled = 0x004;
constexpr TCustomDrawState cdsChecked = 0x008;
constexpr TCustomDrawState cdsFocused = 0x010;
constexpr TCustomDrawState cdsDefault = 0x020;
constexpr TCustomDrawState cdsHot = 0x040;
constexpr TCustomDrawState cdsMarked = 0x080;
constexpr TCustomDrawState cdsIndeterminate = 0x100;

class TWinControl;

// Draws item Index of a list box or combo box into Rect of the control's Canvas. Before the
// call the canvas holds the control's font and a brush of its colour (the highlight colours
// for a selected item); the handler fills the rectangle itself.
using TDrawItemEvent =
    Closure<void(TWinControl* Control, int Index, const TRect& Rect, TOwnerDrawState State)>;
