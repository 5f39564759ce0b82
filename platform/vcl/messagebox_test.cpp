// Tests of real message boxes (no dialog script): Return presses the default button that the
// flags name, the first button when they name none; the box shows that button as the default.
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>

#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/qtbridge_private.h"

namespace {

struct Seen {
    bool shown = false;
    std::string default_text; // the caption of the button drawn as the default
    std::string focus_text;   // the caption of the button that has the keyboard focus
};

// Waits for the box to be shown, notes its default and focused buttons, and presses Return on
// the widget that has the focus, as a person would.
void PressReturnWhenShown(Seen* seen) {
    QTimer::singleShot(10, [seen] {
        QWidget* box = QApplication::activeModalWidget();
        // The box takes the focus a little after it is shown (later still on a busy machine):
        // Return goes to the focused widget, so wait for the focus to be inside the box.
        QWidget* focus = QApplication::focusWidget();
        if (!box || !box->isVisible() || !focus || !box->isAncestorOf(focus)) {
            PressReturnWhenShown(seen);
            return;
        }
        seen->shown = true;
        for (QPushButton* b : box->findChildren<QPushButton*>())
            if (b->isDefault()) seen->default_text = b->text().remove('&').toStdString();
        QWidget* target = focus;
        if (auto* b = qobject_cast<QPushButton*>(target))
            seen->focus_text = b->text().remove('&').toStdString();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    });
}

TEST(MessageBoxes, ReturnPressesTheDefaultButtonTheFlagsName) {
    qm::SetDialogScript(nullptr);
    qm::EnsureGuiApplication();
    const struct {
        UINT flags;
        int answer;
        const char* button;
    } cases[] = {
        {MB_YESNO | MB_ICONWARNING, IDYES, "Yes"},
        {MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, IDNO, "No"},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL, "Cancel"},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL, "Cancel"},
        {MB_OK | MB_DEFBUTTON2, IDOK, "OK"}, // no second button: the first stays the default
    };
    for (const auto& c : cases) {
        Seen seen;
        PressReturnWhenShown(&seen);
        const int answer = MessageBox(nullptr, "Trust this certificate?", "Question", c.flags);
        EXPECT_TRUE(seen.shown) << c.flags;
        EXPECT_EQ(answer, c.answer) << c.flags;
        EXPECT_EQ(seen.focus_text, c.button) << c.flags;
        if (c.flags & 0xF00) {
            EXPECT_EQ(seen.default_text, c.button) << c.flags;
        }
    }
}

// A stop asked for while a box or chooser is open (the application terminates) ends it
// unanswered, as a modal form ends cancelled; one asked for after the stop shows nothing.
TEST(MessageBoxes, TheApplicationsEndEndsAnOpenDialogUnansweredAndOpensNoOther) {
    qm::SetDialogScript(nullptr);
    qm::EnsureGuiApplication();
    qm::DialogRequest box;
    box.kind = qm::DialogRequest::MessageBox;
    box.text = "Move the file to the trash?";
    box.flags = MB_YESNO | MB_ICONQUESTION;
    qm::DialogRequest file;
    file.kind = qm::DialogRequest::OpenFile;
    file.title = "Open";
    qm::DialogRequest colour;
    colour.kind = qm::DialogRequest::ChooseColor;
    colour.color = clRed;
    for (const qm::DialogRequest& request : {box, file, colour}) {
        SCOPED_TRACE(request.kind);
        bool shown = false, closed_by_the_test = false;
        // Terminates once the dialog is up; a dialog still open five seconds later is closed
        // here so that the test ends and fails rather than hangs.
        QTimer stopper;
        stopper.setInterval(10);
        int ticks = 0;
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            QWidget* open = QApplication::activeModalWidget();
            if (open && open->isVisible()) {
                if (!shown) {
                    shown = true;
                    Application->Terminate();
                } else if (++ticks > 500) {
                    closed_by_the_test = true;
                    open->close();
                }
            }
        });
        stopper.start();
        const qm::DialogAnswer answer = qm::RunDialog(request);
        EXPECT_TRUE(shown);
        EXPECT_FALSE(closed_by_the_test);
        EXPECT_EQ(answer.button, IDCANCEL);
        EXPECT_FALSE(answer.accepted);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

        // Asked again after the end: answered at once, nothing shown.
        shown = false;
        const qm::DialogAnswer after = qm::RunDialog(request);
        EXPECT_FALSE(shown);
        EXPECT_EQ(after.button, IDCANCEL);
        EXPECT_FALSE(after.accepted);
        stopper.stop();
        Application->ForgetTerminateForTesting();
    }
}

} // namespace
