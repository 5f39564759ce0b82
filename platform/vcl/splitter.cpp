// The splitter (see splitter.h).
#include "platform/vcl/splitter.h"

#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>

#include "platform/vcl/ctlmsgs.h"
#include "platform/vcl/extctrls.h"

namespace {

class BarWidget : public QWidget {
  public:
    BarWidget(QWidget* parent, bool hatched) : QWidget(parent), hatched_(hatched) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QBrush(Qt::darkGray, hatched_ ? Qt::Dense4Pattern : Qt::SolidPattern));
    }

  private:
    bool hatched_;
};

} // namespace

// The bar that shows where the splitter will stand while an rsLine or rsPattern drag goes on.
// It paints only itself and calls no program code. Its widget is a child of the parent's
// widget, which may go first (the window closed during the drag).
struct TSplitter::Bar {
    Bar(QWidget* parent, bool hatched) : widget(new BarWidget(parent, hatched)) {}
    ~Bar() { delete widget.data(); }
    QPointer<QWidget> widget;
};

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner) {
    width_ = 3;
    height_ = 100;
    SetAlign(alLeft);
    SetCursor(crHSplit);
}

TSplitter::~TSplitter() {
    EndDrag();
}

void TSplitter::SetMinSize(int size) {
    min_size_ = std::max(1, size);
}

void TSplitter::SetBeveled(bool on) {
    if (on == beveled_) return;
    beveled_ = on;
    Invalidate();
}

void TSplitter::FollowAlignWithCursor() {
    if (Cursor() != crHSplit && Cursor() != crVSplit) return;
    TCursor wanted = Align() == alTop || Align() == alBottom ? crVSplit : crHSplit;
    if (Cursor() != wanted) SetCursor(wanted);
}

void TSplitter::WndProc(TMessage& message) {
    // An alignment change reaches the splitter as the new bounds its parent gives it.
    if (message.Msg == WM_WINDOWPOSCHANGED || message.Msg == CM_MOUSEENTER) FollowAlignWithCursor();
    TGraphicControl::WndProc(message);
}

void TSplitter::Paint() {
    TCanvas* c = Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(ClientRect());
    if (beveled_) {
        TRect r = ClientRect();
        Frame3D(c, r, clBtnHighlight, clBtnShadow, 1);
    }
    if (OnPaint) OnPaint(this);
}

TControl* TSplitter::FindNeighbour() const {
    TWinControl* parent = Parent();
    if (!parent) return nullptr;
    TPoint p;
    switch (Align()) {
    case alLeft:
        p = TPoint(left_ - 1, top_);
        break;
    case alRight:
        p = TPoint(left_ + width_, top_);
        break;
    case alTop:
        p = TPoint(left_, top_ - 1);
        break;
    case alBottom:
        p = TPoint(left_, top_ + height_);
        break;
    default:
        return nullptr;
    }
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (c == this || !c->Visible() || c->Align() != Align()) continue;
        TRect r = c->BoundsRect();
        if (p.x >= r.Left && p.x < r.Right && p.y >= r.Top && p.y < r.Bottom) return c;
    }
    return nullptr;
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft || Dragging()) return;
    TControl* neighbour = FindNeighbour();
    if (!neighbour) return;
    TWinControl* parent = Parent();
    bool horizontal = Horizontal();
    TRect area = parent->AlignRect();
    // What the parent's aligned area leaves when every other control on this axis keeps its
    // size; the neighbour may take all of it but MinSize.
    int room = horizontal ? area.Width() : area.Height();
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (c == neighbour || !c->Visible()) continue;
        TAlign a = c->Align();
        if (horizontal && (a == alLeft || a == alRight)) room -= c->Width();
        if (!horizontal && (a == alTop || a == alBottom)) room -= c->Height();
    }
    neighbour_ = neighbour;
    neighbour_->FreeNotification(this);
    old_size_ = horizontal ? neighbour->Width() : neighbour->Height();
    new_size_ = old_size_;
    max_size_ = room - min_size_;
    down_pos_ = horizontal ? left_ + x : top_ + y;
    if ((ResizeStyle == rsLine || ResizeStyle == rsPattern) && parent->Widget()) {
        bar_ = std::make_unique<Bar>(parent->Widget(), ResizeStyle == rsPattern);
        ShowBar(old_size_);
    }
}

int TSplitter::SizeFor(int x, int y) {
    int moved = Horizontal() ? left_ + x - down_pos_ : top_ + y - down_pos_;
    if (Align() == alRight || Align() == alBottom) moved = -moved;
    int size = std::max(min_size_, std::min(old_size_ + moved, max_size_));
    if (OnCanResize) {
        bool accept = true;
        int proposed = size;
        OnCanResize(this, proposed, accept);
        if (!accept) return new_size_;
        size = proposed;
    }
    return size;
}

void TSplitter::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    if (!Dragging()) return;
    int size = SizeFor(x, y);
    if (size == new_size_) return;
    new_size_ = size;
    if (ResizeStyle == rsUpdate)
        ApplySize(neighbour_, size);
    else if (bar_)
        ShowBar(size);
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft && Dragging()) {
        TControl* neighbour = neighbour_;
        int size = new_size_;
        EndDrag();
        ApplySize(neighbour, size);
    }
    TGraphicControl::MouseUp(button, shift, x, y);
}

void TSplitter::EndDrag() {
    bar_.reset();
    if (neighbour_) neighbour_->RemoveFreeNotification(this);
    neighbour_ = nullptr;
}

void TSplitter::Notification(TComponent* component, TOperation operation) {
    TGraphicControl::Notification(component, operation);
    // The neighbour went during the drag: the drag ends with it.
    if (operation == opRemove && component == neighbour_) {
        neighbour_ = nullptr;
        bar_.reset();
    }
}

void TSplitter::ApplySize(TControl* c, int size) {
    int before = Horizontal() ? c->Width() : c->Height();
    if (size == before) return;
    // The parent's alignment moves an alRight or alBottom neighbour (and this splitter) to
    // keep its far edge where it was.
    if (Horizontal())
        c->SetWidth(size);
    else
        c->SetHeight(size);
    if (OnMoved) OnMoved(this);
}

void TSplitter::ShowBar(int size) {
    // Where the splitter would stand with the neighbour at that size.
    TRect n = neighbour_->BoundsRect();
    int l = left_, t = top_;
    switch (Align()) {
    case alLeft:
        l = n.Left + size;
        break;
    case alRight:
        l = n.Right - size - width_;
        break;
    case alTop:
        t = n.Top + size;
        break;
    default:
        t = n.Bottom - size - height_;
        break;
    }
    QWidget* w = bar_->widget;
    if (!w) return;
    w->setGeometry(l, t, width_, height_);
    w->raise();
    w->show();
}
