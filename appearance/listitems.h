// Owner-drawn list items and the item heights of list and combo boxes, as the windows' list
// boxes and the preferences window's boxes use them.
//
// MyListBoxDrawItem draws one list box item from a ListBoxDrawItemOptions record, every text at
// the item's top, x counted from the item's left edge:
//   - the item's background and colours by its selection (ListBoxColorFix,
//     applyappearance.h); a selected item shown as selected (no HideSelection, or the item
//     has the focus) draws all its texts in "Selected Text";
//   - from x = 2: BoldText in bold in the colour the selection gave, then FirstPicture and
//     SecondPicture, each centred on the item's middle, then MainText in MainColor;
//   - SecondText in SecondColor at the larger of x and SecondColumn, then ThirdText in
//     ThirdColor at the larger of x and ThirdColumn (an empty text takes no room).
// The canvas's font colour and style and the control's ParentFont are what they were after
// the item is drawn.
//
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/ownerdraw.h"

class TControl;
class TPicture;
class TWinControl;

// What one owner-drawn list box item shows (see the top of this file). The pictures are not
// owned.
struct ListBoxDrawItemOptions {
    AnsiString BoldText;
    AnsiString MainText;
    AnsiString SecondText;
    AnsiString ThirdText;
    TColor MainColor = clWindowText;
    TColor SecondColor = clGrayText;
    TColor ThirdColor = clGrayText;
    TPicture* FirstPicture = nullptr;
    TPicture* SecondPicture = nullptr;
    // Smallest offsets from the item's left edge at which SecondText and ThirdText start.
    int SecondColumn = 0;
    int ThirdColumn = 0;
};

// Empty texts, no pictures, columns 0; MainColor "Text Area Text", SecondColor and ThirdColor
// "Unimportant Text Area Text" (the current scheme's).
void ListBoxDrawItemOptionsClear(ListBoxDrawItemOptions& options);

// Draws one item of a list box (TListBox or IListBox) on its canvas; the index is not used.
// Nothing for another control.
void MyListBoxDrawItem(TWinControl* control, int index, const TRect& rect, TOwnerDrawState state,
                       ListBoxDrawItemOptions options);
// The same from the texts, colours and pictures given (both column offsets 0).
void MyListBoxDrawItem(TWinControl* control, int index, const TRect& rect, TOwnerDrawState state,
                       AnsiString bold_text, AnsiString main_text, AnsiString second_text,
                       AnsiString third_text, TColor main_color, TColor second_color,
                       TColor third_color, TPicture* first_picture, TPicture* second_picture);

// A themed list box's item height becomes FontItemHeight of its font (fonts.h); a themed combo
// box draws its own items and takes that height when it differs. Other controls are left alone.
void FixItemHeight(TControl* control);
