// Scroll boxes (see scrollbox.h).
#include "platform/vcl/scrollbox.h"

#include <QEvent>
#include <QObject>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include "platform/win/dispatch.h"

namespace {

// Watches the box's widget for children coming and going, and each child's widget for moves,
// size changes, showing and hiding: the box then looks at its content again on the next pass
// of the message loop (once, however many changes came).
class ContentWatcher : public QObject {
  public:
    // The widget is the parent, so the watcher is deleted with it. Children already present sent
    // their ChildAdded earlier and are picked up here.
    ContentWatcher(TScrollBox* box, QWidget* widget) : QObject(widget), box_(box), widget_(widget) {
        widget->installEventFilter(this);
        for (QObject* child : widget->children())
            Watch(child);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ChildAdded:
            if (watched == widget_) Watch(static_cast<QChildEvent*>(event)->child());
            Schedule();
            break;
        case QEvent::ChildRemoved:
            if (watched == widget_) Schedule();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            // Only children count here; the box's own moves and size changes are passed over.
            if (watched != widget_) Schedule();
            break;
        default:
            break;
        }
        // False lets every event go on to its receiver; the filter only looks.
        return false;
    }

  private:
    void Watch(QObject* child) {
        // The box's own scroll bars are left out, or placing them would schedule another update.
        if (child->isWidgetType() && !qobject_cast<QScrollBar*>(child))
            child->installEventFilter(this);
    }
    void Schedule() {
        if (pending_) return;
        pending_ = true;
        // With the watcher as context, Qt drops the call if the watcher is gone by then. The flag
        // is cleared before the update, so changes made during it can schedule a further pass.
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            qm::QmDispatch([this] { box_->UpdateScrollBars(); });
        });
    }
    TScrollBox* box_;
    QWidget* widget_;
    bool pending_ = false;
};

} // namespace

// Clamps to what the content allows: an extent of 500 in a client of 200 gives a last position of
// 300, so 350 becomes 300. The children then move the opposite way by the difference.
void TControlScrollBar::SetPosition(int position) {
    const int client = horizontal_ ? box_->ClientWidth() : box_->ClientHeight();
    const int last = std::max(0, box_->ScrollExtent(horizontal_) - client);
    position = std::clamp(position, 0, last);
    int delta = position - position_;
    if (delta == 0) return;
    position_ = position;
    if (horizontal_)
        box_->ScrollBy(-delta, 0);
    else
        box_->ScrollBy(0, -delta);
    box_->UpdateScrollBars();
}

TScrollBox::TScrollBox(TComponent* owner) : TCustomControl(owner) {
    width_ = 185;
    height_ = 41;
}

TScrollBox::~TScrollBox() = default;

// Moves hidden children too, so they stand right when shown again. It leaves position_ alone;
// callers change that themselves, and the two must stay in step.
void TScrollBox::ScrollBy(int dx, int dy) {
    for (int i = 0; i < ControlCount(); i++) {
        TControl* c = Controls(i);
        c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
    }
    Invalidate();
}

int TScrollBox::ScrollExtent(bool horizontal) const {
    const TControlScrollBar& bar = horizontal ? horz_ : vert_;
    int extent = bar.Range;
    if (!AutoScroll) return extent;
    auto* self = const_cast<TScrollBox*>(this);
    for (int i = 0; i < self->ControlCount(); i++) {
        TControl* c = self->Controls(i);
        if (!c->Visible()) continue;
        const int end = horizontal ? c->Left() + c->Width() : c->Top() + c->Height();
        // Children's coordinates are already shifted by scrolling, so the position is added back:
        // a top of -50, a height of 200 and a position of 100 end at 250. The extent therefore
        // stays the same while scrolling.
        extent = std::max(extent, end + bar.Position());
    }
    return extent;
}

int TScrollBox::ClientWidth() const {
    return std::max(0, width_ - (vert_.shown_ ? kBarThickness : 0));
}

int TScrollBox::ClientHeight() const {
    return std::max(0, height_ - (horz_.shown_ ? kBarThickness : 0));
}

void TScrollBox::UpdateScrollBars() {
    // Moving children below can lead back here; the flag stops that inner call.
    if (updating_) return;
    updating_ = true;
    const int across = ScrollExtent(true);
    const int down = ScrollExtent(false);
    // A bar takes room from the other direction: decide both together.
    bool show_vert = vert_.Visible && down > height_;
    // Were a bar 10 thick, content 95 wide and 120 high in a box of 100 by 100 would need both:
    // the vertical bar leaves only 90 across.
    bool show_horz = horz_.Visible && across > width_ - (show_vert ? kBarThickness : 0);
    // The horizontal bar takes height in turn, so the vertical one is asked again. No third check
    // is needed, as a bar already chosen is not withdrawn.
    if (!show_vert && show_horz) show_vert = vert_.Visible && down > height_ - kBarThickness;
    const bool changed = show_vert != vert_.shown_ || show_horz != horz_.shown_;
    vert_.shown_ = show_vert;
    horz_.shown_ = show_horz;
    // The content's end may have come nearer than the position allows.
    for (TControlScrollBar* bar : {&horz_, &vert_}) {
        const int client = bar == &horz_ ? ClientWidth() : ClientHeight();
        const int last = std::max(0, (bar == &horz_ ? across : down) - client);
        // If content shrinks from 500 to 300 in a client of 200, a position of 250 falls back to
        // 100 and the children move by 150 to match.
        if (bar->position_ > last) {
            const int delta = bar->position_ - last;
            bar->position_ = last;
            if (bar == &horz_)
                ScrollBy(delta, 0);
            else
                ScrollBy(0, delta);
        }
    }
    PlaceBars();
    updating_ = false;
    // Calls the base class directly, since the box's own Realign would run this update again. It
    // waits for the flag to be cleared and runs only when the client area changed.
    if (changed) TCustomControl::Realign();
}

void TScrollBox::PlaceBars() {
    const int cw = ClientWidth();
    const int ch = ClientHeight();
    for (TControlScrollBar* bar : {&horz_, &vert_}) {
        QScrollBar* q = bar->bar_;
        if (!q) continue;
        const bool horizontal = bar == &horz_;
        const int client = horizontal ? cw : ch;
        // setRange and setValue would otherwise emit valueChanged, which leads back into
        // SetPosition.
        QSignalBlocker quiet(q);
        q->setRange(0, std::max(0, ScrollExtent(horizontal) - client));
        q->setPageStep(std::max(1, client));
        q->setSingleStep(8);
        q->setValue(bar->position_);
        if (horizontal)
            q->setGeometry(0, ch, cw, kBarThickness);
        else
            q->setGeometry(cw, 0, kBarThickness, ch);
        q->setVisible(bar->shown_);
        if (bar->shown_) q->raise();
    }
}

QWidget* TScrollBox::CreateWidget(QWidget* parent_widget) {
    QWidget* widget = TCustomControl::CreateWidget(parent_widget);
    for (TControlScrollBar* bar : {&horz_, &vert_}) {
        auto* q = new QScrollBar(bar == &horz_ ? Qt::Horizontal : Qt::Vertical, widget);
        q->hide();
        QObject::connect(q, &QScrollBar::valueChanged, q, [bar](int value) {
            qm::QmDispatch([bar, value] { bar->SetPosition(value); });
        });
        bar->bar_ = q;
    }
    // Made after the bars: while a QScrollBar is still being constructed, its ChildAdded event
    // would not yet show it as one, and it would be watched as content.
    watcher_ = new ContentWatcher(this, widget);
    return widget;
}

void TScrollBox::DestroyWidgetTree() {
    TCustomControl::DestroyWidgetTree();
    // The bars and the watcher are Qt children of the widget and go with it, so only the pointers
    // are cleared. PlaceBars skips null bars.
    horz_.bar_ = nullptr;
    vert_.bar_ = nullptr;
    watcher_ = nullptr;
}

void TScrollBox::Realign() {
    TCustomControl::Realign();
    UpdateScrollBars();
}
