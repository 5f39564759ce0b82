// The hint window that a window shows itself: a long text measured at the maximum width wraps
// onto more lines and stays within it, a text of three lines is three lines high, the window
// takes the rectangle and the text it is shown with, and hiding it leaves no text.
#include <gtest/gtest.h>

#include "platform/vcl/application.h"
#include "platform/vcl/hints.h"

#include <string>

namespace {

TEST(HintWindow, ATextIsMeasuredWrappedAtTheWidthShownAtItsRectangleAndHidden) {
    Application->Initialize();
    THintWindow hint;
    const TRect one = hint.CalcHintRect(300, "Board meeting");
    EXPECT_GT(one.Width(), 20);
    EXPECT_LT(one.Width(), 300);
    EXPECT_GT(one.Height(), 8);
    const TRect three = hint.CalcHintRect(300, "12/8/2026\n\n9:00 AM: Board meeting");
    EXPECT_GE(three.Height(), 3 * (one.Height() - 6));
    const AnsiString long_text =
        "A text of many words that no hint three hundred pixels wide holds on one line, so "
        "that it wraps at its blanks onto the lines below";
    const TRect wrapped = hint.CalcHintRect(300, long_text);
    EXPECT_LE(wrapped.Width(), 300);
    EXPECT_GT(wrapped.Height(), 2 * (one.Height() - 6));
    EXPECT_FALSE(hint.Visible());
    const TRect at(40, 50, 40 + three.Width(), 50 + three.Height());
    hint.ActivateHint(at, "12/8/2026\n\n9:00 AM: Board meeting");
    EXPECT_TRUE(hint.Visible());
    EXPECT_EQ(std::string(hint.Text().c_str()), "12/8/2026\n\n9:00 AM: Board meeting");
    EXPECT_EQ(hint.BoundsRect(), at);
    hint.ReleaseHandle();
    EXPECT_FALSE(hint.Visible());
    EXPECT_EQ(std::string(hint.Text().c_str()), "");
}

} // namespace
