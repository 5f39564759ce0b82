// Test helper for the confirmation window: runs steps inside its modal loop.
#pragma once

#include <functional>
#include <vector>

#include "lang/guiconfirm.h"
#include "platform/vcl/timers.h"

namespace qm::lang::test {

// Once a modal loop runs, each step runs on its own timer tick, in order. A window still up
// 10 seconds after the last step (or without ever being ready) is closed with 99, which no button
// gives, so that a test that expected a close fails instead of hanging.
class ModalSteps : public TObject {
  public:
    // The first step runs only once ready() holds (null: at once), so that a test on a real X
    // server waits for the window to be active and focused; the others follow tick by tick.
    explicit ModalSteps(std::vector<std::function<void()>> steps,
                        std::function<bool()> ready = nullptr)
        : steps_(std::move(steps)), ready_(std::move(ready)) {
        timer_.SetInterval(10);
        timer_.OnTimer = TNotifyEvent(this, &ModalSteps::Tick);
        timer_.SetEnabled(true);
    }
    ~ModalSteps() override { timer_.SetEnabled(false); }
    // Whether every step ran.
    bool Done() const { return next_ >= steps_.size(); }

  private:
    void Tick(TObject*) {
        if (next_ < steps_.size()) idle_++;
        if (next_ < steps_.size() && (next_ > 0 || !ready_ || ready_())) {
            // A step may open a modal loop of its own (a second question), in which later
            // ticks come; the step is counted first so that they go on with the next one.
            auto step = steps_[next_++];
            step();
            return;
        }
        if (++idle_ > kIdleTicks && Confirm && Confirm->Visible()) Confirm->ModalResult = 99;
    }
    static constexpr int kIdleTicks = 1000;
    std::vector<std::function<void()>> steps_;
    std::function<bool()> ready_;
    size_t next_ = 0;
    int idle_ = 0;
    TTimer timer_{nullptr};
};

} // namespace qm::lang::test
