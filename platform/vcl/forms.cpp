// Forms and the screen (see forms.h).
#include "platform/vcl/forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <unordered_map>

#include "platform/vcl/application.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/qtbridge_private.h"
#include "platform/win/layerwindow_private.h"
#include "platform/win/messages.h"
#include "platform/win/wndmgr.h"
#include "platform/win/xevents_private.h"

#include <xcb/xcb.h>

// Maps forms onto Qt widgets: calls, window messages and Qt events end in the same few methods,
// which keep visible_, window_state_ and the widget in step. The window is made on demand by
// CreateHandle, and SetVisible places it at the first showing. A request to close from the user or
// from WM_CLOSE goes through Close, which for a modal form only sets ModalResult and leaves the
// decision to the loop in ShowModal. The screen lists the living forms without owning them;
// constructors and destructors keep that list, and Release and the X event handler search it.
TScreen* Screen = new TScreen(nullptr);

namespace {

// A handle that is not the layer's gives an empty icon, since only the layer's icons have an image
// to read.
QIcon IconOf(HICON icon) {
    if (!qm::IsLayerIcon(icon)) return QIcon();
    return QIcon(QPixmap::fromImage(*icon->image));
}

// The icons WM_SETICON gave a form (not owned: the icon cache keeps them).
struct SetIcons {
    HICON big = nullptr, small = nullptr;
};
// Never destroyed: forms may outlive the static objects of this file at the program's end.
std::unordered_map<const TCustomForm*, SetIcons>& set_icons =
    *new std::unordered_map<const TCustomForm*, SetIcons>;

// The window shows the form's own icon when it has one; else the big and the small icon that
// WM_SETICON gave it, both, so that the desktop picks the size it draws.
void ApplyIcons(const TCustomForm* form, QWidget* widget, TIcon* own) {
    if (!widget) return;
    // The form's own icon wins; what WM_SETICON gave stays stored and is used when this is called
    // while the own icon is empty.
    if (!own->Empty()) {
        widget->setWindowIcon(IconOf(own->Handle()));
        return;
    }
    auto found = set_icons.find(form);
    if (found == set_icons.end()) return;
    QIcon both;
    for (HICON icon : {found->second.big, found->second.small})
        if (qm::IsLayerIcon(icon)) both.addPixmap(QPixmap::fromImage(*icon->image));
    // When neither handle was usable, the window keeps the icon it has.
    if (!both.isNull()) widget->setWindowIcon(both);
}

// Another X client may destroy a form's window (xkill does, and so may any program on the
// desktop). That ends the window for good, so the form closes as when the user closes it, and
// the close of the main form ends the program. The close goes through the loop as WM_CLOSE;
// Qt still sees the event.
bool HandleDestroyedWindow(const void* event) {
    const auto* generic = static_cast<const xcb_generic_event_t*>(event);
    // The top bit marks an event sent by another client, so it is masked off before comparing:
    // 0x91 and 0x11 both count as type 17, the destroy notice.
    if ((generic->response_type & 0x7F) != XCB_DESTROY_NOTIFY) return false;
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(event);
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* form = Screen->Forms(i);
        // A form without a window is skipped, as asking for its Handle would create one.
        // internalWinId likewise reads the id without making a native window, which winId would
        // do.
        QWidget* widget = form->HandleAllocated() ? form->Widget() : nullptr;
        if (widget && widget->internalWinId() == destroyed->window)
            PostMessage(form->Handle(), WM_CLOSE, 0, 0);
    }
    return false;
}

} // namespace

// --- TCustomForm --------------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
    visible_ = false;
    left_ = 0;
    top_ = 0;
    width_ = 320;
    height_ = 240;
    // A later change of the icon reaches the window through this event; no caller has to apply it.
    icon_.OnChange = TNotifyEvent(this, &TCustomForm::OnIconChange);
    Screen->AddForm(this);
}

TCustomForm::~TCustomForm() {
    // The table is keyed by address, so an entry left behind would pass its icons to a later form
    // created at the same place.
    set_icons.erase(this);
    // The menu is not owned and may live on, so it is detached here and not deleted.
    if (menu_) menu_->Detach();
    menu_ = nullptr;
    // Once off the list, the form is no longer found by a Release still waiting in the loop.
    Screen->RemoveForm(this);
    if (Application && Application->MainForm() == this) Application->SetMainForm(nullptr);
    // Owned controls are freed by ~TComponent after this; take their widgets away first, while
    // this form's widget still exists.
    DestroyWidgetTree();
}

void TCustomForm::CreateHandle() {
    if (HandleAllocated()) return;
    // A form placed inside another control is an ordinary child window and takes the base class's
    // path; only a top-level form watches for its window being destroyed.
    if (parent_) {
        TWinControl::CreateHandle();
        return;
    }
    CreateWidgetTree(nullptr);
    qm::x11::AddEventHandler(&HandleDestroyedWindow);
}

QWidget* TCustomForm::CreateWidget(QWidget* parent_widget) {
    if (parent_) return qm::NewPaintedWidget(this, parent_widget, false);
    return qm::NewPaintedWidget(this, nullptr, true);
}

// The border style picks the base style, and later steps add to it or replace it. A bsToolWindow
// form with fsStayOnTop ends with WS_CAPTION | WS_SYSMENU and both WS_EX_TOOLWINDOW and
// WS_EX_TOPMOST; HandleCreated turns those extended bits into Qt flags.
void TCustomForm::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    switch (border_style_) {
    case bsNone:
        params.Style = WS_POPUP;
        break;
    case bsSingle:
    case bsDialog:
        params.Style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        break;
    case bsToolWindow:
    case bsSizeToolWin:
        params.Style = WS_CAPTION | WS_SYSMENU;
        params.ExStyle |= WS_EX_TOOLWINDOW;
        break;
    default:
        params.Style = WS_OVERLAPPEDWINDOW;
        break;
    }
    if (form_style_ == fsStayOnTop) params.ExStyle |= WS_EX_TOPMOST;
    // Replaces the whole style, so a form inside a parent has no caption or system menu whatever
    // its border style.
    if (parent_) params.Style = WS_CHILD | (visible_ ? WS_VISIBLE : 0);
    if (Application) params.WndParent = Application->Handle();
}

void TCustomForm::HandleCreated(const TCreateParams& params) {
    if (parent_) {
        ApplyGeometry();
        return;
    }
    Qt::WindowFlags flags = Qt::Window;
    // WS_EX_APPWINDOW overrides the tool style, so a form with both bits remains a normal window.
    bool tool = (params.ExStyle & WS_EX_TOOLWINDOW) && !(params.ExStyle & WS_EX_APPWINDOW);
    if (tool) flags = Qt::Tool;
    // The window type is assigned, replacing Qt::Tool, while the frame and stay-on-top hints below
    // are added. The type must therefore be settled first.
    if (border_style_ == bsDialog) flags = Qt::Dialog;
    if (border_style_ == bsNone) flags |= Qt::FramelessWindowHint;
    if (params.ExStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    // Qt hides a widget whose flags change, so this is done while the window is being created,
    // before SetVisible shows it.
    widget_->setWindowFlags(flags);
    widget_->setWindowTitle(qm::ToQString(Caption()));
    ApplyIcons(this, widget_, &icon_);
    ApplyGeometry();
    // A menu set before the window existed gets attached to the new widget here.
    if (menu_) menu_->Attach(this);
}

// Moves the form without changing its size; positions not named in the switch leave the bounds
// alone. In a work area of 1920 by 1040 at 0,0 a form of 320 by 240 goes to 960 - 160 = 800 and
// 520 - 120 = 400.
void TCustomForm::ApplyPosition() {
    auto centre_on = [this](int l, int t, int w, int h) {
        SetBounds(l + w / 2 - width_ / 2, t + h / 2 - height_ / 2, width_, height_);
    };
    switch (position_) {
    case poScreenCenter:
    case poDesktopCenter: {
        RECT wa;
        // Without a work area the form is centred on the whole screen.
        if (!SystemParametersInfo(SPI_GETWORKAREA, 0, &wa, 0)) {
            qm::ScreenLayout s = qm::GetScreenLayout();
            wa = RECT{0, 0, s.width, s.height};
        }
        centre_on(wa.left, wa.top, wa.right - wa.left, wa.bottom - wa.top);
        break;
    }
    case poMainFormCenter:
    case poOwnerFormCenter: {
        // The cast gives null for an owner that is not a form, and then the form stays where it
        // is.
        TCustomForm* ref = position_ == poOwnerFormCenter ? dynamic_cast<TCustomForm*>(Owner())
                                                          : Application->MainForm();
        if (ref && ref != this) centre_on(ref->Left(), ref->Top(), ref->Width(), ref->Height());
        break;
    }
    default:
        break;
    }
}

// Raising differs by kind: a child form moves up among its siblings, a top-level one among the
// windows of the desktop.
void TCustomForm::Show() {
    SetVisible(true);
    if (parent_)
        BringToFront();
    else
        BringWindowToTop(Handle());
}

void TCustomForm::Hide() {
    SetVisible(false);
}

void TCustomForm::SetVisible(bool visible) {
    if (parent_) {
        // A child window: no window state, placement or activation of its own.
        bool was = visible_;
        TWinControl::SetVisible(visible);
        // The events follow a real change only, so showing a visible child form again does not
        // raise OnShow.
        if (visible && !was) DoShow();
        if (!visible && was && OnHide) OnHide(this);
        return;
    }
    if (visible) {
        // Called for its effect: it creates the window, so that widget_ can be used below.
        Handle();
        // The position is applied once; showing the form again after hiding leaves it where the
        // user moved it.
        if (!shown_once_) {
            shown_once_ = true;
            ApplyPosition();
        }
        bool was = visible_;
        visible_ = true;
        // A state set while the form was hidden was only recorded by SetWindowState and takes
        // effect here.
        switch (window_state_) {
        case wsMinimized:
            widget_->showMinimized();
            break;
        case wsMaximized:
            widget_->showMaximized();
            break;
        default:
            widget_->show();
            break;
        }
        ApplyGeometry();
        // Showing a visible form again refreshes the window state and geometry but sends no
        // message and no OnShow.
        if (!was) {
            Perform(CM_VISIBLECHANGED, 1, 0);
            DoShow();
        }
    } else {
        if (!visible_) return;
        // Cleared before the widget is hidden and the handlers run, so they see the form as hidden
        // and a nested Hide returns at once.
        visible_ = false;
        if (widget_) widget_->hide();
        Perform(CM_VISIBLECHANGED, 0, 0);
        if (OnHide) OnHide(this);
    }
}

void TCustomForm::DoShow() {
    if (OnShow) OnShow(this);
}

bool TCustomForm::CloseQuery() {
    bool can_close = true;
    if (OnCloseQuery) OnCloseQuery(this, can_close);
    return can_close;
}

// A modal form is not closed here: setting ModalResult makes the loop in ShowModal ask
// OnCloseQuery and OnClose, which would otherwise be asked twice.
void TCustomForm::Close() {
    if (modal_) {
        ModalResult = mrCancel;
        return;
    }
    // closing_ is set while OnClose runs, so a Close called from that handler does nothing.
    if (closing_ || !CloseQuery()) return;
    closing_ = true;
    TCloseAction action = caHide;
    if (OnClose) {
        try {
            OnClose(this, action);
        } catch (...) {
            // Without this reset, an exception in OnClose would leave the flag set and later calls
            // to Close would be ignored.
            closing_ = false;
            throw;
        }
    }
    closing_ = false;
    if (action == caNone) return;
    // For the main form any action but caNone ends the program, caHide and caMinimize included.
    if (Application->MainForm() == this) {
        Application->Terminate();
        return;
    }
    switch (action) {
    case caHide:
        Hide();
        break;
    case caMinimize:
        SetWindowState(wsMinimized);
        break;
    case caFree:
        Release();
        break;
    default:
        break;
    }
}

// Runs the message loop in place until a result is accepted. A result set by a button or by Close
// is only a proposal: a handler that leaves the action at caNone clears it and the loop goes on.
int TCustomForm::ShowModal() {
    if (visible_ || modal_) throw EInvalidOperation("Cannot make a visible window modal");
    modal_ = true;
    // Clears the result of an earlier run, which would otherwise end the loop after its first
    // message.
    ModalResult = mrNone;
    Handle();
    // Qt applies modality when a window is shown, so it must be set before Show.
    widget_->setWindowModality(Qt::ApplicationModal);
    Show();
    try {
        while (true) {
            Application->HandleMessage();
            // The program is ending: the form gives mrCancel without asking OnCloseQuery, so it
            // cannot hold up the end.
            if (Application->Terminated()) {
                ModalResult = mrCancel;
                break;
            }
            if (ModalResult == mrNone) continue;
            // Closing a modal form: OnCloseQuery and OnClose may keep it open.
            TCloseAction action = CloseQuery() ? caHide : caNone;
            if (OnClose) OnClose(this, action);
            if (action == caNone) {
                ModalResult = mrNone;
                continue;
            }
            // Release only queues the deletion, so the members used after the loop still exist.
            if (action == caFree) Release();
            break;
        }
    } catch (...) {
        // An exception from a handler must not leave the form modal and on the screen; the state
        // is undone before it travels on.
        modal_ = false;
        if (widget_) widget_->setWindowModality(Qt::NonModal);
        Hide();
        throw;
    }
    // Cleared before Hide, so that OnHide finds a form that is no longer modal.
    modal_ = false;
    Hide();
    if (widget_) widget_->setWindowModality(Qt::NonModal);
    return ModalResult;
}

// Waits for the loop because the caller may be one of the form's own handlers. The pointer is only
// compared with the screen's list until it is found there, so a form deleted in the meantime is
// not touched.
void TCustomForm::Release() {
    QTimer::singleShot(0, [this] {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (Screen->Forms(i) == this) {
                // Destroying the form runs program code (the destructors of the program's form
                // and of its components): through the dispatch point like every call from
                // the loop.
                qm::DispatchFrom(this, [this] { delete this; });
                // The deletion took the form off the list being walked, so the search must stop
                // here.
                return;
            }
    });
}

// The style is fixed when the window is made, so an existing window is destroyed and created
// again.
void TCustomForm::SetBorderStyle(TFormBorderStyle style) {
    if (style == border_style_) return;
    border_style_ = style;
    if (!HandleAllocated()) return;
    bool shown = visible_;
    DestroyHandle();
    CreateHandle();
    if (shown) {
        // Makes SetVisible see a change from hidden to shown, so CM_VISIBLECHANGED and OnShow come
        // again. shown_once_ stays set, so the position is not applied a second time.
        visible_ = false;
        SetVisible(true);
    }
}

void TCustomForm::SetWindowState(TWindowState state) {
    // Recorded even without a visible window; SetVisible reads it at the next showing.
    window_state_ = state;
    if (!widget_ || !visible_) return;
    switch (state) {
    case wsMinimized:
        widget_->showMinimized();
        break;
    case wsMaximized:
        widget_->showMaximized();
        break;
    default:
        widget_->showNormal();
        break;
    }
}

void TCustomForm::SetFormStyle(TFormStyle style) {
    form_style_ = style;
    // Before the window exists, storing the style is enough, because CreateParams reads it. Later
    // the window is moved into or out of the top-most band, keeping its place, size and
    // activation.
    if (HandleAllocated())
        SetWindowPos(Handle(), style == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool TCustomForm::Active() const {
    return widget_ && widget_->isActiveWindow();
}

void TCustomForm::SetFocus() {
    if (!visible_ || !enabled_)
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    SetForegroundWindow(Handle());
}

TBitmap* TCustomForm::GetFormImage() {
    auto* bitmap = new TBitmap;
    // A form without a window gives an empty bitmap, not null, and the caller owns that as well.
    if (!widget_) return bitmap;
    QImage image;
    // Only a visible window under X11 can be read back from the server. Otherwise, or when that
    // gives nothing, the widget is rendered.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && widget_->isVisible()) {
        QScreen* screen = widget_->screen();
        image = screen->grabWindow(widget_->winId()).toImage();
    }
    if (image.isNull()) image = widget_->grab().toImage();
    // The menu bar is not part of the client area.
    TPoint o = WidgetClientOffset();
    // Cuts the bar off the top: with a bar of 20, an image of 480 by 300 becomes its lower 280
    // rows.
    if (o.y > 0) image = image.copy(o.x, o.y, image.width() - o.x, image.height() - o.y);
    bitmap->SetImage(image);
    return bitmap;
}

int TCustomForm::ClientWidth() const {
    if (parent_) return TWinControl::ClientWidth();
    qm::ScreenLayout s = qm::GetScreenLayout();
    return std::max(0, width_ - s.frame_left - s.frame_right);
}

int TCustomForm::ClientHeight() const {
    if (parent_) return TWinControl::ClientHeight();
    qm::ScreenLayout s = qm::GetScreenLayout();
    // The frame and the menu bar both come off the height: 240 with a frame of 23 above and 4
    // below and a bar of 20 leaves 193. A form smaller than its frame gives 0, not a negative
    // height.
    return std::max(0, height_ - s.frame_top - s.frame_bottom - WidgetClientOffset().y);
}

TPoint TCustomForm::ClientOrigin() const {
    if (parent_) return TWinControl::ClientOrigin();
    qm::ScreenLayout s = qm::GetScreenLayout();
    // The same frame and bar offsets as in ClientWidth and ClientHeight; the three must agree for
    // children to be placed and hit correctly.
    return TPoint(left_ + s.frame_left, top_ + s.frame_top + WidgetClientOffset().y);
}

TPoint TCustomForm::WidgetClientOffset() const {
    return TPoint(0, menu_ ? menu_->BarHeight() : 0);
}

void TCustomForm::SetMenu(TMainMenu* menu) {
    if (menu == menu_) return;
    if (menu_) menu_->Detach();
    // Cleared before the new menu is taken, so the form does not point to a detached menu while
    // the other form's code runs.
    menu_ = nullptr;
    // Taking the menu through the other form's SetMenu also lets that form give its bar's space
    // back to its children.
    if (menu && menu->Form()) menu->Form()->SetMenu(nullptr);
    menu_ = menu;
    if (menu_) menu_->Attach(this);
    MenuBarChanged();
}

void TCustomForm::MenuBarChanged() {
    if (menu_) menu_->PlaceBar();
    int height = WidgetClientOffset().y;
    // Ends here when the bar keeps its height, so laying it out on each resize does not move the
    // children.
    if (height == bar_height_) return;
    bar_height_ = height;
    // The children keep their client positions; their widgets move with the client area.
    for (int i = 0; i < ControlCount(); i++) {
        TControl* c = Controls(i);
        // Widget positions include the bar and client positions do not: a child at top 36 goes
        // from 56 to 76 when the bar grows from 20 to 40. Separate windows are skipped, since they
        // are not placed within this widget.
        if (QWidget* w = c->Widget(); w && !w->isWindow()) w->move(c->Left(), c->Top() + height);
    }
    // The client height changed although the window's size did not, so no resize event from Qt
    // will report it.
    Resized();
    Invalidate();
}

bool TCustomForm::MenuKey(TMessage& message) {
    return menu_ && menu_->FormKey(message);
}

// The state is set before the form is shown, so a hidden form appears minimized or maximized
// straight away. Commands not named in the switch just show it.
void TCustomForm::SystemShow(int command) {
    switch (command) {
    case SW_HIDE:
        Hide();
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        SetWindowState(wsMinimized);
        break;
    case SW_SHOWMAXIMIZED:
        SetWindowState(wsMaximized);
        break;
    case SW_RESTORE:
        SetWindowState(wsNormal);
        break;
    default:
        break;
    }
    if (command != SW_HIDE) SetVisible(true);
}

void TCustomForm::DefaultHandler(TMessage& message) {
    switch (message.Msg) {
    case WM_CLOSE:
        Close();
        message.Result = 0;
        return;
    case WM_SETICON: {
        // Makes the entry on the first WM_SETICON. Any WParam other than ICON_BIG sets the small
        // icon, and the other one is kept.
        SetIcons& icons = set_icons[this];
        (message.WParam == ICON_BIG ? icons.big : icons.small) =
            reinterpret_cast<HICON>(message.LParam);
        ApplyIcons(this, widget_, &icon_);
        message.Result = 0;
        return;
    }
    default:
        TWinControl::DefaultHandler(message);
    }
}

void TCustomForm::Paint() {
    if (OnPaint) OnPaint(this);
}

void TCustomForm::TextChanged() {
    if (widget_) widget_->setWindowTitle(qm::ToQString(Caption()));
}

void TCustomForm::OnIconChange(TObject*) {
    ApplyIcons(this, widget_, &icon_);
}

bool TCustomForm::WidgetEvent(QEvent* event) {
    if (!widget_) return false;
    switch (event->type()) {
    case QEvent::Resize: {
        // The base class handles the new size first; the bar is then laid out for that width.
        bool used = TWinControl::WidgetEvent(event);
        // A narrower bar may wrap its items into more rows.
        if (menu_) qm::DispatchFrom(this, [this] { MenuBarChanged(); });
        return used;
    }
    case QEvent::Close:
        // The user (or the window manager) asks to close: the form decides.
        event->ignore();
        // Qt's event is refused and marked as used, so the window stays until Close has run the
        // handlers and chosen what to do.
        qm::DispatchFrom(this, [this] { Close(); });
        return true;
    case QEvent::WindowStateChange: {
        Qt::WindowStates s = widget_->windowState();
        // Minimized is tested first, because Qt can report a window as minimized and maximized at
        // once.
        window_state_ = s & Qt::WindowMinimized   ? wsMinimized
                        : s & Qt::WindowMaximized ? wsMaximized
                                                  : wsNormal;
        if (Application->MainForm() == this)
            qm::DispatchFrom(this, [this] { Application->MainFormStateChanged(window_state_); });
        return false;
    }
    case QEvent::ActivationChange: {
        bool active = widget_->isActiveWindow();
        // The function refers to the local active by reference, so it has to run before this case
        // returns.
        qm::DispatchFrom(this, [&] {
            Application->FormActivated(this, active);
            if (active && OnActivate) OnActivate(this);
            if (!active && OnDeactivate) OnDeactivate(this);
        });
        return false;
    }
    default:
        return TWinControl::WidgetEvent(event);
    }
}

TForm::TForm(TComponent* owner) : TCustomForm(owner) {}

// --- TScreen ------------------------------------------------------------------------------

TScreen::TScreen(TComponent* owner) : TComponent(owner) {}

TCustomForm* TScreen::ActiveForm() const {
    for (TCustomForm* f : forms_)
        if (f->Active()) return f;
    return nullptr;
}

// Keeps at most one cursor on Qt's override stack: going from one special cursor to another pops
// the old before pushing the new, and going back to crDefault only pops.
void TScreen::SetCursor(TCursor cursor) {
    if (cursor == cursor_) return;
    qm::EnsureGuiApplication();
    if (cursor_ != crDefault) QApplication::restoreOverrideCursor();
    cursor_ = cursor;
    if (cursor != crDefault)
        QApplication::setOverrideCursor(
            QCursor(static_cast<Qt::CursorShape>(qm::ToQtCursor(cursor))));
}

int TScreen::Width() const {
    return qm::GetScreenLayout().width;
}
int TScreen::Height() const {
    return qm::GetScreenLayout().height;
}

TRect TScreen::WorkAreaRect() const {
    RECT r = qm::GetScreenLayout().work_area;
    return TRect(r.left, r.top, r.right, r.bottom);
}

int TScreen::PixelsPerInch() const {
    return qm::GetScreenLayout().dpi;
}

// The list holds plain pointers; each form adds itself in its constructor and takes itself off in
// its destructor.
void TScreen::AddForm(TCustomForm* form) {
    forms_.push_back(form);
}

void TScreen::RemoveForm(TCustomForm* form) {
    forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
}
