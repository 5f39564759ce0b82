// Tests of the modal-window rules: one modal dialog at a time, the owner's top-most state, the
// refusals during a crash report and inside a network callback, bringing the dialog forward,
// focus, border style and handles.
#include "runtime/modal.h"

#include <gtest/gtest.h>

#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timers.h"
#include "platform/win/wndmgr.h"
#include "runtime/crashstate.h"
#include "runtime/framestate.h"
#include "runtime/hooks.h"

namespace {

// A dialog that, once its modal loop runs, does what the test asks and closes itself.
struct Dialog : TForm {
    explicit Dialog() : TForm(nullptr) {
        SetBounds(50, 50, 300, 200);
        // Timer messages are delivered by a message loop, so Tick cannot run before one does. A
        // dialog that is only constructed has its timer armed too and may tick in another dialog's
        // loop, where its inside can be empty.
        timer.SetInterval(10);
        timer.OnTimer = TNotifyEvent(this, &Dialog::Tick);
    }
    void Tick(TObject*) {
        // Stopped first, so that a message loop run by inside cannot enter Tick again.
        timer.SetEnabled(false);
        if (inside) inside();
        // Ends ShowModal with mrOk, which tells a dialog that really ran from a refused one with
        // mrCancel.
        ModalResult = mrOk;
    }
    TTimer timer{nullptr};
    std::function<void()> inside;
};

class Modal : public ::testing::Test {
  protected:
    void SetUp() override {
        qm::vcl::test::ResetApplication();
        Application->Initialize();
    }
    // The posted close ends the application, which would end every later loop of the process.
    void TearDown() override { qm::vcl::test::ResetApplication(); }
};

TEST_F(Modal, OneModalDialogAtATime) {
    Dialog outer;
    Dialog inner;
    // Neither mrOk nor mrCancel, so the check on nested fails if inside never ran.
    int nested = -1;
    bool recorded = false;
    outer.inside = [&] {
        recorded = ModalWindowShowing() && ModalWindowHandle() == outer.Handle();
        nested = ShowModalDialog(nullptr, &inner);
    };
    EXPECT_EQ(ShowModalDialog(nullptr, &outer), mrOk);
    EXPECT_TRUE(recorded);
    EXPECT_EQ(nested, mrCancel);
    EXPECT_FALSE(inner.Visible());
    EXPECT_FALSE(ModalWindowShowing());
    EXPECT_EQ(ModalWindowHandle(), nullptr);
}

TEST_F(Modal, ATopMostOwnerIsTopMostAgainAndTheDialogNeverStartsTopMost) {
    TForm owner(nullptr);
    owner.SetBounds(0, 0, 400, 300);
    owner.Show();
    // Gives the owner WS_EX_TOPMOST, the state ShowModalDialog has to take away and give back.
    SetWindowPos(owner.Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Dialog dialog;
    // Both start as the opposite of the expected answer, so the test fails if inside never runs.
    bool dialog_top_most = true, owner_top_most = true;
    dialog.inside = [&] {
        dialog_top_most = GetWindowLong(dialog.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST;
        owner_top_most = GetWindowLong(owner.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST;
    };
    EXPECT_EQ(ShowModalDialog(&owner, &dialog), mrOk);
    EXPECT_FALSE(dialog_top_most);
    EXPECT_FALSE(owner_top_most);
    EXPECT_NE(GetWindowLong(owner.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

// The network layer's "a callback is running" answer, as the entry installs it.
int network_callback_running = 0;
int NetworkCallbackRunning() {
    return network_callback_running;
}

TEST_F(Modal, AModalLoopInsideANetworkCallbackIsAFault) {
    UpperLayerHooks().network_callback_running = &NetworkCallbackRunning;
    Dialog dialog;
    network_callback_running = 1;
    // The guard is called directly here; further down the same fault goes through ShowModalDialog,
    // whose handler must clear the record.
    EXPECT_THROW(MyShowModal(&dialog), EAccessViolation);
    network_callback_running = 0;
    EXPECT_EQ(crash_note_take(), "Show Modal during tcp callback");
    EXPECT_FALSE(dialog.Visible());
    EXPECT_THROW(
        {
            network_callback_running = 1;
            ShowModalDialog(nullptr, &dialog);
        },
        EAccessViolation);
    network_callback_running = 0;
    EXPECT_FALSE(ModalWindowShowing()); // a fault leaves no dialog recorded
    // No loop has run for this dialog so far, so its timer is still armed and now closes it.
    EXPECT_EQ(MyShowModal(&dialog), mrOk);
    // The hook outlives the test, and MyShowModal would go on asking it in later ones.
    UpperLayerHooks().network_callback_running = nullptr;
}

TEST_F(Modal, DuringACrashReportOnlyThePermittedDialogOpens) {
    crash_set_in_progress(true);
    Dialog refused;
    EXPECT_EQ(MyShowModal(&refused), mrCancel);
    crash_set_modal_permission(true);
    Dialog crash_dialog;
    EXPECT_EQ(MyShowModal(&crash_dialog), mrOk);
    // The one grant was used by the dialog before, so this form is refused again.
    EXPECT_EQ(MyShowModal(&refused), mrCancel);
    // Left set, the flag would make MyShowModal refuse dialogs in later tests.
    crash_set_in_progress(false);
}

TEST_F(Modal, FocusingBringsTheRecordedDialogForwardUncovered) {
    EXPECT_FALSE(FocusModalWindowIfAny());
    Dialog dialog;
    // top_most starts true because false is expected: FocusModalWindow enters the top-most band
    // and, with nothing above the dialog, leaves it again.
    bool any = false, top_most = true, fully_visible = false;
    dialog.inside = [&] {
        any = FocusModalWindowIfAny();
        top_most = GetWindowLong(dialog.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST;
        fully_visible = IsWindowFullyVisible(dialog.Handle());
    };
    EXPECT_EQ(ShowModalDialog(nullptr, &dialog), mrOk);
    EXPECT_TRUE(any);
    EXPECT_TRUE(fully_visible);
    EXPECT_FALSE(top_most);
}

TEST_F(Modal, ACoveredDialogStaysTopMost) {
    Dialog dialog;
    TForm cover(nullptr);
    bool top_most = false;
    dialog.inside = [&] {
        // The dialog spans x 50 to 350 and y 50 to 250, the cover 100 to 400 both ways. Three
        // corner points stay clear, but the centre (200, 150) and the corner (349, 249) are
        // hidden, so IsWindowFullyVisible gives false.
        cover.SetBounds(100, 100, 300, 300);
        cover.Show();
        // Being top-most, the cover stays above the dialog once that has left the band.
        SetWindowPos(cover.Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        FocusModalWindow();
        top_most = GetWindowLong(dialog.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST;
    };
    ShowModalDialog(nullptr, &dialog);
    EXPECT_TRUE(top_most);
}

TEST_F(Modal, FocusThatCannotBeSetGivesFalse) {
    TForm form(nullptr);
    // The form owns the edit and deletes it.
    TEdit* edit = new TEdit(&form);
    edit->SetParent(&form);
    EXPECT_FALSE(MySetFocus(edit)); // the form is hidden
    form.Show();
    EXPECT_TRUE(MySetFocus(edit));
}

TEST_F(Modal, FormsBecomeSizeableAtCreation) {
    TForm form(nullptr);
    // GuiFormCreate expects a single border, so the call with true logs no error.
    form.SetBorderStyle(bsSingle);
    GuiFormCreate(&form, false);
    EXPECT_EQ(form.BorderStyle(), bsSingle);
    GuiFormCreate(&form, true);
    EXPECT_EQ(form.BorderStyle(), bsSizeable);
}

TEST_F(Modal, HandlesAreRebuiltByHandOnlyOffTheNtFamily) {
    TForm form(nullptr);
    EXPECT_FALSE(DoHandleStuff());
    // Does nothing, since DoHandleStuff is false here; only the forced call below creates the
    // window.
    MyCreateHandle(&form);
    EXPECT_FALSE(form.HandleAllocated());
    MyForceCreateHandle(&form);
    EXPECT_TRUE(form.HandleAllocated());
    // Does nothing either: the window lasts until ProtectedAccess destroys it.
    MyDestroyHandle(&form);
    EXPECT_TRUE(form.HandleAllocated());
    ProtectedAccess::DestroyHandle(&form);
    EXPECT_FALSE(form.HandleAllocated());
}

// The early exit runs the message loop without showing the main form, and the posted close
// ends it as closing the main form ends the program.
TEST_F(Modal, DummyRunEndsAtThePostedCloseWithoutShowingTheMainForm) {
    struct Watch {
        int shown = 0;
        int closed = 0;
        void Shown(TObject*) { ++shown; }
        void Closed(TObject*, TCloseAction&) { ++closed; }
    } watch;
    TForm form(nullptr);
    form.OnShow = TNotifyEvent(&watch, &Watch::Shown);
    form.OnClose = TCloseEvent(&watch, &Watch::Closed);
    Application->SetMainForm(&form);
    DummyRun();
    // Done before the form goes out of scope, so that Application keeps no pointer to a destroyed
    // form.
    Application->SetMainForm(nullptr);
    EXPECT_FALSE(Application->ShowMainForm);
    EXPECT_EQ(watch.shown, 0);
    EXPECT_FALSE(form.Visible());
    // The close posted to the application window reaches the main form once, although it was never
    // shown.
    EXPECT_EQ(watch.closed, 1);
    EXPECT_TRUE(Application->Terminated());
}

} // namespace
