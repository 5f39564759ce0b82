// The scheduler while files are dragged out of a window on a real X server (run under
// xvfb-run): the real mouse (xdotool) presses on a form whose mouse-move handler queues a call
// for the call-soon queue and a delayed call (CallMeInTenths), then drags a file with
// DoDragDropFiles. Both run inside the drag's loop, and the delayed call ends the drag
// (Escape, sent by xdotool), so the drag returns only because the scheduler ran during it.
#include "runtime/scheduler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/rtl/spawn.h"
#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/forms.h"
#include "platform/win/shell.h"
#include "platform/win/wndmgr.h"

namespace {

using qm::vcl::test::LoopUntil;

// xdotool with the words given; its id (0 when it could not be started).
int Xdotool(const std::vector<const char*>& words) {
    std::vector<const char*> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), words.begin(), words.end());
    argv.push_back(nullptr);
    int pid = 0;
    return rtl_spawn(argv.data(), rtl_spawn_options{}, &pid) == 0 ? pid : 0;
}

// Waited for while the loop runs.
void XdotoolNow(const std::vector<const char*>& words) {
    const int pid = Xdotool(words);
    if (pid > 0) LoopUntil([&] { return rtl_spawn_wait(pid, 0, nullptr) == 1; }, 20000);
}

void EveryTenth(void*) {}

class DragForm : public TForm {
  public:
    explicit DragForm(TComponent* owner) : TForm(owner) {
        OnMouseMove = TMouseMoveEvent(this, &DragForm::Moved);
    }
    bool dragged = false, in_drag = false;
    bool soon_in_drag = false, delayed_in_drag = false;
    HRESULT result = 0;

  private:
    void Moved(TObject*, TShiftState shift, int, int) {
        if (dragged || !(shift & ssLeft)) return;
        dragged = true;
        MakeCallSoon(TNotifyEvent(this, &DragForm::Soon), nullptr);
        CallMeInTenths(TNotifyEvent(this, &DragForm::Delayed), 3, nullptr);
        in_drag = true;
        result = DoDragDropFiles(Handle(), {"/tmp/dragged.txt"},
                                 static_cast<DWORD>(DROPEFFECT_COPY), nullptr);
        in_drag = false;
    }
    void Soon(TObject*) { soon_in_drag = in_drag; }
    void Delayed(TObject*) {
        delayed_in_drag = in_drag;
        // The pointer is over the form, whose window then has the keys.
        if (in_drag)
            if (const int pid = Xdotool({"key", "Escape"})) rtl_spawn_release(pid);
    }
};

class SchedulerDuringADrag : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
        SchedulerTestingReset();
        SetOnEveryPoint1(&EveryTenth, nullptr);
        form.SetBounds(60, 60, 300, 200);
        form.SetCaption("Drag from here");
        form.Show();
        ASSERT_TRUE(LoopUntil([&] { return IsWindowVisible(form.Handle()); }, 5000));
    }
    void TearDown() override {
        XdotoolNow({"mouseup", "1"});
        SchedulerTestingReset();
    }
    DragForm form{nullptr};
};

TEST_F(SchedulerDuringADrag, DelayedAndSoonCallsRunInsideTheDragsLoop) {
    XdotoolNow({"mousemove", "150", "150", "mousedown", "1", "mousemove", "160", "162"});
    ASSERT_TRUE(LoopUntil([&] { return form.dragged && !form.in_drag; }, 30000))
        << "the drag did not end";
    EXPECT_EQ(form.result, DRAGDROP_S_CANCEL);
    EXPECT_TRUE(form.soon_in_drag) << "the call-soon queue did not run during the drag";
    EXPECT_TRUE(form.delayed_in_drag) << "the delayed call did not run during the drag";
}

} // namespace
