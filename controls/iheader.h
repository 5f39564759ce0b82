// Caption bars and header controls.
//
// IHeader is a caption bar: a panel that shows its caption (5 pixels in from the left) over
// the background picture, and after it one of: a small menu arrow (a press reports OnDoMenu),
// the close picture (a release reports OnDoClose), or, for an expand box, the expand or
// contract picture (each release toggles IsExpanded and reports OnExpand). The close picture
// wins over the expand box's pictures; the picture is centred in the room right of the
// caption. While the mouse is over the bar it shows HoverBackPicture and reports OnMouseOver
// (needs TrackMouseEvent, icommon.h; without it clicks and events still work).
//
// IHeaderControl is a header control whose sections draw themselves over the picture or in
// BColor, cut their captions with "..." to fit the section less 12 pixels (and 9 more with a
// sort arrow), and show a sort arrow per section (sections 0 to 99; others never get one).
//
// Pictures are held by counted references (dpicture.h). User-interface thread only.
#pragma once

#include "controls/formpaint.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/headerctrl.h"

class IHeader;

using THeaderEvent = Closure<void(IHeader* sender, bool value)>;
using TMouseOverEvent = Closure<void(TObject* sender, bool over)>;

// Draws a triangle outline of the given size centred on (x, y): pointing up, the base and
// right side in `first` and the left side in `second`; pointing down, the top and left side
// in `second` and the right side in `first`. The pen colour is restored.
void DrawArrowMark(TCanvas* canvas, bool up, int x, int y, int size, TColor first, TColor second);
// A header section's caption cut from its end, with "...", to fit room pixels (never below one
// character), and the rectangle it is drawn in: 6 pixels in, one down and right while pressed.
AnsiString FitSectionCaption(TCanvas* canvas, AnsiString caption, int room);
RECT SectionTextRect(const TRect& section, bool pressed);

class IHeader : public TPanel {
  public:
    explicit IHeader(TComponent* owner);
    ~IHeader() override;

    bool ShowMenuImage = false;
    bool ShowCloseImage = false;
    bool IsExpandBox = false;
    bool IsExpanded = false;
    THeaderEvent OnDoMenu;
    THeaderEvent OnDoClose;
    THeaderEvent OnExpand;
    // Picture file names that the appearance layer loads.
    AnsiString CloseImageName;
    AnsiString ExpandImageName;
    AnsiString ContractImageName;
    TMouseOverEvent OnMouseOver;

    DPictureRef BackPicture;
    DPictureRef HoverBackPicture;
    DPictureRef CloseImage;
    DPictureRef ExpandImage;
    DPictureRef ContractImage;
    bool AlignToForm = true;
    bool MouseOver = false;
    bool Tracking = false;

    void MouseTrackingInit();
    // Sets MouseOver; on a change reports OnMouseOver and repaints.
    void MouseOverDo(bool over);
    // Arms a leave request unless one is armed.
    void BeginTracking();
    // Paints now.
    void MyPaint() { Repaint(); }
    TCanvas* MyGetCanvas() { return Canvas(); }
    void FetchBevelColors(TPanelBevel cut, TColor& top, TColor& bottom);

    void WndProc(TMessage& message) override;

  protected:
    void Paint() override;

  private:
    DPicture* Background() { return (MouseOver ? HoverBackPicture : BackPicture).Get(); }
    bool pressed_ = false;
};

class IHeaderControl : public THeaderControl {
  public:
    explicit IHeaderControl(TComponent* owner);

    static constexpr int kArrowSections = 100;
    TColor ArrowColor1 = static_cast<TColor>(0xFFFFFF);
    TColor ArrowColor2 = static_cast<TColor>(0x808080);
    DPictureRef BackPicture;
    bool AlignToForm = true;
    // 0 no arrow, 1 arrow up, anything else arrow down.
    int ArrowState[kArrowSections] = {};

    // Stores the state of a section below 100 (others are ignored) and runs CheckOwnerDraw.
    void SetArrow(int section, int state);
    TColor GetBColor() const { return bcolor_; }
    // Stores the colour and runs CheckOwnerDraw.
    void SetBColor(TColor color);
    // Each of the first 100 sections is owner-drawn when it has an arrow, BColor is not
    // clBtnFace or a picture is set; plain text otherwise.
    void CheckOwnerDraw();
    void DDrawSection(THeaderControl* control, THeaderSection* section, const TRect& rect,
                      bool pressed);

    void WndProc(TMessage& message) override;

  private:
    TColor bcolor_ = clBtnFace;
};
