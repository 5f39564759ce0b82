// TTimer over QTimer (see timers.h).
#include "platform/vcl/timers.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include "platform/vcl/qtbridge_private.h"

struct TTimer::Impl {
    QTimer timer;
};

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
    // Comes before Impl is made, because a QTimer needs the Qt application's thread set-up to
    // tick.
    qm::EnsureGuiApplication();
    impl_ = std::make_unique<Impl>();
    impl_->timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&impl_->timer, &QTimer::timeout, [this] {
        if (!OnTimer) return;
        qm::DispatchFrom(this, [this] { OnTimer(this); });
    });
    Update();
}

TTimer::~TTimer() = default;

template <class Fn> bool TTimer::QueuedFromOtherThread(Fn fn) {
    // False means that the caller is on the timer's own thread and must make the change itself.
    if (QThread::currentThread() == impl_->timer.thread()) return false;
    // The timer is the call's context: a call still queued when it is deleted is dropped.
    QMetaObject::invokeMethod(&impl_->timer, std::move(fn), Qt::QueuedConnection);
    return true;
}

void TTimer::SetEnabled(bool enabled) {
    // The queued lambda calls this setter again on the timer's thread, where the test gives false
    // and the change goes through.
    if (QueuedFromOtherThread([this, enabled] { SetEnabled(enabled); })) return;
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Update();
}

void TTimer::SetInterval(unsigned milliseconds) {
    if (QueuedFromOtherThread([this, milliseconds] { SetInterval(milliseconds); })) return;
    if (milliseconds == interval_) return;
    interval_ = milliseconds;
    Update();
}

void TTimer::Update() {
    impl_->timer.stop();
    // The check on 0 is needed because a QTimer with interval 0 would fire on every loop pass.
    if (enabled_ && interval_ > 0) impl_->timer.start(static_cast<int>(interval_));
}
