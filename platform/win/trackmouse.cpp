// Mouse tracking over the widgets of forms and controls (see trackmouse.h).
#include "platform/win/trackmouse.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include "platform/win/errors.h"
#include "platform/win/layerwindow_private.h"
#include "platform/win/messages.h"

namespace {

// Turns Qt's pointer events into one-shot hover and leave notices posted to a window.
// TrackMouseEvent checks the request, finds the window's widget and hands the work to a Tracker,
// made on the first arming and kept as the widget's child. The Tracker filters the widget's
// events: a leave event ends the request, while moves restart a timer whose expiry gives the hover
// notice. The export flag is separate state that TrackMouseEvent itself does not consult.
constexpr int kDefaultHoverMs = 400;

bool g_exported = true;

// Read when the timer fires, as no mouse event is at hand then. The left button with Ctrl gives
// 0x0001 | 0x0008 = 0x0009.
WPARAM ButtonKeys() {
    WPARAM keys = 0;
    Qt::MouseButtons b = QGuiApplication::mouseButtons();
    Qt::KeyboardModifiers m = QGuiApplication::keyboardModifiers();
    if (b & Qt::LeftButton) keys |= 0x0001;
    if (b & Qt::RightButton) keys |= 0x0002;
    if (m & Qt::ShiftModifier) keys |= 0x0004;
    if (m & Qt::ControlModifier) keys |= 0x0008;
    if (b & Qt::MiddleButton) keys |= 0x0010;
    return keys;
}

// The requests of one window, living as a child of its widget (and going with it).
class Tracker : public QObject {
  public:
    Tracker(QWidget* widget, HWND window) : QObject(widget), widget_(widget), window_(window) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { HoverTimeUp(); });
        widget->installEventFilter(this);
    }

    // Adds to what is armed: a part not named in flags stays as it was, and arming hover again
    // restarts its time from the pointer's present place.
    void Arm(DWORD flags, DWORD hover_time) {
        if (flags & TME_HOVER) {
            hover_ = true;
            hover_ms_ =
                hover_time == HOVER_DEFAULT ? kDefaultHoverMs : static_cast<int>(hover_time);
            origin_ = QCursor::pos();
            timer_.start(hover_ms_);
        }
        if (flags & TME_LEAVE) {
            leave_ = true;
            // Done after the hover part, so a pointer already outside also stops the timer just
            // started.
            if (!PointerInside()) Leave();
        }
    }
    void Cancel(DWORD flags) {
        if (flags & TME_HOVER) {
            hover_ = false;
            timer_.stop();
        }
        if (flags & TME_LEAVE) leave_ = false;
    }
    DWORD Armed() const { return (hover_ ? TME_HOVER : 0) | (leave_ ? TME_LEAVE : 0); }
    // The time last asked for, kept after the notice or a cancel; 400 before any hover request.
    DWORD HoverTime() const { return static_cast<DWORD>(hover_ms_); }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Leave && leave_) {
            Leave();
        } else if (event->type() == QEvent::MouseMove && hover_) {
            // Leaving the small square round where the pointer came to rest starts the time
            // again from the new place.
            QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            // Half the square is 2: from x = 100, 98 to 102 still counts as resting, while 97 or
            // 103 starts again.
            if (qAbs(at.x() - origin_.x()) > HOVER_RECT_SIZE / 2 ||
                qAbs(at.y() - origin_.y()) > HOVER_RECT_SIZE / 2) {
                origin_ = at;
                timer_.start(hover_ms_);
            }
        }
        // The event is only watched; true would keep it from the widget.
        return false;
    }

  private:
    bool PointerInside() const {
        return widget_->isVisible() &&
               widget_->rect().contains(widget_->mapFromGlobal(QCursor::pos()));
    }
    // A leave notice ends the whole request.
    void Leave() {
        leave_ = false;
        hover_ = false;
        timer_.stop();
        PostMessageA(window_, WM_MOUSELEAVE, 0, 0);
    }
    void HoverTimeUp() {
        if (!hover_) return;
        // Cleared before the check below, so a rest that ends outside the widget uses up the
        // request without a notice.
        hover_ = false;
        if (!PointerInside()) return;
        QPoint p = widget_->mapFromGlobal(QCursor::pos());
        // The position is in the widget's own coordinates, x in the low word and y in the high
        // word.
        PostMessageA(window_, WM_MOUSEHOVER, ButtonKeys(), MAKELPARAM(p.x(), p.y()));
    }

    QWidget* widget_;
    HWND window_;
    QTimer timer_;
    // Where the current rest began, in screen coordinates.
    QPoint origin_;
    bool hover_ = false;
    bool leave_ = false;
    int hover_ms_ = kDefaultHoverMs;
};

// The tracker is found among the widget's direct children, so no separate table can outlive the
// widget. TrackMouseEvent makes one only when this gives null, which keeps it to one per widget.
Tracker* TrackerOf(QWidget* widget) {
    for (QObject* child : widget->children())
        if (auto* tracker = dynamic_cast<Tracker*>(child)) return tracker;
    return nullptr;
}

} // namespace

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT request) {
    if (!request || request->cbSize != sizeof(TRACKMOUSEEVENT) ||
        (request->dwFlags & TME_NONCLIENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HWND window = request->hwndTrack;
    QWidget* widget = LayerWindow::IsLive(window) ? window->Widget() : nullptr;
    // Answered before the widget is checked, so a query for a window that is gone succeeds with 0
    // flags and a null window.
    if (request->dwFlags & TME_QUERY) {
        Tracker* tracker = widget ? TrackerOf(widget) : nullptr;
        request->dwFlags = tracker ? tracker->Armed() : 0;
        request->dwHoverTime = tracker ? tracker->HoverTime() : 0;
        if (request->dwFlags == 0) request->hwndTrack = nullptr;
        return TRUE;
    }
    if (!widget) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Tracker* tracker = TrackerOf(widget);
    // Cancelling with nothing armed succeeds too, and makes no tracker.
    if (request->dwFlags & TME_CANCEL) {
        if (tracker) tracker->Cancel(request->dwFlags);
        return TRUE;
    }
    if (!tracker) tracker = new Tracker(widget, window);
    tracker->Arm(request->dwFlags, request->dwHoverTime);
    return TRUE;
}

namespace qm::win {

void SetTrackMouseEventExported(bool exported) {
    g_exported = exported;
}

bool TrackMouseEventExported() {
    return g_exported;
}

} // namespace qm::win
