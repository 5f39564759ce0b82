// TTimer: a component that calls OnTimer every Interval milliseconds on the user-interface
// thread, with the class library's rules (not Qt's):
//   - Interval 0 never fires;
//   - setting Enabled to true while the timer is on does not restart its count; turning it off
//     and on again restarts it; setting Interval (to another value) restarts it;
//   - it fires inside nested loops (ShowModal, message boxes, the common dialogs), also
//     inside a loop that its own OnTimer opened, as the original's does.
// Timing is precise (Qt::PreciseTimer). OnTimer's exceptions go to Application->OnException.
// Difference from the original: a timer without OnTimer counts all the same (the original
// starts counting when OnTimer is set); a tick with no handler does nothing.
#pragma once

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
    std::unique_ptr<Impl> impl_;
    bool enabled_ = true;
    unsigned interval_ = 1000;
};
