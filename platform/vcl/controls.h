// The class library's controls: TControl (anything on a form), TWinControl (a control with a
// window handle that can hold other controls and take the focus), TGraphicControl (drawn on
// its parent, no handle), TCustomControl (a windowed control that paints itself), alignment
// and anchors, the window creation parameters, cursors and the mouse.
//
// Windows are made on demand, as in the class library. A control without a parent is only an
// object with properties: it has no Qt widget and no handle. It gets its widget when it is put
// on a parent that has one (and its children get theirs with it); a form gets its own when it
// is shown or its Handle is asked for. DestroyHandle takes the widgets away and keeps every
// property, so that the next Handle request re-creates the same window.
//
// Geometry is applied as it is set: Left, Top, Width and Height are the control's own record,
// and the widget follows each change at once (for a form the frame is placed at Left/Top and
// the frame margins of the screen, wndmgr.h, are taken off Width/Height for the client area).
//
// Painting: painted controls (forms, panels, paint boxes, images, status bars) own a backing
// image. Their Paint (and the OnPaint events) draw on Canvas into it, and so does drawing done
// at any other time; the widget shows the image at its next repaint. Invalidate asks for a
// full repaint (Paint runs again and replaces what was drawn out of turn, as in the API).
// A repaint passes the control's WndProc as the API's paint cycle, through the dispatch
// point: WM_ERASEBKGND with the device context of Canvas in WPARAM (gdi.h; the default fills
// the client area with Color and answers 1; a handler that answers 1 itself keeps what the
// image held), then WM_PAINT (the default gives Canvas the control's font and a brush of its
// Color and runs Paint). WM_SETREDRAW with FALSE keeps the control and its children from
// drawing until WM_SETREDRAW with TRUE, which repaints them. A clipping region set on the context
// lasts until the cycle ends. A control whose widget Qt paints (an edit, a button) gets the same
// two messages at each Qt paint event: WM_ERASEBKGND carries a context that draws on the widget
// under what the widget then paints (its default does nothing and answers 0), and the widget paints
// only when WM_PAINT reaches DefaultHandler, after the WndProc returns. GetDC and BeginPaint of the
// window inside either message draw where that message's context draws. A scroll area's
// viewport (a memo's text) paints without these messages.
//
// Events run through the layer's dispatch point (dispatch.h): an exception thrown by an event
// handler goes to Application->OnException and the loop goes on. Which events fire on changes
// made by code is said at each control; here: OnResize fires when the size changes for any
// reason, OnClick only from the user or Click().
//
// Input reaches a control as the API's window messages, through its WndProc, in this
// order: the widget's Qt event becomes the message (WM_KEYDOWN, WM_CHAR, WM_KEYUP and their
// WM_SYS* forms while Alt is held; WM_LBUTTONDOWN and the other button messages, their
// double-click forms, WM_MOUSEMOVE, WM_MOUSEWHEEL; CM_MOUSEENTER and CM_MOUSELEAVE;
// WM_SETFOCUS and WM_KILLFOCUS); the control's message handling turns it into the virtual
// hook (KeyDown, KeyPress, KeyUp, MouseDown, MouseUp, MouseMove, MouseEnter, MouseLeave,
// DoMouseWheel), which fires the event; and a message that reaches DefaultHandler goes on to
// the Qt widget, which does its own work with it (an edit inserts the character). A handler
// that sets Key to 0 (or a WndProc that does not pass the message on) keeps the key from the
// widget. With a form's KeyPreview the form's OnKeyDown, OnKeyPress and OnKeyUp see every key
// first, and a key the form consumes does not reach the control. A key consumed at WM_KEYDOWN
// gives no WM_CHAR, as in the API. State changes made by code reach the control as
// messages too: CM_ENABLEDCHANGED, CM_VISIBLECHANGED and CM_FONTCHANGED (also when the font
// comes from the parent). OnEnter and OnExit fire when the focus moves between controls, not
// when the whole window is activated or deactivated.
//
// Where input departs from the API, and why:
//   - Virtual keys come from Qt's key codes: a shifted punctuation key is reported as the
//     key that types it on a US keyboard ('!' is '1', ':' is VK_OEM_1), whatever the layout.
//   - WM_CHAR carries the character's Unicode code point. OnKeyPress (a char) is called only
//     for characters of one UTF-8 byte (below 128), which are all the keys the program looks
//     at; other characters go to the widget without it.
//   - Auto-repeat gives repeated WM_KEYDOWN messages (bit 30 of LPARAM set) and one WM_KEYUP,
//     as in the API, although X reports a release between repeats.
//
// Property style: a value whose setting has an effect is X() / SetX(v); plain values and
// events are fields.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/graphics.h"
#include "platform/win/windowtypes.h"

class QWidget;
class QEvent;
class QKeyEvent;
class TWinControl;
class TCustomForm;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

enum TAnchorKind { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

// A set of anchors (the class library's Set<TAnchorKind>).
class TAnchors {
  public:
    TAnchors() = default;
    TAnchors& operator<<(TAnchorKind a) {
        bits_ |= a;
        return *this;
    }
    TAnchors& operator>>(TAnchorKind a) {
        bits_ &= ~static_cast<unsigned>(a);
        return *this;
    }
    bool Contains(TAnchorKind a) const { return (bits_ & a) != 0; }
    friend bool operator==(TAnchors a, TAnchors b) { return a.bits_ == b.bits_; }
    // akLeft and akTop, the default.
    static TAnchors Default() { return TAnchors() << akLeft << akTop; }

  private:
    unsigned bits_ = 0;
};

enum TCursor : int {
    crDefault = 0,
    crNone = -1,
    crArrow = -2,
    crCross = -3,
    crIBeam = -4,
    crSizeNESW = -6,
    crSizeNS = -7,
    crSizeNWSE = -8,
    crSizeWE = -9,
    crUpArrow = -10,
    crHourGlass = -11,
    crDrag = -12,
    crNoDrop = -13,
    crHSplit = -14,
    crVSplit = -15,
    crNo = -18,
    crAppStart = -19,
    crHelp = -20,
    crHandPoint = -21,
    crSizeAll = -22,
};

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TShiftStateBit {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64, // the press of a double click
};
using TShiftState = unsigned;

using TMouseEvent =
    Closure<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = Closure<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
// MousePos is in screen coordinates; a handler that sets Handled keeps the wheel from the
// widget (which would scroll).
using TMouseWheelEvent = Closure<void(TObject* Sender, TShiftState Shift, int WheelDelta,
                                      TPoint MousePos, bool& Handled)>;
// Key is a virtual key (input.h); setting it to 0 consumes the key.
using TKeyEvent = Closure<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
// Key is the typed character; setting it to 0 consumes it, another character replaces it.
using TKeyPressEvent = Closure<void(TObject* Sender, char& Key)>;

// The shift state of a key message's moment: Shift, Ctrl and Alt, and the mouse buttons held.
TShiftState KeyboardShiftState();

// What a windowed control's window is made from. CreateParams fills it before the window is
// created; a subclass may change it (the API's CreateParams override). Here Style and
// ExStyle become the window's styles (GetWindowLong); WS_EX_TOOLWINDOW gives a window without
// a taskbar button, WS_EX_APPWINDOW one with its own button, WS_EX_TOPMOST a window in the
// top-most band. WndParent is accepted and kept; windows have no owner window here.
struct TCreateParams {
    AnsiString Caption;
    LONG Style = 0;
    LONG ExStyle = 0;
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    HWND WndParent = nullptr;
    AnsiString WinClassName;
};

class TControl : public TComponent {
  public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    // Puts the control on a parent (null takes it off: its widget goes away).
    virtual void SetParent(TWinControl* parent);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return TRect(left_, top_, left_ + width_, top_ + height_); }

    // The client area (the whole control, less a form's frame and caption).
    virtual int ClientWidth() const { return width_; }
    virtual int ClientHeight() const { return height_; }
    void SetClientWidth(int v);
    void SetClientHeight(int v);
    TRect ClientRect() const { return TRect(0, 0, ClientWidth(), ClientHeight()); }
    // The screen position of the client area's top-left corner: the positions of the control
    // and its parents added up.
    virtual TPoint ClientOrigin() const;
    TPoint ClientToScreen(const TPoint& p) const;
    TPoint ScreenToClient(const TPoint& p) const;

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);

    // The control's text: a button's or label's caption, an edit's text (the two names mean
    // one value, as in the class library). Both pass the control's WndProc, so that a control
    // that handles the text messages itself decides what they give: reading asks
    // WM_GETTEXTLENGTH, then WM_GETTEXT with a buffer of that length plus one; setting a
    // different text sends WM_SETTEXT (LPARAM: the text), then CM_TEXTCHANGED. The default
    // WM_SETTEXT stores the text and calls TextChanged; the default WM_GETTEXT copies at most
    // WPARAM - 1 bytes, never part of a UTF-8 character, and a zero byte, and gives the number
    // copied. A window's text ends at its first zero byte, as in the API, except the one
    // that SetText itself hands over, which is stored whole.
    AnsiString Caption() const { return Text(); }
    void SetCaption(const AnsiString& text) { SetText(text); }
    AnsiString Text() const;
    void SetText(const AnsiString& text);

    TFont* Font() { return &font_; }
    TColor Color() const { return color_; }
    // Sets the control's own colour (ParentColor becomes false); children that follow their
    // parent's colour take it too.
    void SetColor(TColor color);
    // Whether the control shows its parent's Color (false until set). While it is set the
    // control takes the parent's colour when it is put on a parent and whenever the parent's
    // colour changes; clearing it keeps the colour it has.
    bool ParentColor() const { return parent_color_; }
    void SetParentColor(bool on);
    // Whether the control takes its parent's font (true until its own font changes).
    bool ParentFont = true;
    // Whether the control paints no background of its own, so that what lies behind it shows
    // (a Transparent label; see "Colours" in ctlmsgs.h). False by default.
    virtual bool ShowsBehind() const { return false; }

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);
    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors anchors);

    AnsiString Hint() const { return hint_; }
    void SetHint(const AnsiString& hint);
    bool ShowHint() const { return show_hint_; }
    void SetShowHint(bool show);
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnResize;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TMouseWheelEvent OnMouseWheel;

    // Runs OnClick (what a user's click does).
    virtual void Click();

    // Asks for a full repaint (Invalidate) or does it now (Repaint, Refresh); Update paints
    // what is pending.
    void Invalidate();
    void Repaint();
    void Refresh() { Repaint(); }
    void Update();
    void BringToFront();
    void SendToBack();

    // Sends a message to the control's WndProc and gives its Result.
    LRESULT Perform(UINT msg, WPARAM wparam, LPARAM lparam);
    // Every message for the control passes here; the default gives it to DefaultHandler.
    virtual void WndProc(TMessage& message);
    // The standard handling of a message (here: Result 0, except WM_CLOSE for forms); an input
    // message that arrives here goes on to the widget.
    virtual void DefaultHandler(TMessage& message);

    // --- layer only ---------------------------------------------------------------------
    // The widget that shows the control, or null while it has none.
    QWidget* Widget() const { return widget_; }
    // Makes the widget under parent_widget (recursively for children); does nothing when it
    // exists.
    virtual void CreateWidgetTree(QWidget* parent_widget);
    // Takes the widget (and the children's) away, keeping the properties.
    virtual void DestroyWidgetTree();
    // Called by the widget: its size changed (w, h are the new outer size), the user acted,
    // it needs painting.
    void WidgetResized(int w, int h);
    void WidgetMoved(int x, int y);
    virtual bool WidgetEvent(QEvent* event);
    void PaintToWidget(QWidget* widget);
    // Gives the message to WndProc through the dispatch point; true when it reached
    // DefaultHandler (the widget may then have the Qt event).
    bool PerformFromWidget(TMessage& message);
    // Brings the backing image up to date (runs Paint when a repaint was asked for).
    void RenderBacking();
    // The canvas of a painted control (null for the others).
    TCanvas* PaintCanvas();
    // Where the client area's top-left corner lies in the control's own widget (below a form's
    // menu bar): the children's widgets, the painted image and mouse positions are offset by it.
    virtual TPoint WidgetClientOffset() const { return TPoint(0, 0); }

  protected:
    // Makes the control's own widget (not its children's). The default is a painted widget.
    virtual QWidget* CreateWidget(QWidget* parent_widget);
    // Gives a freshly made widget the control's properties; SaveFromWidget takes back what the
    // user may have changed before the widget goes away.
    virtual void ApplyToWidget();
    virtual void SaveFromWidget() {}
    // Draws the control on its canvas (painted controls only).
    virtual void Paint() {}
    virtual bool IsPainted() const { return false; }
    // The input hooks (see the top of this file); each fires its event.
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void DblClick();
    // Gives true when the wheel was handled (OnMouseWheel set Handled).
    virtual bool DoMouseWheel(TShiftState shift, int wheel_delta, TPoint mouse_pos);
    // The enabled or visible state changed (CM_ENABLEDCHANGED, CM_VISIBLECHANGED); the
    // defaults repaint.
    virtual void EnabledChanged();
    virtual void VisibleChanged() {}
    // The text behind the text messages (WM_GETTEXT copies it); the default WM_SETTEXT stores
    // it in text_ and calls TextChanged.
    virtual AnsiString GetText() const { return text_; }
    virtual void TextChanged();
    // The font changed (own or parent's).
    virtual void FontChanged();
    // Applies left_/top_/width_/height_ to the widget.
    virtual void ApplyGeometry();
    void Resized();

    AnsiString text_;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    TWinControl* parent_ = nullptr;
    QWidget* widget_ = nullptr;

  private:
    friend class TWinControl;
    void OnFontChange(TObject* sender);
    // Shows the colour and hands it to the children that follow their parent's colour.
    void TakeColor(TColor color);
    // The message that last reached DefaultHandler (PerformFromWidget compares it with its own).
    const TMessage* passed_ = nullptr;
    // The text that SetText is handing to WM_SETTEXT (kept whole, zero bytes included).
    const AnsiString* setting_text_ = nullptr;
    // Runs the native widget's paint event through WM_ERASEBKGND and WM_PAINT.
    bool NativePaint();
    struct Backing;
    std::unique_ptr<Backing> backing_;
    TFont font_;
    TColor color_ = clBtnFace;
    bool parent_color_ = false;
    TAlign align_ = alNone;
    TAnchors anchors_ = TAnchors::Default();
    AnsiString hint_;
    bool show_hint_ = false;
    TCursor cursor_ = crDefault;
    bool applying_geometry_ = false;
};

class TWinControl : public TControl {
  public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    // The window handle; asking for it creates the window. Raises EInvalidOperation
    // ("Control '<name>' has no parent window") for a control that has no parent and is not a
    // form.
    HWND Handle();
    bool HandleAllocated() const { return window_ != nullptr; }

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int i) const { return controls_.at(static_cast<size_t>(i)); }

    // Gives the control the keyboard focus. Raises EInvalidOperation ("Cannot focus a disabled
    // or invisible window") when it or a parent is hidden or disabled.
    virtual void SetFocus();
    bool Focused() const;
    bool CanFocus() const;
    int TabOrder = 0;
    bool TabStop = true;
    // Whether the control paints into an off-screen picture first, so that a repaint does
    // not flicker. Qt already paints every widget that way: the flag is kept for the callers
    // that ask for it and changes nothing (false at construction).
    bool DoubleBuffered = false;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

    // Every message for the control passes here: the key messages become the key hooks (after
    // the form's KeyPreview), WM_SETFOCUS and WM_KILLFOCUS pass on.
    void WndProc(TMessage& message) override;

    // Places the aligned and anchored children (a page control also places its pages).
    virtual void Realign();
    // The client area that aligned children share (a panel leaves its bevels out).
    virtual TRect AlignRect();

    // --- layer only ---------------------------------------------------------------------
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    void CreateWidgetTree(QWidget* parent_widget) override;
    void DestroyWidgetTree() override;
    bool WidgetEvent(QEvent* event) override;

  protected:
    // The key hooks; each fires its event.
    virtual void KeyDown(WORD& key, TShiftState shift);
    virtual void KeyUp(WORD& key, TShiftState shift);
    virtual void KeyPress(char& key);
    // The form's preview, then the control's hook; true when the key was consumed (the
    // message's WParam is then 0).
    bool DoKeyDown(TMessage& message);
    bool DoKeyUp(TMessage& message);
    bool DoKeyPress(TMessage& message);
    // The focus came into or left the control (OnEnter, OnExit).
    virtual void DoEnter();
    virtual void DoExit();
    // Turns a Qt key event into the key messages; true when they passed on to the widget.
    bool KeyToMessages(QKeyEvent* event);
    // Makes the window (and its widget) when there is none; the API's CreateHandle.
    virtual void CreateHandle();
    // Takes the window away; the next Handle request makes it again.
    virtual void DestroyHandle();
    // Fills the window creation parameters; subclasses may change them.
    virtual void CreateParams(TCreateParams& params);
    // The window was made (after CreateParams); styles are applied here.
    virtual void HandleCreated(const TCreateParams& params);
    // A ShowWindow command from the window-manager calls (wndmgr.h): shows or hides the
    // control (a form also minimises, maximises and restores).
    virtual void SystemShow(int command);

  private:
    friend class TControl;
    class Window;
    std::vector<TControl*> controls_;
    std::unique_ptr<Window> window_;
    int align_w_ = -1;
    int align_h_ = -1;
    bool realigning_ = false;
};

// A control drawn on its parent's surface, with no window of its own (labels, images, paint
// boxes). Hit-testing over it finds its parent's window.
class TGraphicControl : public TControl {
  public:
    explicit TGraphicControl(TComponent* owner);
    TCanvas* Canvas() { return PaintCanvas(); }

  protected:
    bool IsPainted() const override { return true; }
};

// A windowed control that paints itself on its Canvas.
class TCustomControl : public TWinControl {
  public:
    explicit TCustomControl(TComponent* owner);
    TCanvas* Canvas() { return PaintCanvas(); }

  protected:
    bool IsPainted() const override { return true; }
};

// The mouse. CursorPos raises EOSError ("A call to an OS function failed") when the position
// cannot be read (GetCursorPos fails: no pointer device, as offscreen before any position was
// set by SetCursorPos).
class TMouse : public TObject {
  public:
    TPoint CursorPos() const;
    void SetCursorPos(const TPoint& p);
};
extern TMouse* Mouse;

// The control (of this process) under a screen point, the deepest one; null when none.
TControl* FindDragTarget(const TPoint& pos, bool allow_disabled);

// Enables or disables the window (a disabled window takes no mouse or keyboard input). For the
// window of a control or form it is the control's Enabled property. Gives nonzero when the
// window was disabled before the call, 0 when it was enabled (or is not a window of this
// program).
BOOL EnableWindow(HWND window, BOOL enable);
// Whether the window takes input; FALSE for a window that is not one of this program's.
BOOL IsWindowEnabled(HWND window);
