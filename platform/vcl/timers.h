// TTimer: a component that calls OnTimer every Interval milliseconds on the user-interface
// thread, with the class library's rules (not Qt's):
//   - Interval 0 never fires;
//   - setting Enabled to true while the timer is on does not restart its count; turning it off
//     and on again restarts it; setting Interval (to another value) restarts it;
//   - it fires inside nested loops (ShowModal, message boxes, the common dialogs), also
//     inside a loop that its own OnTimer opened, as the API's does.
// Timing is precise (Qt::PreciseTimer). OnTimer's exceptions go to Application->OnException.
//
// Threads: a timer belongs to the user-interface thread, which makes it, ticks it and deletes
// it. SetEnabled and SetInterval may also be called from any other thread: the change is
// queued to the user-interface thread and made there at its next loop pass, in the order of
// the calls from that thread, so the tick still runs on the user-interface thread. Enabled()
// and Interval() called from another thread give the state as last made on the
// user-interface thread. Changes still queued when the timer is deleted are dropped; the
// caller makes sure no other thread calls the timer once its deletion has begun.
// Where the layer departs from the API: a timer without OnTimer counts all the same (the API
// starts counting when OnTimer is set); a tick with no handler does nothing.
#pragma once

#include <atomic>
#include <memory>

#include "platform/vcl/classes.h"

class TTimer : public TComponent {
  public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned milliseconds);
    TNotifyEvent OnTimer;

  private:
    struct Impl;
    void Update();
    // On another thread than the timer's: queues fn to the timer's thread and gives true.
    template <class Fn> bool QueuedFromOtherThread(Fn fn);
    std::unique_ptr<Impl> impl_;
    std::atomic<bool> enabled_{true};
    std::atomic<unsigned> interval_{1000};
};
