// Dragging inside the program (see dragdrop.h).
#include "platform/vcl/dragdrop.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include <cstdlib>
#include <map>
#include <memory>

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qtbridge_private.h"
#include "platform/win/input.h"
#include "platform/win/wndmgr.h"

namespace {

// Runs one drag at a time, held in the file-wide drag state and driven by mouse and key messages.
// BeginDrag arms it, DragMouseEvent starts it past the threshold, Move asks the control under the
// mouse, and Drop or CancelDrag finishes through End. Handlers run in the middle of these steps
// and may end the drag themselves, so Leave, End, Move and Drop clear or recheck the state around
// those calls. The events sit in a table keyed by control address, which DragControlGone prunes.
constexpr int kDefaultThreshold = 5;
// At most this much of the rows is shown under the mouse.
constexpr int kImageMaxHeight = 160;

// Never freed: controls may go during the program's exit, after static objects.
std::map<TControl*, TDragEvents>& Table() {
    static auto* table = new std::map<TControl*, TDragEvents>;
    return *table;
}

// A non-null source means a drag is begun, even while it still waits for its threshold; started
// tells the two stages apart. Assigning Drag() clears everything, the picture included.
struct Drag {
    TControl* source = nullptr;
    TPoint start;
    int threshold = kDefaultThreshold;
    bool started = false;
    TObject* object = nullptr;
    TControl* over = nullptr; // the control the mouse is on
    bool accepted = false;    // what `over` answered last
    std::unique_ptr<QLabel> image;
    bool cursor_set = false;
};
Drag drag;

TDragEvents* EventsOf(TControl* control) {
    // Looks up with find, since indexing would add an empty entry for each control the mouse
    // passes.
    auto it = Table().find(control);
    return it == Table().end() ? nullptr : &it->second;
}

// The picture of the source's selected rows (list and tree views), null for other sources.
std::unique_ptr<QLabel> RowsImage(TControl* source) {
    auto* view = source ? qobject_cast<QAbstractItemView*>(source->Widget()) : nullptr;
    if (!view || !view->selectionModel()) return nullptr;
    QRect rows;
    for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
        const QRect r = view->visualRect(index);
        // Selected rows scrolled out of view are left out, so the union covers only what the
        // viewport can draw.
        if (r.isValid() && r.intersects(view->viewport()->rect())) rows = rows.united(r);
    }
    if (rows.isEmpty()) return nullptr;
    rows.setLeft(0);
    // QRect's right edge is inclusive: in a viewport 200 pixels wide the last column is 199.
    rows.setRight(std::min(rows.right(), view->viewport()->width() - 1));
    if (rows.height() > kImageMaxHeight) rows.setHeight(kImageMaxHeight);
    auto label = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint |
                                                       Qt::WindowTransparentForInput);
    label->setAttribute(Qt::WA_ShowWithoutActivating);
    label->setPixmap(view->viewport()->grab(rows));
    label->setWindowOpacity(0.7);
    label->resize(rows.size());
    return label;
}

void SetCursor(bool accept) {
    const QCursor cursor(accept ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
    // Qt keeps override cursors on a stack. The first call pushes one and later calls replace it,
    // so the single restore in End brings the old cursor back.
    if (drag.cursor_set)
        QGuiApplication::changeOverrideCursor(cursor);
    else
        QGuiApplication::setOverrideCursor(cursor);
    drag.cursor_set = true;
}

void Leave() {
    if (!drag.over) return;
    TControl* over = drag.over;
    // Cleared before the handler runs, so a handler that cancels the drag does not cause a second
    // dsDragLeave.
    drag.over = nullptr;
    drag.accepted = false;
    if (TDragEvents* events = EventsOf(over))
        if (events->OnDragOver) {
            bool accept = false;
            events->OnDragOver(over, drag.source, 0, 0, dsDragLeave, accept);
        }
}

void End(TControl* target, TPoint at) {
    TControl* source = drag.source;
    if (drag.cursor_set) QGuiApplication::restoreOverrideCursor();
    drag.image.reset();
    const bool started = drag.started;
    // Reset before OnEndDrag, so the handler already sees no drag and can begin a new one. The
    // source and the started flag are copied first because this wipes them.
    drag = Drag();
    if (!started || !source) return;
    if (TDragEvents* events = EventsOf(source))
        if (events->OnEndDrag) events->OnEndDrag(source, target, at.x, at.y);
}

void Start() {
    drag.started = true;
    if (TDragEvents* events = EventsOf(drag.source))
        if (events->OnStartDrag) events->OnStartDrag(drag.source, drag.object);
    drag.image = RowsImage(drag.source);
    // Shows refusal until Move has asked a control.
    SetCursor(false);
}

void Move(TPoint screen) {
    if (drag.image) {
        // The offset keeps the picture clear of the mouse point, and moving before the first show
        // makes it appear in place.
        drag.image->move(screen.x + 12, screen.y + 8);
        if (!drag.image->isVisible()) drag.image->show();
    }
    TControl* target = qm::ControlAtScreen(screen);
    if (target != drag.over) {
        // The old control hears dsDragLeave before the new one is asked.
        Leave();
        drag.over = target;
    }
    bool accept = false;
    if (target)
        if (TDragEvents* events = EventsOf(target))
            if (events->OnDragOver) {
                const TPoint p = target->ScreenToClient(screen);
                const bool entering = !drag.accepted && drag.over == target;
                events->OnDragOver(target, drag.source, p.x, p.y,
                                   entering ? dsDragEnter : dsDragMove, accept);
            }
    // The handler may have ended the drag.
    if (!drag.source) return;
    drag.accepted = accept;
    SetCursor(accept);
}

void Drop(TPoint screen) {
    // Asks once more at the release point, so the drop rests on the answer for that spot and not
    // for the last mouse move.
    Move(screen);
    TControl* target = drag.accepted ? drag.over : nullptr;
    TControl* source = drag.source;
    const TPoint at = target ? target->ScreenToClient(screen) : TPoint(0, 0);
    // With no control marked as under the mouse, a drop handler that calls CancelDrag sends the
    // target no dsDragLeave.
    drag.over = nullptr;
    if (target)
        if (TDragEvents* events = EventsOf(target))
            if (events->OnDragDrop) events->OnDragDrop(target, source, at.x, at.y);
    // Skipped when the drop handler has cancelled the drag, as End has then already run and told
    // the source.
    if (drag.source == source) End(target, at);
}

bool Contains(TControl* control, TPoint screen) {
    const TPoint p = control->ScreenToClient(screen);
    return p.x >= 0 && p.y >= 0 && p.x < control->Width() && p.y < control->Height();
}

// The deepest shown control of the window under the point.
TControl* Deepest(TControl* control, TPoint screen) {
    auto* parent = dynamic_cast<TWinControl*>(control);
    if (parent)
        for (int i = parent->ControlCount() - 1; i >= 0; --i) {
            TControl* child = parent->Controls(i);
            if (child->Visible() && child->Widget() && Contains(child, screen))
                return Deepest(child, screen);
        }
    return control;
}

} // namespace

TDragEvents& DragEvents(TControl* control) {
    return Table()[control];
}

void BeginDrag(TControl* source, bool immediate, int threshold) {
    if (!source) return;
    // A drag still pending is cancelled first; if it had started, its source gets OnEndDrag with a
    // null target.
    if (drag.source) CancelDrag();
    drag.source = source;
    const QPoint at = QCursor::pos();
    drag.start = TPoint(at.x(), at.y());
    drag.threshold = threshold < 0 ? kDefaultThreshold : threshold;
    if (immediate) Start();
}

bool Dragging() {
    return drag.source != nullptr;
}

void CancelDrag() {
    if (!drag.source) return;
    // Must come before End, which forgets the control that is owed the dsDragLeave.
    Leave();
    End(nullptr, TPoint(0, 0));
}

TObject* DragObject() {
    return drag.object;
}

namespace qm {

bool DragMouseEvent(TControl*, unsigned message, TPoint screen) {
    if (!drag.source) return false;
    // The key itself is not passed in, so every key message that arrives here cancels a started
    // drag; the caller must send only Escape.
    if (message == WM_KEYDOWN) {
        if (!drag.started) return false;
        CancelDrag();
        return true;
    }
    if (message == WM_MOUSEMOVE) {
        if (!drag.started) {
            // Each axis is measured by itself: with a threshold of 5, a move of (4, 4) still waits
            // while (5, 0) starts the drag.
            if (std::abs(screen.x - drag.start.x) < drag.threshold &&
                std::abs(screen.y - drag.start.y) < drag.threshold)
                return false;
            Start();
        }
        Move(screen);
        return true;
    }
    if (message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP) {
        if (!drag.started) {
            // Nothing has been shown or announced yet, so a plain reset is enough and no event is
            // sent.
            drag = Drag();
            return false;
        }
        Drop(screen);
        return true;
    }
    return false;
}

void DragControlGone(TControl* control) {
    if (drag.source == control) {
        drag.source = nullptr; // no OnEndDrag for a source that is going
        if (drag.over) drag.over = nullptr;
        // With the source already null, End takes down the cursor and picture but calls no
        // handler.
        End(nullptr, TPoint(0, 0));
    } else if (drag.over == control) {
        drag.over = nullptr;
        drag.accepted = false;
    }
    // Without this, a later control created at the same address would inherit these events.
    Table().erase(control);
}

TControl* ControlAtScreen(TPoint screen) {
    if (QWidget* widget = QApplication::widgetAt(QPoint(screen.x, screen.y))) {
        // The widget hit may be an inner part of a control, such as a list's viewport, so the
        // search climbs to the nearest ancestor that belongs to a control.
        for (QWidget* w = widget; w; w = w->parentWidget())
            if (TControl* control = ControlOfWidget(w)) return control;
    }
    // Without a window system's answer (offscreen): the program's own shown windows, the last
    // shown first.
    for (int i = Screen->FormCount() - 1; i >= 0; --i) {
        TControl* form = Screen->Forms(i);
        if (form->Visible() && form->Widget() && Contains(form, screen))
            return Deepest(form, screen);
    }
    return nullptr;
}

} // namespace qm
