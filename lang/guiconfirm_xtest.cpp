// The confirmation window on a real X server (run under xvfb-run): the focus goes where the
// question asks, and keys typed through XTest answer it: Enter and Space on the focused
// button, Escape on the escape button, Enter in the answer field, the close message; Enter
// on a control that is no button does nothing.
#include "lang/guiconfirm.h"

#include <gtest/gtest.h>

#include "controls/textfit_testing.h"
#include "lang/confirm_testing.h"
#include "lang/confirmshortcuts.h"
#include "platform/vcl/application.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win/input.h"
#include "platform/win/messages.h"
#include "runtime/modal.h"
#include "runtime/version.h"

namespace {

using qm::lang::test::ModalSteps;

void Tap(BYTE key) {
    keybd_event(key, 0, 0, 0);
    keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
}

class ConfirmOnX : public testing::Test {
  protected:
    void SetUp() override {
        Application->Initialize();
        ConfirmCreationCheck();
    }
    void TearDown() override { ConfirmFree(); }
    static ConfirmParameters Question(int focus, int escape) {
        ConfirmParameters p;
        ConfirmParametersClear(p);
        p.Title = "Question";
        p.Lines.Add("Save the changes?");
        p.FirstCaption = "No";
        p.SecondCaption = "Yes";
        p.ThirdCaption = "Cancel";
        p.FocusButton = focus;
        p.EscapeButton = escape;
        return p;
    }
    // Ready when the window is active and the control has the keyboard focus. Xvfb runs no
    // window manager, which would activate the window that the program shows: the window is
    // activated here as a window manager does it, and the focus is left to the window.
    static std::function<bool()> FocusOn(TWinControl* control) {
        return [control] { return Activated() && control->Focused(); };
    }
    // A window of its own for each question: without a window manager a window shown again
    // is not activated again.
    static TGuiConfirm* Fresh() {
        ConfirmFree();
        ConfirmCreationCheck();
        return Confirm;
    }
    static bool Activated() {
        if (!Confirm->Visible()) return false;
        if (!Confirm->Active()) SetForegroundWindow(Confirm->Handle());
        return Confirm->Active();
    }
};

TEST_F(ConfirmOnX, EnterAndSpaceAnswerWithTheFocusedButton) {
    const int results[] = {7, 1, 4};
    for (BYTE key : {VK_RETURN, VK_SPACE})
        for (int focus = 0; focus < 3; focus++) {
            SCOPED_TRACE(std::to_string(key) + " on button " + std::to_string(focus));
            TGuiConfirm* w = Fresh();
            TButton* buttons[] = {w->FirstButton, w->SecondButton, w->ThirdButton};
            ModalSteps steps({[key] { Tap(key); }}, FocusOn(buttons[focus]));
            EXPECT_EQ(ShowModalConfirm(nullptr, Question(focus, 1)), results[focus]);
            EXPECT_TRUE(steps.Done());
        }
}

TEST_F(ConfirmOnX, EscapePressesTheEscapeButtonAndTheCloseMessageAnswers2) {
    const int results[] = {7, 1, 4};
    for (int escape = 0; escape < 3; escape++) {
        SCOPED_TRACE(escape);
        Fresh();
        ModalSteps steps({[] { Tap(VK_ESCAPE); }}, FocusOn(Confirm->FirstButton));
        EXPECT_EQ(ShowModalConfirm(nullptr, Question(0, escape)), results[escape]);
    }
    Fresh();
    ModalSteps steps({[] { PostMessage(Confirm->Handle(), WM_CLOSE, 0, 0); }},
                     FocusOn(Confirm->SecondButton));
    EXPECT_EQ(ShowModalConfirm(nullptr, Question(1, 1)), 2);
}

TEST_F(ConfirmOnX, EnterOffTheButtonsDoesNothingAndALoneButtonHasNoEscape) {
    bool remember = false;
    Fresh();
    ConfirmParameters p = Question(1, 1);
    p.Check1Text = "Remember the answer";
    p.Check1Value = &remember;
    bool up_after_enter = false;
    ModalSteps steps({[] { MySetFocus(Confirm->Checkbox1); }, [] { Tap(VK_RETURN); },
                      [&] {
                          up_after_enter = Confirm->Visible();
                          Tap(VK_ESCAPE);
                      }},
                     [] { return Activated() && Confirm->SecondButton->Focused(); });
    EXPECT_EQ(ShowModalConfirm(nullptr, p), 1);
    EXPECT_TRUE(up_after_enter);

    ConfirmParameters lone;
    ConfirmParametersClear(lone);
    lone.Lines.Add("Finished.");
    lone.FirstCaption = "OK";
    bool up_after_escape = false;
    Fresh();
    ModalSteps lone_steps({[] { Tap(VK_ESCAPE); },
                           [&] {
                               up_after_escape = Confirm->Visible();
                               Tap(VK_RETURN);
                           }},
                          FocusOn(Confirm->FirstButton));
    EXPECT_EQ(ShowModalConfirm(nullptr, lone), 7);
    EXPECT_TRUE(up_after_escape);
}

TEST_F(ConfirmOnX, TheAnswerFieldTakesTheFocusAndEnterAnswers1) {
    ConfirmParameters p = Question(0, 0);
    p.Answers.Add("draft.txt");
    ModalSteps steps({[] { Tap(VK_RETURN); }}, FocusOn(Confirm->edit));
    EXPECT_EQ(ShowModalConfirm(nullptr, p), 1);
    EXPECT_EQ(Confirm->edit->Text(), "draft.txt");

    p.Answers.Add("notes.txt");
    p.Answers.Add("list.txt");
    Fresh();
    ModalSteps choice({[] { Tap(VK_RETURN); }}, FocusOn(Confirm->combo));
    EXPECT_EQ(ShowModalConfirm(nullptr, p), 1);
    EXPECT_EQ(Confirm->combo->Text(), "draft.txt");
}

// The program's messages as a person reads them (the shared text-fit and contrast check): the
// refusal of a second copy on the same data folder, with a long folder; a server's long error;
// a question over several lines.
TEST_F(ConfirmOnX, TheProgramsMessagesAreShownWholeAndReadable) {
    const std::string folder =
        "/home/someone-with-a-rather-long-name/.local/share/Quillmate Data Folder/";
    const std::string running = std::string(ProgramName()) + " is already running using the folder " +
                                folder + "\n\nOnly one instance of Quillmate can use a given data "
                                         "folder at a time.";
    const char* const messages[] = {
        running.c_str(),
        "Failed to save calendar event 'Quarterly planning with the regional offices' on server. "
        "Error message: -ERR The calendar of this user is over its quota (1024 events); delete "
        "old events and try again",
        "You have not saved your changes (to preferences)(Play a sound when a reminder is due) "
        "(to address book)",
    };
    for (const char* message : messages) {
        Fresh();
        std::string faults = "not shown";
        ModalSteps steps({[&] {
                              faults = text_fit_testing::TextFitFaults(Confirm);
                              Confirm->FirstButton->Click();
                          }},
                         [] { return Confirm->Visible(); });
        ShowOKMessage(nullptr, "", message);
        EXPECT_EQ("", faults) << message;
    }
}

} // namespace
