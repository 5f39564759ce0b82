// Window-manager calls over Qt, and the screen layout (see wndmgr.h).
#include "platform/win/wndmgr.h"

#include "platform/win/input.h"

#include <QApplication>
#include <QCursor>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

#include "platform/win/layerwindow_private.h"
#include "platform/win/messages.h"
#include "platform/win/otherwindows_private.h"

namespace {

// Carries out the window calls on Qt widgets. A call that takes a handle checks it with IsLive,
// then works through the handle's virtual methods Widget, Place, ShowCommand and ScreenRect, which
// a kind of window may override. Raising goes through Raise, which updates the layer's own z-order
// record together with Qt's order; off X11, WindowFromPoint reads that record. Screen sizes, work
// area and frame widths come from GetScreenLayout, where a layout kept in one function-local
// static replaces the real screen until it is reset.
std::optional<qm::ScreenLayout>& LayoutOverride() {
    static std::optional<qm::ScreenLayout> layout;
    return layout;
}

// The application must exist before its platform name can be asked. Every platform other than xcb
// counts as offscreen here.
bool Offscreen() {
    QmEnsureGuiApplication();
    return QGuiApplication::platformName() != QLatin1String("xcb");
}

// Gives the Qt top-level widget around the window's own widget, or null for a dead handle or a
// window without a widget; callers must test the result.
QWidget* TopWidget(HWND window) {
    if (!LayerWindow::IsLive(window)) return nullptr;
    QWidget* w = window->Widget();
    return w ? w->window() : nullptr;
}

LayerWindow* TopWindow(HWND window) {
    while (window && window->ParentWindow())
        window = window->ParentWindow();
    return window;
}

void SetStaysOnTop(QWidget* top, bool on) {
    // Changing flags on a QWidget hides it if it is shown, so that route is kept for a widget that
    // has no native window yet.
    if (QWindow* handle = top->windowHandle())
        handle->setFlag(Qt::WindowStaysOnTopHint, on); // _NET_WM_STATE_ABOVE, no re-creation
    else
        top->setWindowFlag(Qt::WindowStaysOnTopHint, on);
}

// Raises a top-level window to the top of its band. Without a window manager nothing keeps
// the top-most band above the others, so the layer raises its top-most windows again.
void Raise(LayerWindow* window, bool activate) {
    window = TopWindow(window);
    QWidget* top = TopWidget(window);
    if (!top) return;
    // The record and Qt's stacking must change together, or offscreen hit-testing would disagree
    // with what Qt shows.
    window->RaiseInZOrder();
    top->raise();
    // A hidden window still gets its new place in the order but is not activated.
    if (activate && top->isVisible()) top->activateWindow();
    if (window->ex_style & WS_EX_TOPMOST) return;
    // ZOrder runs from lowest to highest, so raising in this order keeps the top-most windows in
    // their order among themselves: with A below B, raising C gives C, A, B.
    for (LayerWindow* w : LayerWindow::ZOrder()) {
        if (!(w->ex_style & WS_EX_TOPMOST)) continue;
        QWidget* t = TopWidget(w);
        if (t && t->isVisible()) t->raise();
    }
}

// Has no widget, so Raise returns early for it, IsWindowVisible gives FALSE and placing or showing
// it does nothing. Its rectangle is worked out at each call and so follows a layout set later.
class DesktopWindow : public LayerWindow {
  public:
    DesktopWindow() { in_zorder = false; }
    LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }
    QWidget* Widget() override { return nullptr; }
    void Place(int, int, int, int) override {}
    void ShowCommand(int) override {}
    RECT ScreenRect() override {
        qm::ScreenLayout s = qm::GetScreenLayout();
        return RECT{0, 0, s.width, s.height};
    }
};

} // namespace

// --- the default window-manager behaviour of a layer window --------------------------------

void LayerWindow::Place(int x, int y, int width, int height) {
    QWidget* w = Widget();
    if (!w) return;
    if (w->isWindow()) {
        w->move(x, y);
        // A top-level window is kept at least 1 by 1, so a zero or negative size becomes 1; a
        // child takes its size unchanged, in its parent's coordinates.
        w->resize(std::max(1, width), std::max(1, height));
    } else {
        w->setGeometry(x, y, width, height);
    }
}

void LayerWindow::ShowCommand(int command) {
    QWidget* w = Widget();
    if (!w) return;
    switch (command) {
    case SW_HIDE:
        w->hide();
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        w->showMinimized();
        break;
    case SW_SHOWMAXIMIZED:
        w->showMaximized();
        break;
    case SW_RESTORE:
        w->showNormal();
        break;
    default:
        // Covers the plain and the non-activating show commands alike. Whether to activate is
        // decided by the callers, through Raise.
        w->show();
        break;
    }
}

RECT LayerWindow::ScreenRect() {
    QWidget* w = Widget();
    if (!w) return RECT{0, 0, 0, 0};
    if (w->isWindow()) {
        QRect f = w->frameGeometry();
        // The right and bottom edges lie just outside the window: x 30 and width 250 give 280,
        // where QRect::right() would give 279.
        return RECT{f.x(), f.y(), f.x() + f.width(), f.y() + f.height()};
    }
    QPoint p = w->mapToGlobal(QPoint(0, 0));
    return RECT{p.x(), p.y(), p.x() + w->width(), p.y() + w->height()};
}

RECT LayerWindow::ClientRect() {
    QWidget* w = Widget();
    return RECT{0, 0, w ? w->width() : 0, w ? w->height() : 0};
}

// --- the calls ----------------------------------------------------------------------------

BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
    if (!LayerWindow::IsLive(window) || window->IsRemote()) return FALSE;
    if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE)) {
        RECT r = window->ScreenRect();
        // Place takes a child's position relative to its parent, so the current rectangle is
        // converted first: screen x 110 in a parent at 100 becomes 10. Only the parts kept by
        // SWP_NOMOVE or SWP_NOSIZE are taken from it.
        if (window->ParentWindow()) {
            RECT p = window->ParentWindow()->ScreenRect();
            r = RECT{r.left - p.left, r.top - p.top, r.right - p.left, r.bottom - p.top};
        }
        int nx = flags & SWP_NOMOVE ? r.left : x, ny = flags & SWP_NOMOVE ? r.top : y;
        int nw = flags & SWP_NOSIZE ? r.right - r.left : cx;
        int nh = flags & SWP_NOSIZE ? r.bottom - r.top : cy;
        window->Place(nx, ny, nw, nh);
    }
    // Showing comes after placing, so the window appears at its new bounds, and before the z-order
    // step, because Raise activates only a visible window. Calling ShowCommand rather than
    // ShowWindow avoids a raise that SWP_NOZORDER forbids.
    if (flags & SWP_SHOWWINDOW) window->ShowCommand(flags & SWP_NOACTIVATE ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) window->ShowCommand(SW_HIDE);
    if (!(flags & SWP_NOZORDER)) {
        LayerWindow* top = TopWindow(window);
        QWidget* w = TopWidget(top);
        bool activate = !(flags & SWP_NOACTIVATE);
        if (insert_after == HWND_TOPMOST) {
            // The style bit must be set before Raise, which reads it to decide whether other
            // top-most windows go back above this one.
            top->ex_style |= WS_EX_TOPMOST;
            if (w) SetStaysOnTop(w, true);
            Raise(top, activate);
        } else if (insert_after == HWND_NOTOPMOST) {
            // Qt's flag is touched only if the window really was in the band. With the bit
            // cleared, Raise then leaves it below the remaining top-most windows.
            bool was = top->ex_style & WS_EX_TOPMOST;
            top->ex_style &= ~WS_EX_TOPMOST;
            if (w && was) SetStaysOnTop(w, false);
            Raise(top, activate);
        } else if (insert_after == HWND_BOTTOM) {
            if (w) w->lower();
        } else {
            Raise(top, activate);
        }
    }
    return TRUE;
}

LONG GetWindowLongA(HWND window, int index) {
    if (!LayerWindow::IsLive(window)) return 0;
    if (index == GWL_STYLE) {
        // The stored visible bit is ignored and worked out from the window's present state, since
        // showing and hiding here do not update style.
        LONG style = window->style & ~WS_VISIBLE;
        if (IsWindowVisible(window)) style |= WS_VISIBLE;
        return style;
    }
    return index == GWL_EXSTYLE ? window->ex_style : 0;
}

LONG SetWindowLongA(HWND window, int index, LONG value) {
    if (!LayerWindow::IsLive(window)) return 0;
    if (index == GWL_STYLE) {
        LONG old = window->style;
        window->style = value;
        return old;
    }
    if (index != GWL_EXSTYLE) return 0;
    LONG old = window->ex_style;
    // The top-most bit is carried over from the old value whatever the caller passes, so it can be
    // neither set nor cleared here and stays in step with the z-order.
    window->ex_style = (value & ~WS_EX_TOPMOST) | (old & WS_EX_TOPMOST);
    QWidget* w = window->ParentWindow() ? nullptr : window->Widget();
    // The exclusive-or picks out changed bits, so the widget is left alone unless one of these two
    // styles changes. Child windows were ruled out above. If both styles are set, the app-window
    // style wins.
    if (w && ((old ^ value) & (WS_EX_TOOLWINDOW | WS_EX_APPWINDOW))) {
        // A tool window has no taskbar button (_NET_WM_STATE_SKIP_TASKBAR); Qt applies the
        // type when the window is next shown.
        bool tool = (value & WS_EX_TOOLWINDOW) && !(value & WS_EX_APPWINDOW);
        // Changing the window flag hides the widget, so its visibility is noted first and a shown
        // window is shown again.
        bool shown = w->isVisible();
        w->setWindowFlag(Qt::Tool, tool);
        if (shown) w->show();
    }
    return old;
}

BOOL ShowWindow(HWND window, int command) {
    if (!LayerWindow::IsLive(window) || window->IsRemote()) return FALSE;
    // Read before the command runs, because the result reports the earlier state.
    BOOL was = IsWindowVisible(window);
    window->ShowCommand(command);
    if (command != SW_HIDE && command != SW_MINIMIZE && command != SW_SHOWMINIMIZED)
        Raise(window, command != SW_SHOWNA && command != SW_SHOWNOACTIVATE);
    return was;
}

BOOL UpdateWindow(HWND window) {
    QWidget* w = LayerWindow::IsLive(window) ? window->Widget() : nullptr;
    if (!w) return LayerWindow::IsLive(window) ? TRUE : FALSE;
    // Unlike update(), repaint() paints before it returns. A live window with no widget, or a
    // hidden one, has nothing to paint and still succeeds.
    if (w->isVisible()) w->repaint();
    return TRUE;
}

BOOL BringWindowToTop(HWND window) {
    if (!LayerWindow::IsLive(window) || window->IsRemote()) return FALSE;
    Raise(window, true);
    return TRUE;
}

BOOL SetForegroundWindow(HWND window) {
    if (!LayerWindow::IsLive(window)) return FALSE;
    if (window->IsRemote()) return qm::RequestRemoteForeground(window);
    if (qm::x11::IsOtherWindow(window)) return qm::x11::ActivateOtherWindow(window) ? TRUE : FALSE;
    Raise(window, true);
    return TRUE;
}

HWND GetForegroundWindow() {
    // Qt knows only this program's active window, so on X the server is asked instead.
    if (qm::x11::OnX()) return qm::x11::ActiveWindow();
    return LayerWindow::FromWidget(QApplication::activeWindow());
}

BOOL IsWindowVisible(HWND window) {
    if (!LayerWindow::IsLive(window) || window->IsRemote()) return FALSE;
    if (qm::x11::IsOtherWindow(window)) return qm::x11::OtherWindowViewable(window) ? TRUE : FALSE;
    QWidget* w = window->Widget();
    return w && w->isVisible() ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
    if (!LayerWindow::IsLive(window) || window->IsRemote() || !rect) return FALSE;
    *rect = window->ScreenRect();
    return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
    if (!LayerWindow::IsLive(window) || window->IsRemote() || !rect) return FALSE;
    *rect = window->ClientRect();
    return TRUE;
}

HWND WindowFromPoint(POINT point) {
    QPoint p(point.x, point.y);
    QWidget* at = nullptr;
    if (Offscreen()) {
        // No window system keeps a z-order here: the layer's own record decides.
        std::vector<LayerWindow*> order = LayerWindow::ZOrder();
        // Walks from the highest window down and stops at the first visible one that holds the
        // point.
        for (auto it = order.rbegin(); it != order.rend() && !at; ++it) {
            QWidget* top = (*it)->Widget();
            if (!top || !top->isVisible()) continue;
            RECT r = (*it)->ScreenRect();
            // Right and bottom are exclusive: a window at x 100 with width 300 holds 399 but not
            // 400.
            if (p.x() < r.left || p.x() >= r.right || p.y() < r.top || p.y() >= r.bottom) continue;
            // childAt wants the widget's own coordinates and gives null over bare background,
            // where the top-level widget itself is the answer.
            QWidget* child = top->childAt(top->mapFromGlobal(p));
            at = child ? child : top;
        }
        return LayerWindow::FromWidget(at);
    }
    // The X server knows every program's windows and their stacking order.
    if (qm::x11::OnX()) return qm::x11::WindowAtPoint(point);
    return LayerWindow::FromWidget(QApplication::widgetAt(p));
}

HWND GetParent(HWND window) {
    return LayerWindow::IsLive(window) ? window->ParentWindow() : nullptr;
}

HWND GetDesktopWindow() {
    // One object serves the whole run, so the handle compares equal at each call; callers must not
    // delete it.
    static DesktopWindow desktop;
    return &desktop;
}

BOOL SystemParametersInfoA(UINT action, UINT, PVOID param, UINT) {
    if (!param) return FALSE;
    qm::ScreenLayout s = qm::GetScreenLayout();
    if (action == SPI_GETWORKAREA) {
        if (s.work_area_fails) return FALSE;
        *static_cast<RECT*>(param) = s.work_area;
        return TRUE;
    }
    if (action == SPI_GETNONCLIENTMETRICS) {
        auto* metrics = static_cast<NONCLIENTMETRICSA*>(param);
        if (s.metrics_fail || metrics->cbSize != sizeof(NONCLIENTMETRICSA)) return FALSE;
        *metrics = NONCLIENTMETRICSA{};
        // Clearing the structure also wiped the size the caller had set, so it is written back.
        metrics->cbSize = sizeof(NONCLIENTMETRICSA);
        LOGFONTA& font = metrics->lfMessageFont;
        font.lfHeight = s.message_font_height;
        font.lfWeight = 400;
        QmEnsureGuiApplication();
        QFont standard = QGuiApplication::font();
        font.lfPitchAndFamily = standard.fixedPitch() ? FIXED_PITCH : VARIABLE_PITCH;
        // Cut to 31 bytes so that the last byte of the cleared name stays zero and ends the
        // string.
        QByteArray family = standard.family().toUtf8().left(LF_FACESIZE - 1);
        std::copy(family.begin(), family.end(), font.lfFaceName);
        return TRUE;
    }
    return FALSE;
}

int GetSystemMetrics(int index) {
    qm::ScreenLayout s = qm::GetScreenLayout();
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
        return s.width;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
        return s.height;
    // The virtual screen is reported as the primary screen, with its corner at 0, 0.
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
        return 0;
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CYCAPTION:
        // The top frame holds a border as well as the caption, so the bottom border's width is
        // taken off: 23 and 4 give 19.
        return s.frame_top - s.frame_bottom;
    case SM_CXFRAME:
        return s.frame_left;
    case SM_CYFRAME:
        return s.frame_bottom;
    case SM_CMONITORS:
        return static_cast<int>(QGuiApplication::screens().size());
    case SM_SWAPBUTTON:
        return qm::PointerButtonsSwapped() ? 1 : 0;
    default:
        return 0;
    }
}

BOOL GetCursorPos(LPPOINT point) {
    if (!point || qm::GetScreenLayout().cursor_fails) return FALSE;
    QPoint p = QCursor::pos();
    *point = POINT{p.x(), p.y()};
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    QmEnsureGuiApplication();
    QCursor::setPos(x, y);
    return TRUE;
}

namespace qm {

ScreenLayout GetScreenLayout() {
    // A set layout is returned whole, without asking Qt for anything.
    if (LayoutOverride()) return *LayoutOverride();
    QmEnsureGuiApplication();
    ScreenLayout s;
    QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen the defaults stand: zero sizes, depth 24 and 96 dpi.
    if (!screen) return s;
    QRect g = screen->geometry(), a = screen->availableGeometry();
    s.width = g.width();
    s.height = g.height();
    s.work_area = RECT{a.x(), a.y(), a.x() + a.width(), a.y() + a.height()};
    s.depth = screen->depth();
    s.dpi = qRound(screen->logicalDotsPerInch());
    QFont standard = QGuiApplication::font();
    // pixelSize() is -1 for a font set in points; the height is then converted with the screen's
    // dpi, so 10 points at 96 dpi give -13.
    if (standard.pixelSize() > 0)
        s.message_font_height = -standard.pixelSize();
    else if (standard.pointSizeF() > 0)
        s.message_font_height = -qRound(standard.pointSizeF() * s.dpi / 72.0);
    return s;
}

void SetScreenLayout(const ScreenLayout& layout) {
    // Stores a copy, so later changes to the caller's object count only after another call.
    LayoutOverride() = layout;
}
void ResetScreenLayout() {
    LayoutOverride().reset();
}

} // namespace qm
