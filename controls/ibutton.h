// IButton: the push button of every window. It draws itself (when it has a background
// picture, a selected look, or colours other than the standard ones) over the colour scheme's
// button picture, with an image at its left (or right) and one at its right, a hover picture
// and highlight images while the mouse is over it, embossed text while disabled, and the
// pressed look while it is held down or ButtonSelected is set. Otherwise the class library
// draws a standard button.
//
// With an image, the image stands for an arrow mark in the caption: ">>", "<<", ">" and "<"
// alone become empty, and CaptionTrim takes the mark off any other caption.
//
// The hover look needs TrackMouseEvent (icommon.h) and a hover picture; without either the
// button never shows it. Each picture is held by a counted reference
// (dpicture.h), so a colour scheme change never frees one the button still shows.
// User-interface thread only.
#pragma once

#include "controls/formpaint.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/ctlmsgs.h"

class IButton : public TBitBtn {
  public:
    explicit IButton(TComponent* owner);

    // Published.
    TColor BackgroundColor = clBtnFace;
    TColor DisabledColorA = clBtnHighlight;
    TColor DisabledColorB = clBtnShadow;
    AnsiString ImageName;
    AnsiString ImageRightName;
    bool ImageAlignRight = false;
    bool CompactWidth = false;

    DPictureRef BackPicture;
    bool AlignToForm = true;
    DPictureRef HoverBackPicture;
    DPictureRef ImagePicture;
    DPictureRef ImageHighlightPicture;
    DPictureRef ImageDisabledPicture;
    DPictureRef ImageRightPicture;
    DPictureRef ImageRightHighlightPicture;
    DPictureRef ImageRightDisabledPicture;
    bool MouseOver = false;
    bool Tracking = false;
    int HoverTime = 1000;

    bool ButtonSelected() const { return button_selected_; }
    // Stores the value and repaints at once.
    void SetButtonSelected(bool selected);
    // The colour writers do not repaint.
    TColor GetBColor() const { return BackgroundColor; }
    void SetBColor(TColor color) { BackgroundColor = color; }
    TColor GetDisabledColor1() const { return DisabledColorA; }
    void SetDisabledColor1(TColor color) { DisabledColorA = color; }
    TColor GetDisabledColor2() const { return DisabledColorB; }
    void SetDisabledColor2(TColor color) { DisabledColorB = color; }

    // The caption without its arrow mark: "<< ", "<<", "< " or "<" at the start, or " >>",
    // ">>", " >" or ">" at the end (the first that matches, in that order), else unchanged.
    static AnsiString CaptionTrim(const AnsiString& caption);
    // Draws the button on the item's context.
    void MyDrawButton112(DRAWITEMSTRUCT* item, TColor back, TColor text, TColor disabled_a,
                         TColor disabled_b);
    // Arms a hover and leave request unless one is armed.
    void BeginTracking();

    void WndProc(TMessage& message) override;

  private:
    // The image to draw of a normal, highlight and disabled picture.
    DPicture* ChooseImage(DPicture* normal, DPicture* highlight, DPicture* disabled);
    bool button_selected_ = false;
};
