// The themed list box: the class library's list box drawn in the colour scheme's highlight
// colours over the form's background picture, which scrolls with the items.
//
// The list box draws its items itself (MyDrawItem, owner drawing) only while something differs
// from the system's look: a highlight colour, a background picture or path ellipsis; once all
// of them are back to the system's, it returns to standard drawing. A handler that a window
// set as OnDrawItem is never replaced or removed.
//
// Pictures are held by counted references (dpicture.h). User-interface thread only.
#pragma once

#include "controls/dpicture.h"
#include "platform/vcl/listbox.h"

class IListBox : public TListBox {
  public:
    explicit IListBox(TComponent* owner);

    // Published. The selection shows only while the list has the focus.
    bool HideSelection = false;
    // Published. Long items are shortened in the middle, as paths (use SetPathEllipsis).
    bool PathEllipsis = false;
    // Published (use the setters below to have owner drawing follow).
    TColor HighlightColor = clHighlight;
    TColor HighlightTextColor = clHighlightText;
    // Behind the items, scrolled with them.
    DPictureRef BackPicture;
    bool AlignToForm = true;
    // Behind the selected item; used only when tiled.
    DPictureRef HighlightBackPicture;

    // Each setter stores and then runs CheckMyOwnerDraw.
    TColor GetBColor() const { return HighlightColor; }
    void SetBColor(TColor color);
    TColor GetFColor() const { return HighlightTextColor; }
    void SetFColor(TColor color);
    DPicture* GetBImage() const { return BackPicture.Get(); }
    void SetBImage(DPicture* picture);
    DPicture* GetHImage() const { return HighlightBackPicture.Get(); }
    void SetHImage(DPicture* picture);
    void SetPathEllipsis(bool on);

    // Owner drawing on (MyDrawItem, lbOwnerDrawFixed) while a highlight colour is not the
    // system's, a background picture is set or PathEllipsis is on; otherwise back to
    // lbStandard, when MyDrawItem is the installed handler.
    void CheckMyOwnerDraw();
    // Draws an item: the control's font and brush, the highlight colours when it shows as
    // selected, the background, then the text 5 pixels in from the left (with PathEllipsis,
    // shortened to the rectangle less 5 pixels on each side).
    void MyDrawItem(TWinControl* control, int index, const TRect& rect, TOwnerDrawState state);
    // The item's background on Canvas: the picture (HighlightBackPicture for an item shown as
    // selected) tiled on the form's grid and moved up by the scrolled items, leaving the brush
    // clear for the text; without a picture the rectangle is filled with the brush.
    void DrawBackground(TWinControl* control, const TRect& rect, TOwnerDrawState state);

    // WM_ERASEBKGND paints BackPicture behind the items (else the default erase); WM_PAINT of
    // an empty list with a picture draws nothing over it.
    void WndProc(TMessage& message) override;

  private:
    // Whether an item of this state shows as selected (HideSelection asks for the focus).
    bool ShowsSelected(TOwnerDrawState state);
    int ScrollShift() const { return -TopIndex() * ItemHeight(); }
};
