// The older generation of the control library's controls, kept as its earlier interface: no
// window of the program places them. Each is the forerunner of a themed control that the
// program uses, without background pictures:
//   - DButton (IButton's forerunner): a push button drawn in its own colours; the class
//     library draws it while it has the standard colours.
//   - DCheckBox (ICheckBox's): a transparent check box: it erases nothing and its caption is
//     drawn without a background, so that whatever lies behind it shows.
//   - DHeaderControl (IHeaderControl's): header sections in their own colour with sort arrows
//     (sections 0 to 99), captions cut with "..." to fit.
//   - DHotKey (IHotKey's): the hot key box in its own colours, naming its shortcut as IHotKey
//     does; here it is IHotKey itself, which draws no picture either.
//   - DPageControl (IPageControl's): owner-drawn tabs filled with the tab colour, the caption
//     of each visible page centred, bold when the page's Tag is above 0.
//
// Choices, and why:
//   - The other classes of that generation (the list and combo boxes, the tab sheet, the rich
//     edit with links on the rich edit 1.0 window and the month calendar) are not offered:
//     nothing uses them, and their successors cover them.
//
// User-interface thread only.
#pragma once

#include "controls/ihotkey.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/ctlmsgs.h"
#include "platform/vcl/headerctrl.h"
#include "platform/vcl/stdctrls.h"

class DButton : public TBitBtn {
  public:
    explicit DButton(TComponent* owner);
    ~DButton() override;

    TColor BackgroundColor = clBtnFace;
    TColor DisabledColorA = clBtnHighlight;
    TColor DisabledColorB = clBtnShadow;

    TColor GetBColor() const { return BackgroundColor; }
    void SetBColor(TColor color) { BackgroundColor = color; }
    TColor GetDisabledColor1() const { return DisabledColorA; }
    void SetDisabledColor1(TColor color) { DisabledColorA = color; }
    TColor GetDisabledColor2() const { return DisabledColorB; }
    void SetDisabledColor2(TColor color) { DisabledColorB = color; }

    // Draws the button on the item's context: a raised edge (sunken while pressed), the inside
    // in BackgroundColor, a focus rectangle 4 pixels in while focused, the caption centred on
    // one line (one pixel down and right while pressed); a disabled caption in DisabledColorA
    // one pixel down and right, then in DisabledColorB in place.
    void DrawButton(DRAWITEMSTRUCT* item);

    void WndProc(TMessage& message) override;
};

class DCheckBox : public TCheckBox {
  public:
    explicit DCheckBox(TComponent* owner);
    ~DCheckBox() override;
    void WndProc(TMessage& message) override;

  protected:
    // WS_EX_TRANSPARENT.
    void CreateParams(TCreateParams& params) override;
};

class DHeaderControl : public THeaderControl {
  public:
    static constexpr int kArrowSections = 100;

    explicit DHeaderControl(TComponent* owner);
    ~DHeaderControl() override;

    TColor ArrowLightColor = clWhite;
    TColor ArrowDarkColor = static_cast<TColor>(0x808080);
    // 0 no arrow, 1 arrow up, anything else arrow down.
    int SortArrows[kArrowSections] = {};

    // The sections' colour (clBtnFace at construction); stores it and runs CheckOwnerDraw.
    TColor GetBColor() const { return section_colour_; }
    void SetBColor(TColor color);
    // Stores the arrow of a section 0 to 99 (others are ignored) and runs CheckOwnerDraw.
    void SetArrow(int index, int value);
    // Each of the first 100 sections is owner-drawn when it has an arrow or the section colour
    // is not clBtnFace, else drawn as text.
    void CheckOwnerDraw();
    void DDrawSection(THeaderControl* control, THeaderSection* section, const TRect& rect,
                      bool pressed);

  private:
    TColor section_colour_ = clBtnFace;
};

class DHotKey : public IHotKey {
  public:
    explicit DHotKey(TComponent* owner) : IHotKey(owner) {}
};

class DPageControl : public TPageControl {
  public:
    // Owner-drawn from the start, with DDrawTab as its tab drawing.
    explicit DPageControl(TComponent* owner);
    ~DPageControl() override;

    // The tab colour (clBtnFace at construction).
    TColor GetBColor() const { return tab_colour_; }
    void SetBColor(TColor color) { tab_colour_ = color; }
    // Fills the tab with the tab colour and draws the caption of visible page `tab`.
    void DDrawTab(TCustomTabControl* control, int tab, const TRect& rect, bool active);

  private:
    TColor tab_colour_ = clBtnFace;
};
