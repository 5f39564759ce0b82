// The themed combo box: the class library's combo box with its items drawn in the colour
// scheme's highlight and disabled-text colours over the form's background picture, and a
// drop-down list as long as the screen allows.
//
// A drop-down or drop-down list box draws its items itself (MyDrawItem, installed when its
// window is made) unless a window set its own OnDrawItem; simple and owner-drawn styles keep
// their own drawing. Before every drop-down the list's length is fitted to the larger room
// above or below the box.
//
// Choices, and why: the dropped list's sideways nudge (the private
// message WM_USER + 1800, which no part of the program sends) is left out; the class library
// sends no colour request for a combo box's edit, so the edit of a drop-down box keeps its
// own background.
//
// Pictures are held by counted references (dpicture.h). User-interface thread only.
#pragma once

#include "controls/dpicture.h"
#include "platform/vcl/stdctrls.h"

class IComboBox : public TComboBox {
  public:
    explicit IComboBox(TComponent* owner);

    // Published.
    TColor HighlightColor = clHighlight;
    TColor HighlightTextColor = clHighlightText;
    TColor DisabledTextColor = clGrayText;
    DPictureRef BackPicture;
    // Behind the selected item, when BackPicture is set.
    DPictureRef HighlightBackPicture;
    bool AlignToForm = true;

    TColor GetBColor() const { return HighlightColor; }
    void SetBColor(TColor color);
    TColor GetFColor() const { return HighlightTextColor; }
    void SetFColor(TColor color);
    TColor GetDColor() const { return DisabledTextColor; }
    void SetDColor(TColor color);
    // Has no effect: the window decides owner drawing when it is made (CreateParams).
    void CheckMyOwnerDraw() {}
    // On: MyDrawItem becomes OnDrawItem unless a handler is set; off: MyDrawItem is removed
    // when it is the handler.
    void SetMyOwnerDraw(bool on);
    // Draws an item: the control's font and brush, the highlight colours for a selected item,
    // DisabledTextColor for a disabled one, the background, and the text 2 pixels in.
    void MyDrawItem(TWinControl* control, int index, const TRect& rect, TOwnerDrawState state);
    // The item's background on the canvas: BackPicture (HighlightBackPicture for a selected
    // item, when set) on the form's grid, then a clear brush for the text; without a picture
    // the rectangle is filled with the canvas's brush.
    void DrawBackground(TCanvas* canvas, const TRect& rect, TOwnerDrawState state);
    // Post or send WM_MYINVALIDATE to the box, each only while BackPicture is set.
    void MyInvalidateSoon();
    void MyInvalidateNow();
    // Fits DropDownCount to the room on the screen (OnDropDown, before every drop-down).
    void MyOnDropDown(TObject* sender);
    // Hands the message to the box's window procedure.
    void SubClassWndProc(TMessage& message) { WndProc(message); }
    void ClearEditRect(void*) {}

    void WndProc(TMessage& message) override;

  protected:
    void CreateParams(TCreateParams& params) override;
};
