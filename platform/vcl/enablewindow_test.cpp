// Enabling and disabling a window through its handle: the form's Enabled property follows,
// its widget is disabled with it, and the result tells whether it was disabled before.
#include "platform/vcl/controls.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include "platform/vcl/forms.h"

namespace {

// Checks that EnableWindow and IsWindowEnabled, given a form's handle, agree with the form's
// Enabled property and with its widget. Presses sent straight to the widget are counted through
// OnMouseDown, which shows that input arrives before the window is disabled and again after it is
// enabled. The calls depend on their order, since each EnableWindow result reports the state the
// call before it left.
struct Presses : TObject {
    int count = 0;
    void Down(TObject*, TMouseButton, TShiftState, int, int) { ++count; }
};

void Press(QWidget* w) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))),
                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &up);
}

TEST(EnableWindowCall, DisablesTheFormsWindowAndSaysWhatItWas) {
    TForm form(nullptr);
    form.SetBounds(10, 10, 80, 40);
    form.Show();
    Presses presses;
    form.OnMouseDown = TMouseEvent(&presses, &Presses::Down);
    HWND window = form.Handle();
    ASSERT_TRUE(IsWindowEnabled(window));
    Press(form.Widget());
    EXPECT_EQ(1, presses.count);

    EXPECT_FALSE(EnableWindow(window, FALSE)) << "it was enabled";
    EXPECT_FALSE(form.Enabled());
    EXPECT_FALSE(IsWindowEnabled(window));
    EXPECT_FALSE(form.Widget()->isEnabled());
    // The result is the earlier state, not success: disabling twice returns true the second time.
    EXPECT_TRUE(EnableWindow(window, FALSE)) << "it was disabled";

    EXPECT_TRUE(EnableWindow(window, TRUE));
    EXPECT_TRUE(form.Enabled());
    EXPECT_TRUE(IsWindowEnabled(window));
    EXPECT_TRUE(form.Widget()->isEnabled());
    Press(form.Widget());
    EXPECT_EQ(2, presses.count);
    EXPECT_FALSE(EnableWindow(window, TRUE));

    // With a null handle both calls answer FALSE, even when asked to enable.
    EXPECT_FALSE(EnableWindow(nullptr, TRUE));
    EXPECT_FALSE(IsWindowEnabled(nullptr));
}

} // namespace
