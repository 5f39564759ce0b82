// TControl, TWinControl and their widgets: windows made on demand, geometry applied as set,
// alignment and anchors, backing images for painted controls, and the events from Qt (see
// controls.h).
#include "platform/vcl/controls.h"
#include "platform/vcl/display.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/vcl/application.h"
#include "platform/vcl/ctlcolor_private.h"
#include "platform/vcl/ctlmsgs.h"
#include "platform/vcl/dragdrop.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/gdi_private.h"
#include "platform/vcl/qtbridge_private.h"
#include "platform/win/dispatch.h"
#include "platform/win/input.h"
#include "platform/win/layerwindow_private.h"
#include "platform/win/wndmgr.h"

// Keeps each control's state in its own fields and makes its Qt widget, window and backing image
// only on demand, so these can be destroyed and made again. Qt events reach EventBridge first;
// WidgetEvent turns them into messages and runs WndProc through the dispatch point. WndProc calls
// the control's event methods and then DefaultHandler. A mouse, wheel or key message that is
// stopped before DefaultHandler also keeps its event from the widget. Widgets are made from the
// parent down and destroyed from the children up.
TMouse* Mouse = new TMouse;

// --- widgets ------------------------------------------------------------------------------

namespace {

// The widget of painted controls and of forms: it shows the control's backing image.
class PaintedWidget : public QWidget {
  public:
    PaintedWidget(TControl* control, QWidget* parent, Qt::WindowFlags flags)
        : QWidget(parent, flags), control_(control) {
        // The backing image covers the whole client area, so Qt need not paint beneath it.
        // ApplyToWidget and Invalidate clear this again for a child control that shows what lies
        // behind it.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    void paintEvent(QPaintEvent*) override { control_->PaintToWidget(this); }

  private:
    // Not owned. The control deletes this widget in DestroyWidgetTree, so the pointer holds for
    // the widget's whole life.
    TControl* control_;
};

// Hands every event of a control's widget to the control first. A scroll area's mouse events
// arrive at its viewport, so the bridge watches that too.
class EventBridge : public QObject {
  public:
    // Being a child of the widget, the bridge is deleted with it, and parent() later tells the
    // widget's own events from those of the viewport.
    EventBridge(TControl* control, QWidget* widget) : QObject(widget), control_(control) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
            viewport_ = area->viewport();
            viewport_->installEventFilter(this);
        }
    }
    // True keeps the event from the object it was meant for. Of the viewport's events only the
    // pointer ones go to the control; its painting, for one, stays with Qt.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == parent()) return control_->WidgetEvent(event);
        if (object == viewport_ && IsPointerEvent(event->type()))
            return control_->WidgetEvent(event);
        return false;
    }
    TControl* Control() const { return control_; }

  private:
    static bool IsPointerEvent(QEvent::Type t) {
        return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease ||
               t == QEvent::MouseButtonDblClick || t == QEvent::MouseMove || t == QEvent::Wheel;
    }
    TControl* control_;
    QObject* viewport_ = nullptr;
};

// The bridge of a control's widget, null when it has none. Looked for by its C++ type:
// EventBridge has no meta-object of its own, so findChild<EventBridge*> would take the
// widget's first child of any QObject kind (a combo box's or a memo's own parts).
EventBridge* BridgeOf(QWidget* widget) {
    // Direct children are enough, since the bridge's constructor makes the widget its parent.
    for (QObject* child : widget->children())
        if (auto* bridge = dynamic_cast<EventBridge*>(child)) return bridge;
    return nullptr;
}

// The modifiers of the Qt event being turned into a message (KeyboardShiftState reads them, as
// the API reads the key state at the message's moment); -1 outside such an event.
int g_event_modifiers = -1;

// Puts back the value it found rather than -1, so an event handled inside another event's handler
// leaves the outer event's modifiers in force.
struct ModifierScope {
    explicit ModifierScope(Qt::KeyboardModifiers m) : outer(g_event_modifiers) {
        g_event_modifiers = static_cast<int>(m.toInt());
    }
    ~ModifierScope() { g_event_modifiers = outer; }
    int outer;
};

// The left button with Ctrl held gives MK_LBUTTON | MK_CONTROL. Alt has no flag among these and is
// therefore not passed on here.
WPARAM MouseKeys(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
    WPARAM keys = 0;
    if (b & Qt::LeftButton) keys |= MK_LBUTTON;
    if (b & Qt::RightButton) keys |= MK_RBUTTON;
    if (b & Qt::MiddleButton) keys |= MK_MBUTTON;
    if (m & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (m & Qt::ControlModifier) keys |= MK_CONTROL;
    return keys;
}

// Alt is missing from the message's key flags, so it is read from KeyboardShiftState. Everything
// else comes from the message, so one sent by Perform is taken at its word.
TShiftState MouseKeysToShiftState(WPARAM keys) {
    TShiftState s = KeyboardShiftState() & ssAlt;
    if (keys & MK_SHIFT) s |= ssShift;
    if (keys & MK_CONTROL) s |= ssCtrl;
    if (keys & MK_LBUTTON) s |= ssLeft;
    if (keys & MK_RBUTTON) s |= ssRight;
    if (keys & MK_MBUTTON) s |= ssMiddle;
    return s;
}

// The button message for a Qt button and what happened to it (0 press, 1 release, 2 double
// click); 0 for buttons the API has no message for.
UINT ButtonMessage(Qt::MouseButton button, int what) {
    // The three arrays share the order of the values of what, which is used as an index without a
    // check: it must be 0, 1 or 2.
    static const UINT left[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK};
    static const UINT right[] = {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK};
    static const UINT middle[] = {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK};
    switch (button) {
    case Qt::LeftButton:
        return left[what];
    case Qt::RightButton:
        return right[what];
    case Qt::MiddleButton:
        return middle[what];
    default:
        return 0;
    }
}

struct QtKeyVk {
    int key;
    int vk;
};

// Qt's key codes that are not letters, digits or function keys, with their virtual keys. The
// shifted punctuation is mapped to its key on a US keyboard.
constexpr QtKeyVk kKeyTable[] = {
    {Qt::Key_Backspace, VK_BACK},
    {Qt::Key_Tab, VK_TAB},
    {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},
    {Qt::Key_AltGr, VK_MENU},
    {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_CapsLock, VK_CAPITAL},
    {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Print, VK_SNAPSHOT},
    {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Help, VK_HELP},
    {Qt::Key_Meta, VK_LWIN},
    {Qt::Key_Super_L, VK_LWIN},
    {Qt::Key_Super_R, VK_RWIN},
    {Qt::Key_Menu, VK_APPS},
    {Qt::Key_NumLock, VK_NUMLOCK},
    {Qt::Key_ScrollLock, VK_SCROLL},
    {Qt::Key_Semicolon, VK_OEM_1},
    {Qt::Key_Colon, VK_OEM_1},
    {Qt::Key_Equal, VK_OEM_PLUS},
    {Qt::Key_Plus, VK_OEM_PLUS},
    {Qt::Key_Comma, VK_OEM_COMMA},
    {Qt::Key_Less, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS},
    {Qt::Key_Underscore, VK_OEM_MINUS},
    {Qt::Key_Period, VK_OEM_PERIOD},
    {Qt::Key_Greater, VK_OEM_PERIOD},
    {Qt::Key_Slash, VK_OEM_2},
    {Qt::Key_Question, VK_OEM_2},
    {Qt::Key_QuoteLeft, VK_OEM_3},
    {Qt::Key_AsciiTilde, VK_OEM_3},
    {Qt::Key_BracketLeft, VK_OEM_4},
    {Qt::Key_BraceLeft, VK_OEM_4},
    {Qt::Key_Backslash, VK_OEM_5},
    {Qt::Key_Bar, VK_OEM_5},
    {Qt::Key_BracketRight, VK_OEM_6},
    {Qt::Key_BraceRight, VK_OEM_6},
    {Qt::Key_Apostrophe, VK_OEM_7},
    {Qt::Key_QuoteDbl, VK_OEM_7},
    {Qt::Key_Exclam, '1'},
    {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},
    {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'},
};

// The keypad's own keys (Num Lock on); its navigation keys are the ordinary ones.
constexpr QtKeyVk kKeypadTable[] = {
    {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_ADD},      {Qt::Key_Minus, VK_SUBTRACT},
    {Qt::Key_Period, VK_DECIMAL},    {Qt::Key_Comma, VK_DECIMAL}, {Qt::Key_Slash, VK_DIVIDE},
};

// The virtual key of a Qt key event, or 0 for a key the API has none for.
int VirtualKeyOf(const QKeyEvent* e) {
    int k = e->key();
    // The keypad comes first because Qt gives its keys the same codes as the main ones. A 5 with
    // this modifier is VK_NUMPAD0 + 5, without it the plain digit. A keypad key found in neither
    // test, such as Enter or an arrow, goes on to the general rules.
    if (e->modifiers() & Qt::KeypadModifier) {
        if (k >= Qt::Key_0 && k <= Qt::Key_9) return VK_NUMPAD0 + (k - Qt::Key_0);
        for (const QtKeyVk& entry : kKeypadTable)
            if (entry.key == k) return entry.vk;
    }
    // For letters and digits Qt's key codes and the virtual keys are both the ASCII codes of the
    // capitals and digits, so no table is needed.
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) return k;
    // Both ranges run without gaps, so the distance from F1 carries over: F5 gives VK_F1 + 4.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return VK_F1 + (k - Qt::Key_F1);
    for (const QtKeyVk& entry : kKeyTable)
        if (entry.key == k) return entry.vk;
    return 0;
}

// The LPARAM of a key message: a repeat count of 1, bit 29 while Alt is held, bit 30 when the
// key was already down (a repeat, or any release), bit 31 for a release.
LPARAM KeyData(bool release, bool repeat, bool alt) {
    // A release with Alt held sets bits 29, 30 and 31 on top of the count, which gives 0xE0000001.
    DWORD data = 1;
    if (alt) data |= 1u << 29;
    if (repeat || release) data |= 1u << 30;
    if (release) data |= 1u << 31;
    return static_cast<LPARAM>(data);
}

// The key event that the layer is handing to a widget itself (see DeliverKey), which no bridge
// turns into messages again.
const QEvent* g_delivering_key = nullptr;

// Gives a key event that the control passed on to its widget, as the API's default window
// procedure gets it. Qt hands a key that the widget ignores on to the parent widgets; they see
// it here as the widget's own default work, never as a key of their controls (on the API
// only the focused window gets the key).
void DeliverKey(QWidget* widget, QKeyEvent* event) {
    // Saved and put back, because the widget's work inside sendEvent can lead to another delivery.
    // WidgetEvent compares addresses with this marker and lets the marked event through to the
    // widget.
    const QEvent* outer = g_delivering_key;
    g_delivering_key = event;
    QCoreApplication::sendEvent(widget, event);
    g_delivering_key = outer;
}

// Climbs to the topmost parent and gives null when that is not a form. A form without a parent
// gives itself, which is why callers also test for form != this.
TCustomForm* ParentFormOf(TControl* control) {
    TControl* top = control;
    while (top->Parent())
        top = top->Parent();
    return dynamic_cast<TCustomForm*>(top);
}

} // namespace

// The result is a Qt::CursorShape as an int, which callers cast back. A value without a case gives
// the arrow.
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

// To be called once for each widget: a second bridge would bring an event that the first lets
// through to the control again.
void qm::BridgeWidget(TControl* control, QWidget* widget) {
    widget->installEventFilter(new EventBridge(control, widget));
}

// Null for a null widget and for one that is only an inner part of a control's widget. To find the
// control around such a part, walk up the parents as FindDragTarget does.
TControl* qm::ControlOfWidget(QWidget* widget) {
    EventBridge* bridge = widget ? BridgeOf(widget) : nullptr;
    return bridge ? bridge->Control() : nullptr;
}

void qm::EnsureGuiApplication() {
    QmEnsureGuiApplication();
    // Qt holds its own connection now: the display check's may go (display.h).
    ReleaseDisplayCheck();
    // Comes last, as it does nothing until the application object exists.
    NameUntitledWindows();
}

void qm::NameUntitledWindows() {
    // Qt gives a window with an empty title the application's name; left alone that is the
    // executable's file name ("quillmate").
    if (!QCoreApplication::instance() || !Application || Application->Title().IsEmpty()) return;
    const QString name = ToQString(Application->Title());
    if (QCoreApplication::applicationName() != name) QCoreApplication::setApplicationName(name);
}

TObject* qm::g_dispatch_sender = nullptr;

QWidget* qm::NewPaintedWidget(TControl* control, QWidget* parent, bool window) {
    return new PaintedWidget(control, parent, window ? Qt::Window : Qt::Widget);
}

// --- backing image ------------------------------------------------------------------------

struct TControl::Backing : TCanvasTarget {
    // The canvas gets its image from this object through CanvasImage and reports drawing through
    // CanvasChanged.
    explicit Backing(TControl* c) : control(c) { canvas.SetTarget(this); }
    // The image is made at the first drawing, so a control can be drawn on before it is shown.
    // With a width or height of 0 there is none, and the canvas gets null.
    QImage* CanvasImage() override {
        if (image.isNull() && control->width_ > 0 && control->height_ > 0) Resize();
        return image.isNull() ? nullptr : &image;
    }
    // Asks Qt for a repaint but does not set dirty, so drawing done outside WM_PAINT is shown
    // instead of being painted over.
    void CanvasChanged() override {
        if (control->widget_) control->widget_->update();
    }
    void Resize() {
        // At least 1 by 1, because a QImage with an empty size is a null image that nothing can be
        // drawn on.
        int w = std::max(1, control->ClientWidth()), h = std::max(1, control->ClientHeight());
        // A control that shows what lies behind it draws on a see-through image.
        const QImage::Format format =
            control->ShowsBehind() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        // With the same size and format the picture stays. Otherwise it is lost, and dirty below
        // makes RenderBacking have the control draw itself again.
        if (image.width() == w && image.height() == h && image.format() == format) return;
        image = QImage(w, h, format);
        if (format == QImage::Format_RGB32)
            image.fill(qm::ToQColor(control->Color()));
        else
            image.fill(Qt::transparent);
        dirty = true;
    }
    TControl* control;
    TCanvas canvas;
    QImage image;
    // Set while the image does not show the control's present state. RenderBacking clears it and
    // then sends the erase and paint messages.
    bool dirty = true;
};

// The control as the window functions see it. It keeps only the pointer to its control and answers
// from the control's fields, so the two cannot disagree. The control owns it through window_.
class TWinControl::Window : public LayerWindow {
  public:
    explicit Window(TWinControl* control) : control_(control) {}
    // A message sent to the window enters WndProc just as one from Perform does, so an override
    // sees both.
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
    RECT ClientRect() override {
        QWidget* w = control_->widget_;
        if (!w) return RECT{0, 0, 0, 0};
        TPoint o = control_->WidgetClientOffset();
        // What is left of the widget after the client offset: a widget of 300 by 200 with the
        // offset (0, 20) gives a client area of 300 by 180. Its corner is at (0, 0) by definition.
        return RECT{0, 0, std::max(0, w->width() - o.x), std::max(0, w->height() - o.y)};
    }
    RECT ScreenRect() override {
        // Without a parent the position is already a screen position; with one it counts from the
        // parent's client origin.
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
    // A change the program makes to the font thus arrives in OnFontChange, which ends the
    // following of the parent's font. Code that copies the parent's font has to take this handler
    // off first.
    font_.OnChange = TNotifyEvent(this, &TControl::OnFontChange);
}

TControl::~TControl() {
    qm::DragControlGone(this);
    if (parent_) parent_->RemoveControl(this);
    // Within this destructor TControl's own version runs, since the derived parts are gone.
    // TWinControl therefore takes down its children and window in its own destructor.
    DestroyWidgetTree();
}

// A widget is not moved between parents: it is destroyed here, and InsertControl makes a new one
// if the new parent has a widget. The null set in between keeps parent_ from naming the old
// parent.
void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent_) parent_->RemoveControl(this);
    DestroyWidgetTree();
    parent_ = nullptr;
    if (!parent) return;
    parent->InsertControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    // Negative sizes count as 0, and the comparison below uses the corrected values, so asking for
    // -5 on a control of width 0 changes nothing.
    width = std::max(0, width);
    height = std::max(0, height);
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    bool resized = width != width_ || height != height_;
    bool moved = left != left_ || top != top_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    // The fields are all set by now, so the handlers run from here on read the new bounds.
    ApplyGeometry();
    if (resized) Resized();
    // A windowed control hears of a move by WM_MOVE and of a new size by the WM_SIZE that Resized
    // sends. Others get WM_WINDOWPOSCHANGED for either.
    if (dynamic_cast<TWinControl*>(this)) {
        if (moved) Perform(WM_MOVE, 0, MAKELPARAM(left_, top_));
    } else {
        Perform(WM_WINDOWPOSCHANGED, 0, 0);
    }
    // An aligned control that changed makes its siblings move too. When Realign itself set these
    // bounds, its realigning_ flag ends this call at once.
    if (parent_ && align_ != alNone) parent_->Realign();
}

void TControl::SetClientWidth(int v) {
    // Adds back the part that is not client area: with a width of 200 and a client width of 190,
    // asking for 300 sets a width of 310.
    SetWidth(v + (width_ - ClientWidth()));
}
void TControl::SetClientHeight(int v) {
    SetHeight(v + (height_ - ClientHeight()));
}

TPoint TControl::ClientOrigin() const {
    if (!parent_) return TPoint(left_, top_);
    // A parent origin of (100, 100) and a position of (10, 20) give (110, 120).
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
    // For a widget that is a window only the flag changes here; showing or hiding it is not done
    // by this method.
    if (widget_ && !widget_->isWindow()) widget_->setVisible(visible);
    // Realign leaves hidden controls out, so the siblings close the gap or make room again.
    if (parent_ && align_ != alNone) parent_->Realign();
    Perform(CM_VISIBLECHANGED, visible, 0);
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (widget_) widget_->setEnabled(enabled);
    Perform(CM_ENABLEDCHANGED, 0, 0);
}

AnsiString TControl::Text() const {
    // The text is asked for by message instead of read from text_, so an override of WndProc can
    // answer with its own. Perform is not const, hence the cast.
    auto* self = const_cast<TControl*>(this);
    LRESULT length = self->Perform(WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0) return AnsiString();
    // One byte more than the length, for the closing zero. An override may answer with any number,
    // so the count is held between 0 and the length before it is used.
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    LRESULT got = self->Perform(WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    got = std::clamp<LRESULT>(got, 0, length);
    return AnsiString(buffer.data(), static_cast<int>(got));
}

void TControl::SetText(const AnsiString& text) {
    if (text == Text()) return;
    // Lets the WM_SETTEXT case recognise this call and take the AnsiString whole instead of the
    // characters up to its first zero byte. The outer value is put back, also after a throw,
    // because a handler may set a text itself.
    const AnsiString* outer = setting_text_;
    setting_text_ = &text;
    try {
        Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    } catch (...) {
        setting_text_ = outer;
        throw;
    }
    setting_text_ = outer;
    Perform(CM_TEXTCHANGED, 0, 0);
}

void TControl::TextChanged() {
    Invalidate();
}

void TControl::SetColor(TColor color) {
    // Cleared even when the colour equals the parent's: giving a colour at all ends the following.
    parent_color_ = false;
    TakeColor(color);
}

void TControl::SetParentColor(bool on) {
    parent_color_ = on;
    // Without a parent only the flag is set, and InsertControl takes the colour over later.
    // Turning the flag off leaves the present colour.
    if (on && parent_) TakeColor(parent_->color_);
}

// Passes the colour down to the children that follow, and through them further. It ends at a
// control with a colour of its own, whose followers keep that colour. Unlike SetColor it leaves
// parent_color_ alone, so the control goes on following.
void TControl::TakeColor(TColor color) {
    color_ = color;
    Invalidate();
    if (auto* w = dynamic_cast<TWinControl*>(this))
        for (TControl* c : w->controls_)
            if (c->parent_color_) c->TakeColor(color);
}

void TControl::SetAlign(TAlign align) {
    if (align == align_) return;
    align_ = align;
    if (parent_) parent_->Realign();
}

void TControl::SetAnchors(TAnchors anchors) {
    // Nothing moves now. Anchors are used when Realign next finds the parent's client size
    // changed.
    anchors_ = anchors;
}

void TControl::SetHint(const AnsiString& hint) {
    hint_ = hint;
    if (widget_) widget_->setToolTip(show_hint_ ? qm::ToQString(hint_) : QString());
}

void TControl::SetShowHint(bool show) {
    show_hint_ = show;
    // The hint stays as it is; the call sets or clears the tooltip for the new flag.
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
    // A painted control's widget draws no text, so its font is put on the canvas at WM_PAINT
    // instead.
    if (widget_ && !IsPainted()) widget_->setFont(font_.ToQFont());
    Invalidate();
    if (auto* w = dynamic_cast<TWinControl*>(this)) {
        for (TControl* c : w->controls_) {
            if (!c->ParentFont) continue;
            // With the handler left on, the copy would run the child's OnFontChange, clear its
            // ParentFont and make this the last change it follows. The call to FontChanged below
            // then does the rest and reaches the grandchildren.
            TNotifyEvent keep = c->font_.OnChange;
            c->font_.OnChange = nullptr;
            c->font_.Assign(&font_);
            c->font_.OnChange = keep;
            c->FontChanged();
        }
    }
    Perform(CM_FONTCHANGED, 0, 0);
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::Invalidate() {
    // Without this mark the next paint event would only show the old image again.
    if (backing_) backing_->dirty = true;
    if (widget_) {
        // Qt paints the parent under a painted widget only when it is not opaque.
        if (IsPainted() && !widget_->isWindow())
            widget_->setAttribute(Qt::WA_OpaquePaintEvent, !ShowsBehind());
        widget_->update();
    }
}

void TControl::Repaint() {
    Invalidate();
    // Draws the image now instead of in the paint event, which then finds it done.
    if (IsPainted() && widget_) RenderBacking();
    if (widget_) widget_->repaint();
}

void TControl::Update() {
    // Paints at once but does not set dirty: a painted control draws itself again only if it was
    // invalidated before.
    if (widget_) widget_->repaint();
}

void TControl::BringToFront() {
    if (parent_) {
        auto& list = parent_->controls_;
        // The list runs from back to front. CreateWidgetTree makes the widgets in this order, and
        // Qt puts a later child above an earlier one, so the stacking survives when widgets are
        // made again.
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
        // The start of the list is the back, the counterpart of BringToFront.
        list.insert(list.begin(), this);
    }
    if (widget_) widget_->lower();
}

// Runs WndProc directly, so an exception reaches the caller. Messages that come from Qt events go
// through PerformFromWidget instead.
LRESULT TControl::Perform(UINT msg, WPARAM wparam, LPARAM lparam) {
    TMessage m{msg, wparam, lparam, 0};
    WndProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& message) {
    UINT msg = message.Msg;
    // The control's own methods run first, and DefaultHandler comes after the switch. An override
    // that returns without calling the base keeps a message from both, and PerformFromWidget then
    // reports it as stopped.
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
        TMouseButton button = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK   ? mbLeft
                              : msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK ? mbRight
                                                                                 : mbMiddle;
        bool twice = msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
        TShiftState shift = MouseKeysToShiftState(message.WParam);
        // Only the left button makes a DblClick, which comes before the MouseDown. That one
        // carries ssDouble for all three buttons.
        if (twice) {
            if (button == mbLeft) DblClick();
            shift |= ssDouble;
        }
        MouseDown(button, shift, GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam));
        break;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
        // Signed values: the mouse stays with the pressed widget, so a release can lie left of it
        // or above it. The test below then finds no click. For a release inside, Click runs before
        // MouseUp.
        int x = GET_X_LPARAM(message.LParam), y = GET_Y_LPARAM(message.LParam);
        // Painted controls have no click signal of their own: a release inside is a click.
        if (msg == WM_LBUTTONUP && IsPainted() && x >= 0 && y >= 0 && x < width_ && y < height_)
            Click();
        TMouseButton button = msg == WM_LBUTTONUP   ? mbLeft
                              : msg == WM_RBUTTONUP ? mbRight
                                                    : mbMiddle;
        MouseUp(button, MouseKeysToShiftState(message.WParam), x, y);
        break;
    }
    case WM_MOUSEMOVE:
        MouseMove(MouseKeysToShiftState(message.WParam), GET_X_LPARAM(message.LParam),
                  GET_Y_LPARAM(message.LParam));
        break;
    case WM_MOUSEWHEEL:
        // The low word of WParam holds the keys and the high word the distance turned. A handled
        // wheel returns before DefaultHandler, so the widget does not scroll as well.
        if (DoMouseWheel(MouseKeysToShiftState(LOWORD(message.WParam)),
                         GET_WHEEL_DELTA_WPARAM(message.WParam),
                         TPoint(GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam))))
            return;
        break;
    case CM_MOUSEENTER:
        MouseEnter();
        break;
    case CM_MOUSELEAVE:
        MouseLeave();
        break;
    case CM_ENABLEDCHANGED:
        EnabledChanged();
        break;
    case CM_VISIBLECHANGED:
        VisibleChanged();
        break;
    default:
        break;
    }
    DefaultHandler(message);
}

void TControl::DefaultHandler(TMessage& message) {
    // The mark by which PerformFromWidget sees that this message came through. Only the address is
    // compared later.
    passed_ = &message;
    message.Result = 0;
    switch (message.Msg) {
    case WM_ERASEBKGND:
        // A control that shows what lies behind it keeps its see-through image.
        if (IsPainted() && message.WParam && ShowsBehind()) {
            message.Result = 1;
        } else if (IsPainted() && message.WParam) {
            HDC dc = reinterpret_cast<HDC>(message.WParam);
            RECT r{0, 0, ClientWidth(), ClientHeight()};
            // The brush is made for this one fill and has to be deleted, or each erase would leave
            // one behind. The result of 1 says that the background is done.
            HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(color_)));
            FillRect(dc, &r, brush);
            DeleteObject(brush);
            message.Result = 1;
        }
        break;
    case WM_PAINT:
        if (IsPainted() && backing_) {
            TCanvas& c = backing_->canvas;
            // Font and brush colour are set before each Paint, so what an earlier Paint left in
            // them does not carry over.
            c.Font()->Assign(&font_);
            c.Brush()->SetColor(color_);
            Paint();
        }
        break;
    case WM_SETREDRAW:
        // Qt keeps drawing off per widget (children included) and repaints when it comes back.
        if (widget_) widget_->setUpdatesEnabled(message.WParam != 0);
        break;
    case WM_GETTEXTLENGTH: {
        AnsiString text = GetText();
        // Counts up to the first zero byte, which is also as far as WM_GETTEXT copies.
        message.Result = static_cast<LRESULT>(std::strlen(text.c_str()));
        break;
    }
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<char*>(message.LParam);
        if (!buffer || message.WParam == 0) break;
        AnsiString text = GetText();
        const char* from = text.c_str();
        // One byte is kept for the closing zero. With room for 4 and a text of the bytes 61 62 C3
        // A9, n starts at 3; byte 3 is A9, the inside of a character, so n goes back to 2 and the
        // bytes 61 62 are copied.
        size_t n = std::min(std::strlen(from), static_cast<size_t>(message.WParam) - 1);
        // A cut inside a UTF-8 character moves back to its start.
        while (n > 0 && n < std::strlen(from) &&
               (static_cast<unsigned char>(from[n]) & 0xC0) == 0x80)
            --n;
        std::memcpy(buffer, from, n);
        buffer[n] = '\0';
        message.Result = static_cast<LRESULT>(n);
        break;
    }
    case WM_SETTEXT: {
        // The same address means that SetText is the sender, and its string is taken whole. Any
        // other sender's text ends at its first zero byte, and null gives an empty text.
        auto* from = reinterpret_cast<const char*>(message.LParam);
        if (setting_text_ && from == setting_text_->c_str())
            text_ = *setting_text_;
        else
            text_ = AnsiString(from ? from : "");
        TextChanged();
        message.Result = TRUE;
        break;
    }
    default:
        break;
    }
}

TCanvas* TControl::PaintCanvas() {
    if (!IsPainted()) return nullptr;
    // Made at the first request and kept by the control, so the caller must not delete the canvas.
    if (!backing_) backing_ = std::make_unique<Backing>(this);
    return &backing_->canvas;
}

QWidget* TControl::CreateWidget(QWidget* parent_widget) {
    return new PaintedWidget(this, parent_widget, Qt::Widget);
}

// Brings a new widget up to the state set before it existed; widget_ must be set by now. Geometry
// and visibility follow in CreateWidgetTree.
void TControl::ApplyToWidget() {
    widget_->setEnabled(enabled_);
    if (IsPainted() && !widget_->isWindow())
        widget_->setAttribute(Qt::WA_OpaquePaintEvent, !ShowsBehind());
    if (!IsPainted()) widget_->setFont(font_.ToQFont());
    if (show_hint_) widget_->setToolTip(qm::ToQString(hint_));
    // The default cursor is not set, so the widget keeps the one that its class or its parent
    // gives it.
    if (cursor_ != crDefault)
        widget_->setCursor(static_cast<Qt::CursorShape>(qm::ToQtCursor(cursor_)));
}

void TControl::CreateWidgetTree(QWidget* parent_widget) {
    if (widget_) return;
    // Qt cannot make a widget before there is an application object.
    qm::EnsureGuiApplication();
    widget_ = CreateWidget(parent_widget);
    qm::BridgeWidget(this, widget_);
    // The API reports every move of the mouse over a control, not only while a button
    // is held.
    widget_->setMouseTracking(true);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget_))
        area->viewport()->setMouseTracking(true);
    ApplyToWidget();
    // Placed before it is shown, so the widget appears where it belongs. One that is a window is
    // not shown here at all.
    ApplyGeometry();
    if (!widget_->isWindow()) widget_->setVisible(visible_);
}

void TControl::DestroyWidgetTree() {
    if (!widget_) return;
    // The last moment at which anything held by the widget alone can still be read.
    SaveFromWidget();
    QWidget* w = widget_;
    // Cleared before the delete, so whatever runs meanwhile finds no widget; WidgetEvent, for one,
    // then returns at once.
    widget_ = nullptr;
    // Qt still sends events while a widget goes away; the control no longer takes them.
    delete BridgeOf(w);
    delete w;
    // The Backing itself stays, because its canvas may have been handed out by PaintCanvas. The
    // next render makes a new image and marks it dirty.
    if (backing_) backing_->image = QImage();
}

void TControl::ApplyGeometry() {
    if (!widget_) return;
    // Qt can report this very change back as resize and move events. The flag makes WidgetResized
    // and WidgetMoved ignore them, so they are not taken for a change by the user.
    applying_geometry_ = true;
    if (widget_->isWindow()) {
        // The client area is the bounds less the frame that the screen layout describes.
        qm::ScreenLayout s = qm::GetScreenLayout();
        // With a frame of 24 at the top and 4 on the other sides, bounds of (100, 100, 300, 200)
        // put the client area at (104, 124) with a size of 292 by 172.
        widget_->setGeometry(left_ + s.frame_left, top_ + s.frame_top,
                             std::max(1, width_ - s.frame_left - s.frame_right),
                             std::max(1, height_ - s.frame_top - s.frame_bottom));
    } else {
        // A child's position counts from the parent's client area, which may start further inside
        // the parent's widget.
        TPoint o = parent_ ? parent_->WidgetClientOffset() : TPoint(0, 0);
        widget_->setGeometry(left_ + o.x, top_ + o.y, width_, height_);
    }
    applying_geometry_ = false;
}

void TControl::Resized() {
    if (backing_) backing_->dirty = true;
    if (auto* w = dynamic_cast<TWinControl*>(this)) {
        // The API's WM_SIZE: the new client size, low word the width.
        Perform(WM_SIZE, 0,
                static_cast<LPARAM>((ClientWidth() & 0xFFFF) | ((ClientHeight() & 0xFFFF) << 16)));
        w->Realign();
    }
    // Comes last, so the handler finds the aligned and anchored children already in their new
    // places.
    if (OnResize) OnResize(this);
}

void TControl::WidgetResized(int w, int h) {
    if (applying_geometry_ || !widget_) return;
    if (widget_->isWindow()) {
        qm::ScreenLayout s = qm::GetScreenLayout();
        // The reverse of ApplyGeometry: with frame sides of 4 each, a widget 292 wide means bounds
        // 300 wide. The geometry is not applied again, as the widget already has it.
        w += s.frame_left + s.frame_right;
        h += s.frame_top + s.frame_bottom;
    }
    if (w == width_ && h == height_) return;
    width_ = w;
    height_ = h;
    Resized();
}

void TControl::WidgetMoved(int x, int y) {
    // Only a window can be moved from outside; a child's position is set by its control alone.
    if (applying_geometry_ || !widget_ || !widget_->isWindow()) return;
    qm::ScreenLayout s = qm::GetScreenLayout();
    left_ = x - s.frame_left;
    top_ = y - s.frame_top;
}

// True keeps the event from the widget, false lets Qt carry on with it.
bool TControl::WidgetEvent(QEvent* event) {
    if (!widget_) return false;
    switch (event->type()) {
    case QEvent::Resize:
        // Resizing runs the program's handlers, and an exception from one must not travel through
        // Qt's event loop; the dispatch point stands between.
        qm::DispatchFrom(this, [&] { WidgetResized(widget_->width(), widget_->height()); });
        return false;
    case QEvent::Move:
        WidgetMoved(widget_->geometry().x(), widget_->geometry().y());
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // Stays in force for the handlers called below, so KeyboardShiftState reports the
        // modifiers of this event and not those of a later moment.
        ModifierScope scope(e->modifiers());
        // A drag in progress takes the moves and the release (dragdrop.h).
        if (Dragging() && (event->type() == QEvent::MouseMove ||
                           event->type() == QEvent::MouseButtonRelease)) {
            // The drag code gets screen positions, since the mouse may be over another control by
            // now. An event that it does not take goes on as an ordinary one.
            const QPoint g = e->globalPosition().toPoint();
            const UINT drag_message =
                event->type() == QEvent::MouseMove ? WM_MOUSEMOVE : ButtonMessage(e->button(), 1);
            bool taken = false;
            qm::DispatchFrom(this, [&] {
                taken = qm::DragMouseEvent(this, drag_message, TPoint(g.x(), g.y()));
            });
            if (taken) return true;
        }
        // Positions in the control's own coordinates, also for events of a scroll area's
        // viewport.
        QPoint p = widget_->mapFromGlobal(e->globalPosition().toPoint());
        TPoint client = WidgetClientOffset();
        p -= QPoint(client.x, client.y);
        UINT msg = WM_MOUSEMOVE;
        if (event->type() == QEvent::MouseButtonPress) msg = ButtonMessage(e->button(), 0);
        if (event->type() == QEvent::MouseButtonRelease) msg = ButtonMessage(e->button(), 1);
        if (event->type() == QEvent::MouseButtonDblClick) msg = ButtonMessage(e->button(), 2);
        // A button without a message stays with the widget.
        if (!msg) return false;
        // For a release, Qt's buttons() no longer holds the released button, so a WM_LBUTTONUP
        // comes without MK_LBUTTON.
        TMessage m{msg, MouseKeys(e->buttons(), e->modifiers()), MAKELPARAM(p.x(), p.y()), 0};
        return !PerformFromWidget(m);
    }
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        // One notch is 120 in Qt and in the API alike, so the value needs no scaling.
        int delta = e->angleDelta().y();
        if (delta == 0) return false; // a sideways wheel: the API's WM_MOUSEHWHEEL
        ModifierScope scope(e->modifiers());
        QPoint g = e->globalPosition().toPoint();
        // The wheel message carries a screen position, unlike the other mouse messages, which
        // carry the control's own coordinates.
        TMessage m{WM_MOUSEWHEEL,
                   MAKEWPARAM(static_cast<int>(MouseKeys(e->buttons(), e->modifiers())), delta),
                   MAKELPARAM(g.x(), g.y()), 0};
        return !PerformFromWidget(m);
    }
    case QEvent::Paint:
        // A painted control's widget paints its backing image (RenderBacking).
        if (IsPainted()) return false;
        // If WM_PAINT was passed on, the widget now paints itself over what the handlers drew; if
        // it was stopped, their drawing is all there is.
        return !NativePaint();
    case QEvent::Enter: {
        TMessage m{CM_MOUSEENTER, 0, 0, 0};
        // The answer is not used: Qt's widget needs its enter and leave events whatever the
        // handler did.
        PerformFromWidget(m);
        return false;
    }
    case QEvent::Leave: {
        TMessage m{CM_MOUSELEAVE, 0, 0, 0};
        PerformFromWidget(m);
        return false;
    }
    default:
        return false;
    }
}

bool TControl::PerformFromWidget(TMessage& message) {
    // A message of an earlier event may have had the same address.
    passed_ = nullptr;
    bool ok = qm::DispatchFrom(this, [&] { WndProc(message); });
    // True only if the handlers ran to the end without a failure and this message reached
    // DefaultHandler. An event whose handler threw is therefore kept from the widget too.
    return ok && passed_ == &message;
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::MouseEnter() {
    if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::MouseLeave() {
    if (OnMouseLeave) OnMouseLeave(this);
}

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

bool TControl::DoMouseWheel(TShiftState shift, int wheel_delta, TPoint mouse_pos) {
    // Starts as false, so without a handler the wheel goes on to the widget.
    bool handled = false;
    if (OnMouseWheel) OnMouseWheel(this, shift, wheel_delta, mouse_pos, handled);
    return handled;
}

void TControl::EnabledChanged() {
    Invalidate();
}

void TControl::PaintToWidget(QWidget* widget) {
    // Comes first because it also creates backing_, which is used below without a test.
    RenderBacking();
    QPainter p(widget);
    TPoint o = WidgetClientOffset();
    p.drawImage(o.x, o.y, backing_->image);
}

void TControl::RenderBacking() {
    if (!backing_) backing_ = std::make_unique<Backing>(this);
    // Before the test of dirty, since a new size or format sets it.
    backing_->Resize();
    if (!backing_->dirty) return;
    // Cleared before the messages are sent, so an Invalidate from inside Paint is kept and brings
    // another round.
    backing_->dirty = false;
    // What a see-through control drew before is taken away; the parent shows under it.
    if (ShowsBehind()) backing_->image.fill(Qt::transparent);
    TCanvas& c = backing_->canvas;
    // Takes off any handle still set on the canvas, so that Handle gives the canvas's own context
    // on the backing image. The clip of an earlier paint would cut this one, so it goes as well.
    c.SetHandle(nullptr);
    HDC dc = c.Handle();
    qm::ClearDcClip(dc);
    auto* self = dynamic_cast<TWinControl*>(this);
    std::optional<qm::WindowPaintScope> scope;
    if (self && self->window_) scope.emplace(self->window_.get(), dc);
    qm::DispatchFrom(this, [&] {
        Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        Perform(WM_PAINT, 0, 0);
    });
    // The context is asked for again, since the painting may have given the canvas another one. A
    // clip left behind would cut drawing done between paints.
    qm::ClearDcClip(c.CurrentDC());
}

bool TControl::NativePaint() {
    auto* self = dynamic_cast<TWinControl*>(this);
    bool passed = false;
    {
        // Qt allows one painter on a widget at a time. The enclosing block ends this one before
        // the method returns and the widget starts to paint itself.
        QPainter painter(widget_);
        qm::PainterTarget target(&painter);
        HDC dc = qm::NewTargetDC(&target);
        std::optional<qm::WindowPaintScope> scope;
        if (self && self->window_) scope.emplace(self->window_.get(), dc);
        if (!qm::TakeSkipErase(widget_)) {
            TMessage erase{WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0, 0};
            PerformFromWidget(erase);
        }
        qm::ApplyCtlColor(this, widget_);
        // GetDC inside WM_PAINT still draws under what the widget paints next.
        TMessage paint{WM_PAINT, 0, 0, 0};
        passed = PerformFromWidget(paint);
        // The scope refers to the context, so it ends before the context is freed.
        scope.reset();
        qm::FreeDC(dc);
    }
    return passed;
}

// --- TWinControl --------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

// SetParent(nullptr) comes back to RemoveControl, which shortens controls_; that is what ends the
// loop.
TWinControl::~TWinControl() {
    // Children that the control owns are freed by the owner; the others are only taken off.
    while (!controls_.empty())
        controls_.back()->SetParent(nullptr);
    DestroyWidgetTree();
}

HWND TWinControl::Handle() {
    // The window is made when its handle is first asked for, so reading Handle can create the
    // widgets of the whole parent chain, or throw.
    if (!window_) CreateHandle();
    return window_.get();
}

void TWinControl::CreateHandle() {
    if (window_) return;
    if (parent_) {
        // Goes up the chain first. Making the parent's widgets also makes those of its children,
        // so this window may exist afterwards, hence the second test of window_.
        parent_->Handle();
        if (!window_ && parent_->widget_) CreateWidgetTree(parent_->widget_);
    }
    // Still no window means no parent, or a parent that has no widget.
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
    // Every command other than SW_HIDE only makes the control visible.
    SetVisible(command != SW_HIDE);
}

void TWinControl::CreateWidgetTree(QWidget* parent_widget) {
    if (widget_) return;
    // Filled in before the widget exists, so an override of CreateParams can settle the styles.
    // The same record goes to HandleCreated.
    TCreateParams params;
    CreateParams(params);
    TControl::CreateWidgetTree(parent_widget);
    window_ = std::make_unique<Window>(this);
    window_->style = params.Style;
    window_->ex_style = params.ExStyle;
    window_->BindWidget(widget_);
    // The window is bound to its widget by now, but the children have none yet.
    HandleCreated(params);
    for (TControl* c : controls_)
        c->CreateWidgetTree(widget_);
    // The client size can differ now that there is a widget, so the children are laid out again.
    Realign();
}

void TWinControl::DestroyWidgetTree() {
    // Children go first: Qt deletes child widgets along with their parent, which would leave the
    // child controls with dead pointers.
    for (TControl* c : controls_)
        c->DestroyWidgetTree();
    TControl::DestroyWidgetTree();
    window_.reset();
}

void TWinControl::InsertControl(TControl* control) {
    // A new child goes to the end of the list, which is the front.
    controls_.push_back(control);
    control->parent_ = this;
    if (control->ParentFont) {
        TNotifyEvent keep = control->font_.OnChange;
        control->font_.OnChange = nullptr;
        control->font_.Assign(&font_);
        control->font_.OnChange = keep;
    }
    if (control->parent_color_) control->TakeColor(color_);
    // If this control has no widget yet, the child gets one when CreateWidgetTree runs here.
    if (widget_) control->CreateWidgetTree(widget_);
    if (control->align_ != alNone) Realign();
}

// Leaves the child's widget standing under this one. SetParent and the child's destructor destroy
// it right afterwards.
void TWinControl::RemoveControl(TControl* control) {
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
    if (control->parent_ == this) control->parent_ = nullptr;
    if (control->align_ != alNone) Realign();
}

bool TWinControl::CanFocus() const {
    // A hidden or disabled parent at any level rules the focus out, as much as the control's own
    // state does.
    for (const TControl* c = this; c; c = c->parent_)
        if (!c->visible_ || !c->enabled_) return false;
    return true;
}

void TWinControl::SetFocus() {
    if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    // Makes the window if there is none yet, so that there is a widget to take the focus; without
    // a parent window this throws.
    Handle();
    if (widget_) widget_->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const {
    return widget_ && widget_->hasFocus();
}

// A key method gives true when the key was used up. The message then ends here, DefaultHandler
// does not see it, and the widget does not get the key.
void TWinControl::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (DoKeyDown(message)) return;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (DoKeyUp(message)) return;
        break;
    case WM_CHAR:
    case WM_SYSCHAR:
        if (DoKeyPress(message)) return;
        break;
    default:
        break;
    }
    TControl::WndProc(message);
}

bool TWinControl::DoKeyDown(TMessage& message) {
    TCustomForm* form = ParentFormOf(this);
    // The shortcuts and keys of the form's menu bar come before everything else.
    if (form && form->MenuKey(message)) return true;
    // With KeyPreview the form sees the key before the control. The form runs this same method,
    // and form != this keeps it from calling itself without end.
    if (form && form != this && form->KeyPreview && form->DoKeyDown(message)) return true;
    // The handler gets the key by reference: it can change it, and 0 means that it was used up.
    // The new value goes back into the message.
    WORD key = static_cast<WORD>(message.WParam);
    KeyDown(key, KeyboardShiftState());
    message.WParam = key;
    return key == 0;
}

bool TWinControl::DoKeyUp(TMessage& message) {
    TCustomForm* form = ParentFormOf(this);
    if (form && form->MenuKey(message)) return true;
    if (form && form != this && form->KeyPreview && form->DoKeyUp(message)) return true;
    WORD key = static_cast<WORD>(message.WParam);
    KeyUp(key, KeyboardShiftState());
    message.WParam = key;
    return key == 0;
}

bool TWinControl::DoKeyPress(TMessage& message) {
    TCustomForm* form = ParentFormOf(this);
    if (form && form != this && form->KeyPreview && form->DoKeyPress(message)) return true;
    // OnKeyPress takes a single char, so a character from 0x80 up, such as 0xE9, goes on to the
    // widget without the event.
    if (message.WParam >= 0x80) return false;
    char key = static_cast<char>(message.WParam);
    KeyPress(key);
    // By way of unsigned char, as a negative char would otherwise become a huge number in the
    // message.
    message.WParam = static_cast<unsigned char>(key);
    return key == 0;
}

void TWinControl::KeyDown(WORD& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(WORD& key, TShiftState shift) {
    if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char& key) {
    if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::DoEnter() {
    if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
    if (OnExit) OnExit(this);
}

// True means that the caller still has to give the event to the widget. False means that it was
// used up, that a replacement was already delivered, or that the widget is gone.
bool TWinControl::KeyToMessages(QKeyEvent* e) {
    ModifierScope scope(e->modifiers());
    // Alt together with Ctrl makes ordinary key messages, not system ones, as in the API, where
    // the pair stands for AltGr.
    bool alt = (e->modifiers() & Qt::AltModifier) && !(e->modifiers() & Qt::ControlModifier);
    int vk = VirtualKeyOf(e);
    if (e->type() == QEvent::KeyRelease) {
        // X reports a release before each repeat; the API does not.
        if (e->isAutoRepeat() || !vk) return true;
        TMessage m{alt ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(vk), KeyData(true, false, alt),
                   0};
        // A handler may have destroyed the widget, so it is tested again after each message.
        return PerformFromWidget(m) && widget_;
    }
    // Escape ends a drag in progress (dragdrop.h) and goes no further.
    if (vk == VK_ESCAPE && Dragging()) {
        bool taken = false;
        qm::DispatchFrom(this, [&] { taken = qm::DragMouseEvent(this, WM_KEYDOWN, TPoint()); });
        if (taken) return true;
    }
    if (vk) {
        TMessage m{alt ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(vk),
                   KeyData(false, e->isAutoRepeat(), alt), 0};
        // A key that its handler used up makes no character message either, so OnKeyPress is not
        // called for it.
        if (!PerformFromWidget(m) || !widget_) return false;
    }
    QList<uint> text = e->text().toUcs4();
    // Delete types nothing in the API.
    if (text.isEmpty() || text[0] == 0x7F) return true;
    TMessage m{alt ? WM_SYSCHAR : WM_CHAR, text[0], KeyData(false, e->isAutoRepeat(), alt), 0};
    if (!PerformFromWidget(m) || !widget_) return false;
    if (m.WParam == text[0]) return true;
    // OnKeyPress replaced the character: the widget gets the new one instead.
    char32_t replaced = static_cast<char32_t>(m.WParam);
    // The text of a Qt key event cannot be changed, so a new event carries the replacement. The
    // false below keeps the original from being delivered as well.
    QKeyEvent changed(QEvent::KeyPress, e->key(), e->modifiers(), QString::fromUcs4(&replaced, 1),
                      e->isAutoRepeat());
    DeliverKey(widget_, &changed);
    return false;
}

bool TWinControl::WidgetEvent(QEvent* event) {
    if (!widget_) return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // The layer is handing this event to the widget itself. Turning it into messages again
        // would never come to an end.
        if (event == g_delivering_key) return false;
        auto* e = static_cast<QKeyEvent*>(event);
        if (KeyToMessages(e) && widget_) DeliverKey(widget_, e);
        // Handled here either way: Qt must not hand it on to the parent widgets again.
        e->accept();
        return true;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        auto* e = static_cast<QFocusEvent*>(event);
        bool in = event->type() == QEvent::FocusIn;
        TMessage m{in ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0, 0};
        PerformFromWidget(m);
        // Activating or leaving the whole window (or opening a menu) is no move of the focus
        // between controls.
        if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason)
            return false;
        qm::DispatchFrom(this, [&] {
            if (in) {
                TCustomForm* form = ParentFormOf(this);
                // Set before DoEnter, so an OnEnter handler already finds this control as the
                // form's active one.
                if (form && form != this) form->ActiveControl = this;
                DoEnter();
            } else {
                DoExit();
            }
        });
        return false;
    }
    default:
        return TControl::WidgetEvent(event);
    }
}

TRect TWinControl::AlignRect() {
    return ClientRect();
}

void TWinControl::Realign() {
    // SetBounds on an aligned child calls Realign of its parent again, which ends here while a
    // layout is running.
    if (realigning_) return;
    realigning_ = true;
    int cw = ClientWidth(), ch = ClientHeight();
    // Anchored children follow the parent's change of size.
    if (align_w_ >= 0) {
        // The change since the last layout. While align_w_ is negative there has been none to
        // compare with, and only the size is recorded below.
        int dw = cw - align_w_, dh = ch - align_h_;
        if (dw || dh) {
            for (TControl* c : controls_) {
                if (c->align_ != alNone) continue;
                TAnchors a = c->anchors_;
                int l = c->left_, t = c->top_, w = c->width_, h = c->height_;
                // Anchored on both sides a child stretches, on the right alone it moves. When the
                // parent grows from 300 to 340, dw is 40: a child at 190 with a width of 100 goes
                // to 230, or with both anchors stays at 190 and becomes 140 wide.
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
        // Sorted by distance from the edge, so the control nearest to it is placed first. The sort
        // is stable, so controls at the same position keep their order in the list.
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
    // Each group takes its share from what r still holds. In a client area of 300 by 200 a top
    // control 20 high leaves (0, 20, 300, 200); a left one 50 wide then gets 180 of height, and
    // the client control gets the remaining 250 by 180.
    for (TControl* c : take(alTop)) {
        c->SetBounds(r.Left, r.Top, r.Width(), c->height_);
        // Read after SetBounds, since a resize handler may have given the control another height.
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
    // Takes nothing off r, so several client-aligned controls all get the same rectangle.
    for (TControl* c : take(alClient))
        c->SetBounds(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
    realigning_ = false;
}

// --- graphic and custom controls, mouse ---------------------------------------------------

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {}

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {}

TShiftState KeyboardShiftState() {
    Qt::KeyboardModifiers m;
    // While a Qt event is being turned into messages its own modifiers count, otherwise the
    // present ones. The mouse buttons are the present ones in both cases, and without an
    // application the result is empty.
    if (g_event_modifiers >= 0)
        m = Qt::KeyboardModifiers::fromInt(g_event_modifiers);
    else if (qApp)
        m = QGuiApplication::keyboardModifiers();
    TShiftState s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    Qt::MouseButtons b = qApp ? QGuiApplication::mouseButtons() : Qt::NoButton;
    if (b & Qt::LeftButton) s |= ssLeft;
    if (b & Qt::RightButton) s |= ssRight;
    if (b & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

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
    // The innermost widget at the point, or null when no child lies there and the window's own
    // widget counts.
    QWidget* child = w->childAt(w->mapFromGlobal(QPoint(pos.x, pos.y)));
    // The widget hit may be an inner part that belongs to no control, so the search climbs. A
    // disabled control is passed over in favour of its nearest enabled parent, unless
    // allow_disabled is set.
    for (QWidget* at = child ? child : w; at; at = at->parentWidget()) {
        TControl* c = qm::ControlOfWidget(at);
        if (c && (allow_disabled || c->Enabled())) return c;
    }
    return nullptr;
}

BOOL EnableWindow(HWND window, BOOL enable) {
    QWidget* widget = LayerWindow::IsLive(window) ? window->Widget() : nullptr;
    if (!widget) return FALSE;
    // A control's widget is switched through the control, which keeps its enabled_ flag right and
    // sends CM_ENABLEDCHANGED. The return value tells, as in the API, whether the window was
    // disabled before, not whether the call worked.
    if (TControl* control = qm::ControlOfWidget(widget)) {
        const bool was_disabled = !control->Enabled();
        control->SetEnabled(enable != FALSE);
        return was_disabled ? TRUE : FALSE;
    }
    const bool was_disabled = !widget->isEnabled();
    widget->setEnabled(enable != FALSE);
    return was_disabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
    QWidget* widget = LayerWindow::IsLive(window) ? window->Widget() : nullptr;
    if (!widget) return FALSE;
    // This is the control's own flag, which does not look at its parents, while a plain widget's
    // isEnabled below is also false under a disabled parent.
    if (TControl* control = qm::ControlOfWidget(widget)) return control->Enabled() ? TRUE : FALSE;
    return widget->isEnabled() ? TRUE : FALSE;
}
