// Input on a real X server (run under xvfb-run): keys typed through XTest reach a form's and
// an edit's OnKeyDown, OnKeyPress and OnKeyUp in the class library's order, with KeyPreview
// first; focus moves fire OnExit and OnEnter; the pointer entering and leaving a control fires
// OnMouseEnter and OnMouseLeave.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timers.h"
#include "platform/win/input.h"
#include "platform/win/wndmgr.h"
#include "platform/vcl/application_testing.h"

namespace {

using qm::vcl::test::LoopUntil;
using qm::vcl::test::RunLoopFor;

// Types real keys and moves the real pointer on an X server, and checks which handlers of a form
// and its two edits run, and in what order. TwoEdits builds the window and its Ready() waits for
// the foreground and the focus; input sent earlier could go elsewhere. Log turns each event into a
// line of text. Input arrives through the event loop, so the tests run the loop until a result
// shows before they compare the lines.
struct Log : TObject {
    std::vector<std::string> lines;
    TObject* form = nullptr;
    TObject* first = nullptr;
    std::string Who(TObject* s) { return s == form ? "form" : s == first ? "first" : "second"; }
    void Down(TObject* s, WORD& key, TShiftState shift) {
        lines.push_back(Who(s) + ":down:" + std::to_string(key) +
                        (shift & ssShift ? "+shift" : ""));
        // The form takes Escape for itself.
        if (s == form && key == VK_ESCAPE) key = 0;
    }
    void Up(TObject* s, WORD& key, TShiftState) {
        lines.push_back(Who(s) + ":up:" + std::to_string(key));
    }
    void Press(TObject* s, char& key) { lines.push_back(Who(s) + ":press:" + std::string(1, key)); }
    void Enter(TObject* s) { lines.push_back(Who(s) + ":enter"); }
    void Exit(TObject* s) { lines.push_back(Who(s) + ":exit"); }
    void MouseIn(TObject* s) { lines.push_back(Who(s) + ":mouse-in"); }
    void MouseOut(TObject* s) { lines.push_back(Who(s) + ":mouse-out"); }
    void Keys(TWinControl* c) {
        c->OnKeyDown = TKeyEvent(this, &Log::Down);
        c->OnKeyUp = TKeyEvent(this, &Log::Up);
        c->OnKeyPress = TKeyPressEvent(this, &Log::Press);
    }
};

struct TwoEdits {
    TForm form{nullptr};
    TEdit* first;
    TEdit* second;
    Log log;
    // The log learns the form and the first edit here; any other sender is written as "second". No
    // handlers are attached yet, so a test chooses what it records.
    TwoEdits() {
        form.SetBounds(60, 60, 400, 160);
        form.SetCaption("Keys");
        first = new TEdit(&form);
        first->SetParent(&form);
        first->SetBounds(10, 10, 300, 28);
        second = new TEdit(&form);
        second->SetParent(&form);
        second->SetBounds(10, 60, 300, 28);
        log.form = &form;
        log.first = first;
        form.Show();
    }
    // The order matters: the window must be in front before the edit can take the keyboard focus.
    // Returns false when either wait fails, and the tests then stop at their assertion.
    bool Ready() {
        if (!LoopUntil([] { return GetForegroundWindow() != nullptr; })) return false;
        first->SetFocus();
        return LoopUntil([&] { return first->Focused(); });
    }
};

// Only queues the press and the release; the handlers run later, when the caller runs the loop.
void Tap(BYTE vk) {
    keybd_event(vk, 0, 0, 0);
    keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
}

TEST(EventsOnX, TypedKeysReachTheFormFirstThenTheEditInOrder) {
    // Checked before the window is built, so a run without a display is skipped and does not fail.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    TwoEdits w;
    ASSERT_TRUE(w.Ready());
    w.form.KeyPreview = true;
    w.log.Keys(&w.form);
    w.log.Keys(w.first);
    // Shift is held around Q only, so the first letter arrives as 'Q' and the digit after it as
    // plain '1'.
    keybd_event(VK_SHIFT, 0, 0, 0);
    Tap('Q');
    keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    Tap('1');
    Tap(VK_ESCAPE);
    // The release of Escape at the edit is the last line expected. Once it is there, the earlier
    // ones have arrived as well.
    ASSERT_TRUE(LoopUntil([&] {
        return !w.log.lines.empty() &&
               w.log.lines.back() == "first:up:" + std::to_string(VK_ESCAPE);
    })) << w.log.lines.size();
    // The virtual key of Q is 81 whether or not Shift is held; only the press line carries the
    // character. The release of Shift itself (16) comes after that of Q.
    const std::vector<std::string> expected = {
        "form:down:16+shift",
        "first:down:16+shift",
        "form:down:81+shift",
        "first:down:81+shift",
        "form:press:Q",
        "first:press:Q",
        "form:up:81",
        "first:up:81",
        "form:up:16",
        "first:up:16",
        "form:down:49",
        "first:down:49",
        "form:press:1",
        "first:press:1",
        "form:up:49",
        "first:up:49",
        // Escape: the form consumed the key-down, so the edit sees only the release.
        "form:down:27",
        "form:up:27",
        "first:up:27",
    };
    EXPECT_EQ(w.log.lines, expected);
    EXPECT_EQ(w.first->Text(), "Q1");
}

TEST(EventsOnX, WithoutKeyPreviewOnlyTheFocusedControlSeesTheKeys) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    TwoEdits w;
    ASSERT_TRUE(w.Ready());
    // The form is recorded too, so that a key reaching it by mistake would show up in the log.
    w.log.Keys(&w.form);
    w.log.Keys(w.first);
    Tap('Z');
    // The text appears at the press, before the release is certain to have arrived; the extra 100
    // ms let the key-up in, and any line that should not be there.
    ASSERT_TRUE(LoopUntil([&] { return w.first->Text() == "z"; }));
    RunLoopFor(100);
    EXPECT_EQ(w.log.lines,
              (std::vector<std::string>{"first:down:90", "first:press:z", "first:up:90"}));
}

TEST(EventsOnX, TabMovesTheFocusWithExitThenEnter) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    TwoEdits w;
    ASSERT_TRUE(w.Ready());
    for (TWinControl* c :
         {static_cast<TWinControl*>(w.first), static_cast<TWinControl*>(w.second)}) {
        // Attached after Ready(), so the first edit's own gain of focus is not in the log.
        c->OnEnter = TNotifyEvent(&w.log, &Log::Enter);
        c->OnExit = TNotifyEvent(&w.log, &Log::Exit);
    }
    Tap(VK_TAB);
    ASSERT_TRUE(LoopUntil([&] { return w.second->Focused(); }));
    RunLoopFor(100);
    EXPECT_EQ(w.log.lines, (std::vector<std::string>{"first:exit", "second:enter"}));
    // The form's record of the active control must follow the focus as well.
    EXPECT_EQ(w.form.ActiveControl, w.second);
}

TEST(EventsOnX, ThePointerEnteringAndLeavingAControl) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    TwoEdits w;
    ASSERT_TRUE(w.Ready());
    // Inside the form but on neither edit: they reach to x = 310, and the lower one ends at y =
    // 88.
    TPoint outside = w.form.ClientToScreen(TPoint(350, 120));
    // The pointer is parked there before the handlers are attached, so that the move onto the edit
    // is a real entry and the first line logged.
    Mouse->SetCursorPos(outside);
    RunLoopFor(200);
    w.first->OnMouseEnter = TNotifyEvent(&w.log, &Log::MouseIn);
    w.first->OnMouseLeave = TNotifyEvent(&w.log, &Log::MouseOut);
    Mouse->SetCursorPos(w.first->ClientToScreen(TPoint(20, 10)));
    ASSERT_TRUE(LoopUntil([&] { return !w.log.lines.empty(); }));
    Mouse->SetCursorPos(outside);
    ASSERT_TRUE(LoopUntil([&] { return w.log.lines.size() >= 2; }));
    EXPECT_EQ(w.log.lines, (std::vector<std::string>{"first:mouse-in", "first:mouse-out"}));
}

} // namespace
