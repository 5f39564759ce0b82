// TControl, TWinControl and their widgets: windows made on demand, geometry applied as set,
// alignment and anchors, backing images for painted controls, and the events from Qt (see
// controls.h).
#include "platform/vcl/controls.h"
#include "platform/vcl/display.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

#include "platform/vcl/qtbridge_private.h"
#include "platform/win/dispatch.h"
#include "platform/win/layerwindow_private.h"
#include "platform/win/wndmgr.h"

TMouse* Mouse = new TMouse;

// --- widgets ------------------------------------------------------------------------------

namespace {

// The widget of painted controls and of forms: it shows the control's backing image.
class PaintedWidget : public QWidget {
  public:
    PaintedWidget(TControl* control, QWidget* parent, Qt::WindowFlags flags)
        : QWidget(parent, flags), control_(control) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    void paintEvent(QPaintEvent*) override { control_->PaintToWidget(this); }

  private:
    TControl* control_;
};

// Hands every event of a control's widget to the control first.
class EventBridge : public QObject {
  public:
    EventBridge(TControl* control, QWidget* widget) : QObject(widget), control_(control) {}
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object != parent()) return false;
        return control_->WidgetEvent(event);
    }
    TControl* Control() const { return control_; }

  private:
    TControl* control_;
};

// The bridge of a control's widget, null when it has none. Looked for by its C++ type:
// EventBridge has no meta-object of its own, so findChild<EventBridge*> would take the
// widget's first child of any QObject kind (a combo box's or a memo's own parts).
EventBridge* BridgeOf(QWidget* widget) {
    for (QObject* child : widget->children())
        if (auto* bridge = dynamic_cast<EventBridge*>(child)) return bridge;
    return nullptr;
}

TShiftState ShiftOf(const QMouseEvent* e) {
    TShiftState s = 0;
    Qt::KeyboardModifiers m = e->modifiers();
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    Qt::MouseButtons b = e->buttons() | e->button();
    if (b & Qt::LeftButton) s |= ssLeft;
    if (b & Qt::RightButton) s |= ssRight;
    if (b & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

TMouseButton ButtonOf(const QMouseEvent* e) {
    if (e->button() == Qt::RightButton) return mbRight;
    if (e->button() == Qt::MiddleButton) return mbMiddle;
    return mbLeft;
}

} // namespace

int qm::ToQtCursor(TCursor cursor) {
    switch (cursor) {
    case crNone:
        return Qt::BlankCursor;
    case crCross:
        return Qt::CrossCursor;
    case crIBeam:
        return Qt::IBeamCursor;
    case crSizeNESW:
        return Qt::SizeBDiagCursor;
    case crSizeNS:
        return Qt::SizeVerCursor;
    case crSizeNWSE:
        return Qt::SizeFDiagCursor;
    case crSizeWE:
        return Qt::SizeHorCursor;
    case crUpArrow:
        return Qt::UpArrowCursor;
    case crHourGlass:
        return Qt::WaitCursor;
    case crDrag:
        return Qt::DragMoveCursor;
    case crNoDrop:
    case crNo:
        return Qt::ForbiddenCursor;
    case crHSplit:
        return Qt::SplitHCursor;
    case crVSplit:
        return Qt::SplitVCursor;
    case crAppStart:
        return Qt::BusyCursor;
    case crHelp:
        return Qt::WhatsThisCursor;
    case crHandPoint:
        return Qt::PointingHandCursor;
    case crSizeAll:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

void qm::BridgeWidget(TControl* control, QWidget* widget) {
    widget->installEventFilter(new EventBridge(control, widget));
}

TControl* qm::ControlOfWidget(QWidget* widget) {
    EventBridge* bridge = widget ? BridgeOf(widget) : nullptr;
    return bridge ? bridge->Control() : nullptr;
}

void qm::EnsureGuiApplication() {
    QmEnsureGuiApplication();
    // Qt holds its own connection now: the display check's may go (display.h).
    ReleaseDisplayCheck();
}

TObject* qm::g_dispatch_sender = nullptr;

QWidget* qm::NewPaintedWidget(TControl* control, QWidget* parent, bool window) {
    return new PaintedWidget(control, parent, window ? Qt::Window : Qt::Widget);
}

// --- backing image ------------------------------------------------------------------------

struct TControl::Backing : TCanvasTarget {
    explicit Backing(TControl* c) : control(c) { canvas.SetTarget(this); }
    QImage* CanvasImage() override {
        if (image.isNull() && control->width_ > 0 && control->height_ > 0) Resize();
        return image.isNull() ? nullptr : &image;
    }
    void CanvasChanged() override {
        if (control->widget_) control->widget_->update();
    }
    void Resize() {
        int w = std::max(1, control->ClientWidth()), h = std::max(1, control->ClientHeight());
        if (image.width() == w && image.height() == h) return;
        image = QImage(w, h, QImage::Format_RGB32);
        image.fill(qm::ToQColor(control->Color()));
        dirty = true;
    }
    TControl* control;
    TCanvas canvas;
    QImage image;
    bool dirty = true;
};

class TWinControl::Window : public LayerWindow {
  public:
    explicit Window(TWinControl* control) : control_(control) {}
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        TMessage m{msg, wparam, lparam, 0};
        control_->WndProc(m);
        return m.Result;
    }
    QWidget* Widget() override { return control_->widget_; }
    LayerWindow* ParentWindow() override {
        return control_->parent_ && control_->parent_->window_ ? control_->parent_->window_.get()
                                                               : nullptr;
    }
    std::string WindowClass() override { return control_->ClassName().str(); }
    std::string WindowTitle() override { return control_->Caption().str(); }
    void Place(int x, int y, int width, int height) override {
        control_->SetBounds(x, y, width, height);
    }
    void ShowCommand(int command) override { control_->SystemShow(command); }
    RECT ScreenRect() override {
        if (!control_->parent_)
            return RECT{control_->left_, control_->top_, control_->left_ + control_->width_,
                        control_->top_ + control_->height_};
        TPoint o = control_->parent_->ClientOrigin();
        int l = o.x + control_->left_, t = o.y + control_->top_;
        return RECT{l, t, l + control_->width_, t + control_->height_};
    }

  private:
    TWinControl* control_;
};

// --- TControl -----------------------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner) {
    font_.OnChange = TNotifyEvent(this, &TControl::OnFontChange);
}

TControl::~TControl() {
    if (parent_) parent_->RemoveControl(this);
    DestroyWidgetTree();
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent_) parent_->RemoveControl(this);
    DestroyWidgetTree();
    parent_ = nullptr;
    if (!parent) return;
    parent->InsertControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    bool resized = width != width_ || height != height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    ApplyGeometry();
    if (resized) Resized();
    if (parent_ && align_ != alNone) parent_->Realign();
}

void TControl::SetClientWidth(int v) {
    SetWidth(v + (width_ - ClientWidth()));
}
void TControl::SetClientHeight(int v) {
    SetHeight(v + (height_ - ClientHeight()));
}

TPoint TControl::ClientOrigin() const {
    if (!parent_) return TPoint(left_, top_);
    TPoint p = parent_->ClientOrigin();
    return TPoint(p.x + left_, p.y + top_);
}

TPoint TControl::ClientToScreen(const TPoint& p) const {
    TPoint o = ClientOrigin();
    return TPoint(o.x + p.x, o.y + p.y);
}

TPoint TControl::ScreenToClient(const TPoint& p) const {
    TPoint o = ClientOrigin();
    return TPoint(p.x - o.x, p.y - o.y);
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    if (widget_ && !widget_->isWindow()) widget_->setVisible(visible);
    if (parent_ && align_ != alNone) parent_->Realign();
}

void TControl::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (widget_) widget_->setEnabled(enabled);
}

void TControl::SetText(const AnsiString& text) {
    if (text == GetText()) return;
    text_ = text;
    TextChanged();
}

void TControl::TextChanged() {
    Invalidate();
}

void TControl::SetColor(TColor color) {
    color_ = color;
    Invalidate();
}

void TControl::SetAlign(TAlign align) {
    if (align == align_) return;
    align_ = align;
    if (parent_) parent_->Realign();
}

void TControl::SetAnchors(TAnchors anchors) {
    anchors_ = anchors;
}

void TControl::SetHint(const AnsiString& hint) {
    hint_ = hint;
    if (widget_) widget_->setToolTip(show_hint_ ? qm::ToQString(hint_) : QString());
}

void TControl::SetShowHint(bool show) {
    show_hint_ = show;
    SetHint(hint_);
}

void TControl::SetCursor(TCursor cursor) {
    cursor_ = cursor;
    if (widget_) widget_->setCursor(static_cast<Qt::CursorShape>(qm::ToQtCursor(cursor)));
}

void TControl::OnFontChange(TObject*) {
    ParentFont = false;
    FontChanged();
}

void TControl::FontChanged() {
    if (widget_ && !IsPainted()) widget_->setFont(font_.ToQFont());
    Invalidate();
    if (auto* w = dynamic_cast<TWinControl*>(this)) {
        for (TControl* c : w->controls_) {
            if (!c->ParentFont) continue;
            TNotifyEvent keep = c->font_.OnChange;
            c->font_.OnChange = nullptr;
            c->font_.Assign(&font_);
            c->font_.OnChange = keep;
            c->FontChanged();
        }
    }
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::Invalidate() {
    if (backing_) backing_->dirty = true;
    if (widget_) widget_->update();
}

void TControl::Repaint() {
    Invalidate();
    if (IsPainted() && widget_) RenderBacking();
    if (widget_) widget_->repaint();
}

void TControl::Update() {
    if (widget_) widget_->repaint();
}

void TControl::BringToFront() {
    if (parent_) {
        auto& list = parent_->controls_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        list.push_back(this);
    }
    if (widget_) widget_->raise();
    if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
        w->window_->RaiseInZOrder();
}

void TControl::SendToBack() {
    if (parent_) {
        auto& list = parent_->controls_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        list.insert(list.begin(), this);
    }
    if (widget_) widget_->lower();
}

LRESULT TControl::Perform(UINT msg, WPARAM wparam, LPARAM lparam) {
    TMessage m{msg, wparam, lparam, 0};
    WndProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& message) {
    DefaultHandler(message);
}

void TControl::DefaultHandler(TMessage& message) {
    message.Result = 0;
}

TCanvas* TControl::PaintCanvas() {
    if (!IsPainted()) return nullptr;
    if (!backing_) backing_ = std::make_unique<Backing>(this);
    return &backing_->canvas;
}

QWidget* TControl::CreateWidget(QWidget* parent_widget) {
    return new PaintedWidget(this, parent_widget, Qt::Widget);
}

void TControl::ApplyToWidget() {
    widget_->setEnabled(enabled_);
    if (!IsPainted()) widget_->setFont(font_.ToQFont());
    if (show_hint_) widget_->setToolTip(qm::ToQString(hint_));
    if (cursor_ != crDefault)
        widget_->setCursor(static_cast<Qt::CursorShape>(qm::ToQtCursor(cursor_)));
}

void TControl::CreateWidgetTree(QWidget* parent_widget) {
    if (widget_) return;
    qm::EnsureGuiApplication();
    widget_ = CreateWidget(parent_widget);
    qm::BridgeWidget(this, widget_);
    ApplyToWidget();
    ApplyGeometry();
    if (!widget_->isWindow()) widget_->setVisible(visible_);
}

void TControl::DestroyWidgetTree() {
    if (!widget_) return;
    SaveFromWidget();
    QWidget* w = widget_;
    widget_ = nullptr;
    // Qt still sends events while a widget goes away; the control no longer takes them.
    delete BridgeOf(w);
    delete w;
    if (backing_) backing_->image = QImage();
}

void TControl::ApplyGeometry() {
    if (!widget_) return;
    applying_geometry_ = true;
    if (widget_->isWindow()) {
        // The client area is the bounds less the frame that the screen layout describes.
        qm::ScreenLayout s = qm::GetScreenLayout();
        widget_->setGeometry(left_ + s.frame_left, top_ + s.frame_top,
                             std::max(1, width_ - s.frame_left - s.frame_right),
                             std::max(1, height_ - s.frame_top - s.frame_bottom));
    } else {
        widget_->setGeometry(left_, top_, width_, height_);
    }
    applying_geometry_ = false;
}

void TControl::Resized() {
    if (backing_) backing_->dirty = true;
    if (auto* w = dynamic_cast<TWinControl*>(this)) w->Realign();
    if (OnResize) OnResize(this);
}

void TControl::WidgetResized(int w, int h) {
    if (applying_geometry_ || !widget_) return;
    if (widget_->isWindow()) {
        qm::ScreenLayout s = qm::GetScreenLayout();
        w += s.frame_left + s.frame_right;
        h += s.frame_top + s.frame_bottom;
    }
    if (w == width_ && h == height_) return;
    width_ = w;
    height_ = h;
    Resized();
}

void TControl::WidgetMoved(int x, int y) {
    if (applying_geometry_ || !widget_ || !widget_->isWindow()) return;
    qm::ScreenLayout s = qm::GetScreenLayout();
    left_ = x - s.frame_left;
    top_ = y - s.frame_top;
}

bool TControl::WidgetEvent(QEvent* event) {
    if (!widget_) return false;
    switch (event->type()) {
    case QEvent::Resize:
        qm::DispatchFrom(this, [&] { WidgetResized(widget_->width(), widget_->height()); });
        return false;
    case QEvent::Move:
        WidgetMoved(widget_->geometry().x(), widget_->geometry().y());
        return false;
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        QPoint p = e->position().toPoint();
        if (OnMouseDown)
            qm::DispatchFrom(this,
                             [&] { OnMouseDown(this, ButtonOf(e), ShiftOf(e), p.x(), p.y()); });
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        QPoint p = e->position().toPoint();
        if (OnMouseUp)
            qm::DispatchFrom(this, [&] { OnMouseUp(this, ButtonOf(e), ShiftOf(e), p.x(), p.y()); });
        // Painted controls have no click signal of their own: a release inside is a click.
        if (IsPainted() && e->button() == Qt::LeftButton && widget_ && widget_->rect().contains(p))
            qm::DispatchFrom(this, [&] { Click(); });
        return false;
    }
    case QEvent::MouseButtonDblClick:
        if (OnDblClick) qm::DispatchFrom(this, [&] { OnDblClick(this); });
        return false;
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        QPoint p = e->position().toPoint();
        if (OnMouseMove)
            qm::DispatchFrom(this, [&] { OnMouseMove(this, ShiftOf(e), p.x(), p.y()); });
        return false;
    }
    default:
        return false;
    }
}

void TControl::PaintToWidget(QWidget* widget) {
    RenderBacking();
    QPainter p(widget);
    p.drawImage(0, 0, backing_->image);
}

void TControl::RenderBacking() {
    if (!backing_) backing_ = std::make_unique<Backing>(this);
    backing_->Resize();
    if (backing_->dirty) {
        backing_->dirty = false;
        backing_->image.fill(qm::ToQColor(color_));
        TCanvas& c = backing_->canvas;
        c.Font()->Assign(&font_);
        c.Brush()->SetColor(color_);
        qm::DispatchFrom(this, [&] { Paint(); });
    }
}

// --- TWinControl --------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
    // Children that the control owns are freed by the owner; the others are only taken off.
    while (!controls_.empty())
        controls_.back()->SetParent(nullptr);
    DestroyWidgetTree();
}

HWND TWinControl::Handle() {
    if (!window_) CreateHandle();
    return window_.get();
}

void TWinControl::CreateHandle() {
    if (window_) return;
    if (parent_) {
        parent_->Handle();
        if (!window_ && parent_->widget_) CreateWidgetTree(parent_->widget_);
    }
    if (!window_) throw EInvalidOperation("Control '" + Name + "' has no parent window");
}

void TWinControl::DestroyHandle() {
    DestroyWidgetTree();
}

void TWinControl::CreateParams(TCreateParams& params) {
    params.Caption = Caption();
    params.Style = parent_ ? WS_CHILD : WS_OVERLAPPEDWINDOW;
    if (visible_) params.Style |= WS_VISIBLE;
    params.X = left_;
    params.Y = top_;
    params.Width = width_;
    params.Height = height_;
    params.WinClassName = ClassName();
}

void TWinControl::HandleCreated(const TCreateParams&) {}

void TWinControl::SystemShow(int command) {
    SetVisible(command != SW_HIDE);
}

void TWinControl::CreateWidgetTree(QWidget* parent_widget) {
    if (widget_) return;
    TCreateParams params;
    CreateParams(params);
    TControl::CreateWidgetTree(parent_widget);
    window_ = std::make_unique<Window>(this);
    window_->style = params.Style;
    window_->ex_style = params.ExStyle;
    window_->BindWidget(widget_);
    HandleCreated(params);
    for (TControl* c : controls_)
        c->CreateWidgetTree(widget_);
    Realign();
}

void TWinControl::DestroyWidgetTree() {
    for (TControl* c : controls_)
        c->DestroyWidgetTree();
    TControl::DestroyWidgetTree();
    window_.reset();
}

void TWinControl::InsertControl(TControl* control) {
    controls_.push_back(control);
    control->parent_ = this;
    if (control->ParentFont) {
        TNotifyEvent keep = control->font_.OnChange;
        control->font_.OnChange = nullptr;
        control->font_.Assign(&font_);
        control->font_.OnChange = keep;
    }
    if (widget_) control->CreateWidgetTree(widget_);
    if (control->align_ != alNone) Realign();
}

void TWinControl::RemoveControl(TControl* control) {
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
    if (control->parent_ == this) control->parent_ = nullptr;
    if (control->align_ != alNone) Realign();
}

bool TWinControl::CanFocus() const {
    for (const TControl* c = this; c; c = c->parent_)
        if (!c->visible_ || !c->enabled_) return false;
    return true;
}

void TWinControl::SetFocus() {
    if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    Handle();
    if (widget_) widget_->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const {
    return widget_ && widget_->hasFocus();
}

TRect TWinControl::AlignRect() {
    return ClientRect();
}

void TWinControl::Realign() {
    if (realigning_) return;
    realigning_ = true;
    int cw = ClientWidth(), ch = ClientHeight();
    // Anchored children follow the parent's change of size.
    if (align_w_ >= 0) {
        int dw = cw - align_w_, dh = ch - align_h_;
        if (dw || dh) {
            for (TControl* c : controls_) {
                if (c->align_ != alNone) continue;
                TAnchors a = c->anchors_;
                int l = c->left_, t = c->top_, w = c->width_, h = c->height_;
                if (a.Contains(akRight)) (a.Contains(akLeft) ? w : l) += dw;
                if (a.Contains(akBottom)) (a.Contains(akTop) ? h : t) += dh;
                c->SetBounds(l, t, w, h);
            }
        }
    }
    align_w_ = cw;
    align_h_ = ch;
    TRect r = AlignRect();
    auto take = [&](TAlign which) {
        std::vector<TControl*> list;
        for (TControl* c : controls_)
            if (c->align_ == which && c->visible_) list.push_back(c);
        std::stable_sort(list.begin(), list.end(), [which](TControl* a, TControl* b) {
            switch (which) {
            case alTop:
                return a->top_ < b->top_;
            case alBottom:
                return a->top_ + a->height_ > b->top_ + b->height_;
            case alLeft:
                return a->left_ < b->left_;
            case alRight:
                return a->left_ + a->width_ > b->left_ + b->width_;
            default:
                return false;
            }
        });
        return list;
    };
    for (TControl* c : take(alTop)) {
        c->SetBounds(r.Left, r.Top, r.Width(), c->height_);
        r.Top += c->height_;
    }
    for (TControl* c : take(alBottom)) {
        c->SetBounds(r.Left, r.Bottom - c->height_, r.Width(), c->height_);
        r.Bottom -= c->height_;
    }
    for (TControl* c : take(alLeft)) {
        c->SetBounds(r.Left, r.Top, c->width_, std::max(0, r.Height()));
        r.Left += c->width_;
    }
    for (TControl* c : take(alRight)) {
        c->SetBounds(r.Right - c->width_, r.Top, c->width_, std::max(0, r.Height()));
        r.Right -= c->width_;
    }
    for (TControl* c : take(alClient))
        c->SetBounds(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
    realigning_ = false;
}

// --- graphic and custom controls, mouse ---------------------------------------------------

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {}

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {}

TPoint TMouse::CursorPos() const {
    POINT p;
    if (!GetCursorPos(&p)) throw EOSError("A call to an OS function failed", 0);
    return TPoint(p.x, p.y);
}

void TMouse::SetCursorPos(const TPoint& p) {
    ::SetCursorPos(p.x, p.y);
}

TControl* FindDragTarget(const TPoint& pos, bool allow_disabled) {
    qm::EnsureGuiApplication();
    HWND window = WindowFromPoint(POINT{pos.x, pos.y});
    if (!window || !window->Widget()) return nullptr;
    QWidget* w = window->Widget();
    QWidget* child = w->childAt(w->mapFromGlobal(QPoint(pos.x, pos.y)));
    for (QWidget* at = child ? child : w; at; at = at->parentWidget()) {
        TControl* c = qm::ControlOfWidget(at);
        if (c && (allow_disabled || c->Enabled())) return c;
    }
    return nullptr;
}
