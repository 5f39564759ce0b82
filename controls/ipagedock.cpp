// The page control as a dock site for forms, and its close button (see ipanel.h).
#include <algorithm>

#include "controls/ipanel.h"
#include "platform/vcl/gdi.h"

namespace {

// Keeps forms as pages of a page control, with one docked_ entry for each form that holds its
// sheet and the bounds it had while floating. DockIn makes the page and the entry, and TakeOut
// undoes both and leaves the form hidden for its caller to show, close or leave alone. A form
// destroyed while docked is cleaned up by Notification instead. Page and form changes take effect
// at once, but menu merging and giving up an empty site's side wait for a short timer that
// DockCheckSoon restarts and DockMenuCheck answers.
constexpr int kLeastSize = 50;
constexpr int kCloseSize = 10;

// A window caption's close box in small: a raised square with a cross.
class PageCloseButton : public TGraphicControl {
  public:
    // No component owner is passed because close_button_ holds and deletes the button; the
    // argument serves just as the target of the click.
    explicit PageCloseButton(IPageControl* owner) : TGraphicControl(nullptr) {
        OnClick = TNotifyEvent(owner, &IPageControl::CloseButtonClick);
    }

  protected:
    void Paint() override {
        TCanvas* c = Canvas();
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(clBtnFace);
        c->FillRect(ClientRect());
        RECT r{0, 0, Width(), Height()};
        DrawEdge(c->Handle(), &r, EDGE_RAISED, BF_RECT);
        c->Pen()->SetColor(clBtnText);
        // The cross's two strokes, two pixels thick, inside the edge.
        for (int d = 0; d < 2; ++d) {
            // LineTo leaves its end point undrawn. In the 10 by 10 button the first pass therefore
            // covers (2,2) to (7,7) and (7,2) to (2,7), and the second lies one pixel beside it.
            c->MoveTo(2 + d, 2);
            c->LineTo(Width() - 2, Height() - 2 - d);
            c->MoveTo(Width() - 3 - d, 2);
            c->LineTo(1, Height() - 2 - d);
        }
    }
};

} // namespace

IPageControl::~IPageControl() {
    // The timer goes first, so that no check can run on a half-destroyed page control.
    dock_timer_.reset();
    close_button_.reset();
    // The forms are not deleted here and may live longer, so they must stop reporting to this
    // object.
    for (const Docked& d : docked_)
        d.form->RemoveFreeNotification(this);
    docked_.clear();
    if (splitter_) splitter_->RemoveFreeNotification(this);
}

// A form freed while docked arrives here, without TakeOut and without an OnUndocked call. Pointers
// are compared and nothing more, since the component is already being destroyed.
void IPageControl::Notification(TComponent* component, TOperation operation) {
    TPageControl::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == splitter_) splitter_ = nullptr;
    for (size_t i = 0; i < docked_.size(); ++i) {
        if (docked_[i].form != component) continue;
        // The form has already left its page; the empty page goes too.
        TTabSheet* sheet = docked_[i].sheet;
        // The entry goes before its sheet is deleted, so that nothing run by the deletion finds an
        // entry with a dead sheet.
        docked_.erase(docked_.begin() + static_cast<long>(i));
        delete sheet;
        DockCheckSoon();
        return;
    }
}

// Turns the control into a dock site; the splitter may be null, and then sides work without one.
// The three docking events are overwritten, whereas OnChange and OnChanging handlers set earlier
// are kept.
void IPageControl::SetDockingControl(TSplitter* splitter) {
    if (splitter_) splitter_->RemoveFreeNotification(this);
    splitter_ = splitter;
    if (splitter_) {
        splitter_->FreeNotification(this);
        splitter_->Hide();
    }
    DockSite = true;
    OnDockOver = TDockOverEvent(this, &IPageControl::PageControl1DockOver);
    OnDockDrop = TDockDropEvent(this, &IPageControl::PageControl1DockDrop);
    OnUnDock = TUnDockEvent(this, &IPageControl::PageControl1UnDock);
    if (!OnChange) OnChange = TNotifyEvent(this, &IPageControl::PageControl1Change);
    if (!OnChanging) OnChanging = TTabChangingEvent(this, &IPageControl::PageControl1Changing);
    placing_ = true;
    SetAlign(alClient);
    placing_ = false;
    // DockSite is set by now, so this pass through SetBounds raises a width or height under 50 to
    // 50.
    SetBounds(left_, top_, width_, height_);
}

void IPageControl::SetBounds(int left, int top, int width, int height) {
    if (DockSite) {
        width = std::max(width, kLeastSize);
        height = std::max(height, kLeastSize);
    }
    TPageControl::SetBounds(left, top, width, height);
}

// Any alignment other than the four sides counts as alClient. The alignment is set before the
// size, because under alClient the parent's area decides the size.
void IPageControl::SetDockPosition(TAlign align) {
    bool side = align == alTop || align == alBottom || align == alLeft || align == alRight;
    placing_ = true;
    SetAlign(side ? align : alClient);
    if (align == alTop || align == alBottom) SetHeight(docked_height_);
    if (align == alLeft || align == alRight) SetWidth(docked_width_);
    placing_ = false;
    if (!splitter_) return;
    if (!side) {
        splitter_->Hide();
        return;
    }
    // The splitter goes after the page control in the alignment order: on its far side.
    splitter_->SetVisible(false);
    splitter_->SetAlign(align);
    bool horizontal = align == alLeft || align == alRight;
    // Thickness is measured across the bar. With the page control at 0 to 150 on the left, the
    // splitter starts at 150; on the right it starts its own thickness before the page control's
    // left edge.
    int thick = horizontal ? splitter_->Width() : splitter_->Height();
    switch (align) {
    case alLeft:
        splitter_->SetLeft(Left() + Width());
        break;
    case alRight:
        splitter_->SetLeft(Left() - thick);
        break;
    case alTop:
        splitter_->SetTop(Top() + Height());
        break;
    default:
        splitter_->SetTop(Top() - thick);
        break;
    }
    splitter_->Show();
}

// Picks the side whose edge is nearest to a point in client coordinates, and gives that half of
// the client area as the outline. At (60,40) in 400 by 300 the distances are 40, 259, 60 and 339,
// so the top wins.
TAlign IPageControl::GetDockPosition(const TPoint& pos, TRect& outline) {
    int w = ClientWidth(), h = ClientHeight();
    struct Side {
        TAlign align;
        int distance;
        TRect half;
    };
    const Side sides[] = {
        {alTop, pos.y, TRect(0, 0, w, h / 2)},
        {alBottom, h - 1 - pos.y, TRect(0, h - h / 2, w, h)},
        {alLeft, pos.x, TRect(0, 0, w / 2, h)},
        {alRight, w - 1 - pos.x, TRect(w - w / 2, 0, w, h)},
    };
    const Side* best = &sides[0];
    // The strict comparison lets the earlier entry win a tie: (0,0) is as near to the left as to
    // the top and gives alTop.
    for (const Side& s : sides)
        if (s.distance < best->distance) best = &s;
    outline = best->half;
    return best->align;
}

int IPageControl::IndexOfDocked(TForm* form) const {
    for (size_t i = 0; i < docked_.size(); ++i)
        if (docked_[i].form == form) return static_cast<int>(i);
    return -1;
}

bool IPageControl::IsDocked(TForm* form) const {
    return form && IndexOfDocked(form) >= 0;
}

// Null when there is no active page or when the active page was not made by docking.
TForm* IPageControl::ActiveDockedForm() const {
    for (const Docked& d : docked_)
        if (d.sheet == ActivePage()) return d.form;
    return nullptr;
}

// A form already docked is brought to the front without asking OnCanDock again. The side stays as
// it is; a drop on an empty site is what chooses one.
void IPageControl::DockDo(TForm* form) {
    if (!form) return;
    if (IsDocked(form)) {
        SetActiveDockedForm(form);
        return;
    }
    if (!MayDock(form)) return;
    DockIn(form);
}

bool IPageControl::MayDock(TForm* form) {
    bool allow = true;
    if (OnCanDock) OnCanDock(this, form, allow);
    return allow;
}

void IPageControl::DockIn(TForm* form) {
    auto* sheet = new ITabSheet(this);
    sheet->BackPicture = BackPicture;
    sheet->AlignToForm = AlignToForm;
    sheet->SetCaption(form->Caption());
    sheet->SetPageControl(this);
    // The floating bounds must be read before the new parent and alignment change them; TakeOut
    // puts them back.
    docked_.push_back(Docked{form, sheet, form->BoundsRect()});
    form->FreeNotification(this);
    form->SetParent(sheet);
    form->SetAlign(alClient);
    form->Show();
    SetActivePage(sheet);
    if (OnDocked) OnDocked(this, form);
    DockCheckSoon();
}

// Neither OnUndocked nor the timer is triggered here, so a caller can still put the form back
// unnoticed.
void IPageControl::TakeOut(TForm* form) {
    int i = IndexOfDocked(form);
    if (i < 0) return;
    Docked d = docked_[static_cast<size_t>(i)];
    docked_.erase(docked_.begin() + i);
    form->RemoveFreeNotification(this);
    // Hidden while it changes window, so that a floating form is shown only where it belongs.
    form->Hide();
    form->SetAlign(alNone);
    form->SetParent(nullptr);
    form->SetBounds(d.float_bounds.Left, d.float_bounds.Top, d.float_bounds.Width(),
                    d.float_bounds.Height());
    // Deleted last, when the form is no longer its child.
    delete d.sheet;
}

void IPageControl::UndockDo(TForm* form) {
    if (!IsDocked(form) || !UndockFrom(this, form, nullptr)) return;
    TakeOut(form);
    form->Show();
    if (OnUndocked) OnUndocked(this, form);
    DockCheckSoon();
}

// Like UndockDo, but nothing can refuse and the form stays hidden.
void IPageControl::DockedFormClosed(TForm* form) {
    if (!IsDocked(form)) return;
    TakeOut(form);
    if (OnUndocked) OnUndocked(this, form);
    DockCheckSoon();
}

void IPageControl::SetActiveDockedForm(TForm* form) {
    int i = IndexOfDocked(form);
    if (i < 0) return;
    SetActivePage(docked_[static_cast<size_t>(i)].sheet);
    DockCheckSoon();
}

// Several changes in a row lead to one check: docking two forms at once merges the second one's
// menu and never the first's.
void IPageControl::DockCheckSoon() {
    if (!dock_timer_) {
        dock_timer_ = std::make_unique<TTimer>(nullptr);
        dock_timer_->SetEnabled(false);
        dock_timer_->SetInterval(1);
        dock_timer_->OnTimer = TNotifyEvent(this, &IPageControl::DockMenuCheck);
    }
    // Off and on again: the count starts anew.
    dock_timer_->SetEnabled(false);
    dock_timer_->SetEnabled(true);
}

// Stops the timer, so it fires once per request. Inactive forms are unmerged at each check, even
// if they were not merged, so OnMenuUnMerge handlers must bear repeats.
void IPageControl::DockMenuCheck(TObject*) {
    if (dock_timer_) dock_timer_->SetEnabled(false);
    TForm* active = ActiveDockedForm();
    if (active) DockMenuMerge(active);
    // A handler may dock or undock: walk a copy.
    std::vector<Docked> forms = docked_;
    for (const Docked& d : forms)
        if (d.form != active) DockMenuUnMerge(d.form);
    // Waiting until now to give up the side lets a form leave and return, as after a refused
    // close, without the layout moving.
    if (docked_.empty()) SetDockPosition(alClient);
}

void IPageControl::DockMenuMerge(TForm* form) {
    if (OnMenuMerge) OnMenuMerge(this, form);
}

void IPageControl::DockMenuUnMerge(TForm* form) {
    if (OnMenuUnMerge) OnMenuUnMerge(this, form);
}

void IPageControl::SetCloseButton(bool on) {
    if (!on) {
        close_button_.reset();
        return;
    }
    if (close_button_) return;
    close_button_ = std::make_unique<PageCloseButton>(this);
    // Ten pixels plus a margin of two: in a width of 400 the button spans 388 to 398, and the
    // right anchor keeps that margin.
    close_button_->SetBounds(Width() - 12, 2, kCloseSize, kCloseSize);
    close_button_->SetAnchors(TAnchors() << akTop << akRight);
    close_button_->SetParent(this);
    close_button_->BringToFront();
}

void IPageControl::CloseButtonClick(TObject*) {
    TForm* form = ActiveDockedForm();
    if (!form) return;
    // Copied first, because TakeOut drops the entry.
    TRect docked_bounds = docked_[static_cast<size_t>(IndexOfDocked(form))].float_bounds;
    TakeOut(form);
    // Off screen, so that the floating form is never seen on its way to closing.
    form->SetBounds(-10000 - form->Width(), -10000 - form->Height(), form->Width(), form->Height());
    // TakeOut left the form hidden; it must be visible for the check after Close to tell a refusal
    // from a close.
    form->Show();
    form->Close();
    if (form->Visible()) {
        // The form refused to close: back to its page rather than lost off screen.
        form->Hide();
        // DockIn records the current bounds as the floating ones, so the off-screen position must
        // be replaced first. The form gets a new page, and OnDocked is called again.
        form->SetBounds(docked_bounds.Left, docked_bounds.Top, docked_bounds.Width(),
                        docked_bounds.Height());
        DockIn(form);
        return;
    }
    if (OnUndocked) OnUndocked(this, form);
    DockCheckSoon();
}

void IPageControl::PageControl1DockOver(TObject*, TDragDockObject* source, int x, int y, TDragState,
                                        bool& accept) {
    auto* form = dynamic_cast<TForm*>(source->Control);
    accept = form && (IsDocked(form) || MayDock(form));
    if (!accept) return;
    TPoint o = ClientOrigin();
    TRect r = ClientRect();
    // An empty site that fills its parent shows the half the drop would take; otherwise the
    // outline is the whole client area.
    if (PageCount() == 0 && Align() == alClient) GetDockPosition(TPoint(x, y), r);
    source->DockRect = TRect(r.Left + o.x, r.Top + o.y, r.Right + o.x, r.Bottom + o.y);
}

void IPageControl::PageControl1DockDrop(TObject*, TDragDockObject* source, int x, int y) {
    // The drag has asked OnCanDock already (PageControl1DockOver).
    auto* form = dynamic_cast<TForm*>(source->Control);
    if (!form) return;
    if (IsDocked(form)) {
        SetActiveDockedForm(form);
        return;
    }
    if (PageCount() == 0 && Align() == alClient) {
        TRect outline;
        // Done before DockIn, while the site is still empty. The same function drew the outline,
        // so the form lands on the side shown.
        SetDockPosition(GetDockPosition(TPoint(x, y), outline));
    }
    DockIn(form);
}

void IPageControl::PageControl1UnDock(TObject*, TControl*, TWinControl*, bool& allow) {
    allow = true;
}

void IPageControl::PageControl1Change(TObject*) {
    DockCheckSoon();
}

void IPageControl::PageControl1Changing(TObject*, bool& allow) {
    allow = true;
}
