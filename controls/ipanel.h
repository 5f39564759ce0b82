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
// - IPageControl draws its tabs' faces itself, inside the frames, in its tab colour (BColor),
//   and their captions over them: a tab sheet's Tag below 0 draws the whole
//   caption bold, a Tag n above 0 the caption from its n-th character on (leading blanks
//   dropped) in bold after the part before it in normal weight, the two centred together as
//   one line; 0 normal weight. Tabs are matched to pages over the visible tabs only.
//   It can also be a dock site for whole forms and show a close button (see the docking part
//   of the class below).
//
// Pictures are held by counted references (dpicture.h). Without one every class paints like
// its base. User-interface thread only.
#pragma once

#include <memory>
#include <vector>

#include "controls/formpaint.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/docking.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/splitter.h"
#include "platform/vcl/timers.h"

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

class IPageControl;
// Whether a form may dock (a handler that sets Allow to false refuses it).
using TDockFormQuery = Closure<void(IPageControl* Sender, TForm* Form, bool& Allow)>;
using TDockFormEvent = Closure<void(IPageControl* Sender, TForm* Form)>;

class IPageControl : public TPageControl, public TDockSite {
  public:
    // Owner-drawn from the start, with DDrawTab as its tab drawing.
    explicit IPageControl(TComponent* owner);
    // Frees the dock timer and the close button and forgets the docked forms (which stay with
    // their pages, owned as before).
    ~IPageControl() override;
    DPictureRef BackPicture;
    bool AlignToForm = true;

    // The colour of the tabs' faces (the appearance layer sets it).
    TColor GetBColor() const { return bcolor_; }
    void SetBColor(TColor color) { bcolor_ = color; }
    // Nothing to do: the page control is always owner-drawn.
    void CheckOwnerDraw() {}
    // Draws the caption of visible tab `tab` in rect (see the top of this file); `active`
    // plays no part.
    void DDrawTab(TCustomTabControl* control, int tab, const TRect& rect, bool active);

    // --- docking ----------------------------------------------------------------------------
    // SetDockingControl(splitter) makes the page control a dock site: aligned to the client
    // area, the splitter (which the caller places on the same parent) hidden, its own least
    // width and height 50. Forms dropped on it (DragDockDrop, docking.h) become its pages, in
    // docking order. While it holds no page and fills its parent, a drop docks it to the side
    // whose edge is nearest the drop point (GetDockPosition): it takes that alignment with the
    // size remembered for it (150 pixels until the user or code sizes it; widths for left and
    // right, heights for top and bottom, remembered from WM_SIZE) and shows the splitter
    // beside it; otherwise it keeps its side. Every dock, undock and page change starts a
    // one-millisecond timer (DockCheckSoon); when it fires (DockMenuCheck) the active docked
    // form's menu is merged (OnMenuMerge) and the other docked forms' menus unmerged
    // (OnMenuUnMerge, in docking order), and when no form is left the splitter is hidden and
    // the page control fills the client area again.
    void SetDockingControl(TSplitter* splitter);
    TSplitter* DockingControl() const { return splitter_; }
    // Docks to a side (alTop, alBottom, alLeft, alRight) with that side's remembered size and
    // shows the splitter beside it; alClient or alNone fills the client area and hides the
    // splitter.
    void SetDockPosition(TAlign align);
    // The side whose edge is nearest to pos (client coordinates; on a tie top, then bottom,
    // left, right), and in outline the half of the client area nearest that edge: what a drag
    // outline covers when a form dropped there docks to that side.
    TAlign GetDockPosition(const TPoint& pos, TRect& outline);
    // Docks the form as a new page (its caption the tab's), makes that page active, reports
    // it (OnDocked) and starts the timer. A form that is docked already is only made active.
    // OnCanDock may refuse.
    void DockDo(TForm* form);
    // Takes the form's page away and floats the form again at the bounds it had before it was
    // docked, shown (OnUnDock may keep it); reports it (OnUndocked) and starts the timer.
    void UndockDo(TForm* form);
    bool IsDocked(TForm* form) const;
    int DockedCount() const { return static_cast<int>(docked_.size()); }
    TForm* DockedForm(int i) const { return docked_.at(static_cast<size_t>(i)).form; }
    // The docked form on the active page; null when none.
    TForm* ActiveDockedForm() const;
    void SetActiveDockedForm(TForm* form);
    // A docked form was closed: its page goes and the form floats again, hidden.
    void DockedFormClosed(TForm* form);
    void DockCheckSoon();
    void DockMenuCheck(TObject* sender);
    void DockMenuMerge(TForm* form);
    void DockMenuUnMerge(TForm* form);
    // The sizes remembered for the sides.
    int DockedWidth() const { return docked_width_; }
    int DockedHeight() const { return docked_height_; }
    // Adds (or removes) the 10 by 10 close button at the top right, 2 pixels from the top and
    // 12 from the right edge, drawn like a window caption's close box.
    void SetCloseButton(bool on);
    TControl* CloseButton() const { return close_button_.get(); }
    // Closes the active docked form after floating it off screen; a form that refuses to
    // close is docked again.
    void CloseButtonClick(TObject* sender);

    // The dock site's and the page control's events, which SetDockingControl installs (the
    // page change events only where the window has set none).
    void PageControl1DockOver(TObject* sender, TDragDockObject* source, int x, int y,
                              TDragState state, bool& accept);
    void PageControl1DockDrop(TObject* sender, TDragDockObject* source, int x, int y);
    void PageControl1UnDock(TObject* sender, TControl* client, TWinControl* new_target,
                            bool& allow);
    void PageControl1Change(TObject* sender);
    void PageControl1Changing(TObject* sender, bool& allow);

    TDockFormQuery OnCanDock;
    TDockFormEvent OnDocked;
    TDockFormEvent OnUndocked;
    TDockFormEvent OnMenuMerge;
    TDockFormEvent OnMenuUnMerge;

    void SetBounds(int left, int top, int width, int height) override;
    void WndProc(TMessage& message) override;

  protected:
    void Notification(TComponent* component, TOperation operation) override;

  private:
    struct Docked {
        TForm* form;
        TTabSheet* sheet;
        TRect float_bounds;
    };
    int IndexOfDocked(TForm* form) const;
    bool MayDock(TForm* form);
    // Docks without asking OnCanDock.
    void DockIn(TForm* form);
    // Takes the form off its page; the form keeps no parent and is not shown.
    void TakeOut(TForm* form);
    TColor bcolor_ = clBtnFace;
    std::vector<Docked> docked_;
    TSplitter* splitter_ = nullptr;
    std::unique_ptr<TTimer> dock_timer_;
    std::unique_ptr<TControl> close_button_;
    int docked_width_ = 150;
    int docked_height_ = 150;
    // While the page control changes its own side, its sizes are not remembered.
    bool placing_ = false;
};
