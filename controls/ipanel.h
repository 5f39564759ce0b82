// The themed containers: the panel, scroll box, tab sheet and page control of the class
// library made to show the background picture (formpaint.h) behind everything they hold.
//
// - IPanel draws its bevels and caption over the picture (the caption always centred, whatever
//   Alignment says) and repaints its whole control tree when it moves or changes size, and
//   itself at once when its caption changes. The calendar's event panels derive from it and
//   call its handlers as their inherited handling.
// - IScrollBox moves its picture with its content (the grid is moved back by the scroll
//   positions).
// - ITabSheet only erases with the picture.
// - IPageControl draws its tab captions itself: a tab sheet's Tag below 0 draws the whole
//   caption bold, a Tag n above 0 the caption from its n-th character on (leading blanks
//   dropped) in bold after the part before it in normal weight, the two centred together as
//   one line; 0 normal weight. Tabs are matched to pages over the visible tabs only.
//
// Pictures are held by counted references (dpicture.h). Without one every class paints like
// its base. User-interface thread only.
#pragma once

#include "controls/formpaint.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"

class IPanel : public TPanel {
  public:
    explicit IPanel(TComponent* owner);
    DPictureRef BackPicture;
    bool AlignToForm = true;

    // clBtnHighlight over clBtnShadow, swapped for a lowered bevel.
    void FetchBevelColors(TPanelBevel cut, TColor& top, TColor& bottom);
    TCanvas* MyGetCanvas() { return Canvas(); }

    // The handlers (the base's handling included), for subclasses that handle the same
    // messages themselves.
    void WMEraseBkgnd2(TMessage& message);
    void WMSetText(TMessage& message);
    void WMMove(TMessage& message);
    void WMSize(TMessage& message);
    void WndProc(TMessage& message) override;

  protected:
    void Paint() override;
};

class IScrollBox : public TScrollBox {
  public:
    explicit IScrollBox(TComponent* owner);
    DPictureRef BackPicture;
    bool AlignToForm = true;
    void WndProc(TMessage& message) override;
};

class ITabSheet : public TTabSheet {
  public:
    explicit ITabSheet(TComponent* owner);
    DPictureRef BackPicture;
    bool AlignToForm = true;
    void WndProc(TMessage& message) override;
};

class IPageControl : public TPageControl {
  public:
    // Owner-drawn from the start, with DDrawTab as its tab drawing.
    explicit IPageControl(TComponent* owner);
    DPictureRef BackPicture;
    bool AlignToForm = true;

    // The colour of the canvas's brush while tabs are drawn (the appearance layer sets it).
    TColor GetBColor() const { return bcolor_; }
    void SetBColor(TColor color) { bcolor_ = color; }
    // Nothing to do: the page control is always owner-drawn.
    void CheckOwnerDraw() {}
    // Draws the caption of visible tab `tab` in rect (see the top of this file); `active`
    // plays no part.
    void DDrawTab(TCustomTabControl* control, int tab, const TRect& rect, bool active);

    void WndProc(TMessage& message) override;

  private:
    TColor bcolor_ = clBtnFace;
};
