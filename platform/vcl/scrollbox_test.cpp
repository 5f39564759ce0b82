// Scroll boxes: the bars shown while the content is larger than the box, their ranges, the
// user's moves of a bar scrolling the content, and the box following its children's changes.
#include "platform/vcl/scrollbox.h"

#include <QScrollBar>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/vcl/application.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"

namespace {

class ScrollBoxes : public testing::Test {
  protected:
    void SetUp() override {
        form_.SetBounds(50, 50, 400, 300);
        box_ = new TScrollBox(&form_);
        box_->SetParent(&form_);
        box_->SetBounds(0, 0, 200, 100);
        child_ = new TPanel(&form_);
        child_->SetParent(box_);
        child_->SetBounds(10, 10, 150, 80);
        form_.Show();
        Application->ProcessMessages();
    }
    // The box's Qt bar of that direction.
    QScrollBar* Bar(bool horizontal) {
        for (QScrollBar* b : box_->Widget()->findChildren<QScrollBar*>())
            if ((b->orientation() == Qt::Horizontal) == horizontal) return b;
        return nullptr;
    }
    bool Shown(bool horizontal) {
        QScrollBar* b = Bar(horizontal);
        return b && b->isVisible();
    }
    TForm form_{nullptr};
    TScrollBox* box_ = nullptr;
    TPanel* child_ = nullptr;
};

TEST_F(ScrollBoxes, BarsShowWhileTheContentIsLargerThanTheBox) {
    struct Case {
        int width, height; // the child's size (at 10, 10)
        bool horizontal, vertical;
        int client_width, client_height;
        int horizontal_max, vertical_max;
    } cases[] = {
        {150, 80, false, false, 200, 100, 0, 0},
        {300, 70, true, false, 200, 84, 310 - 200, 0},      // 80 fits above the bottom bar
        {150, 200, false, true, 184, 100, 0, 210 - 100},    // 160 fits beside the right bar
        {195, 80, true, true, 184, 84, 205 - 184, 90 - 84}, // the bottom bar needs the right one
        {300, 300, true, true, 184, 84, 310 - 184, 310 - 84},
        {190, 90, false, false, 200, 100, 0, 0}, // exactly the box
    };
    for (const Case& c : cases) {
        child_->SetBounds(10, 10, c.width, c.height);
        Application->ProcessMessages();
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(Shown(true), c.horizontal);
        EXPECT_EQ(Shown(false), c.vertical);
        EXPECT_EQ(box_->HorzScrollBar()->IsScrollBarVisible(), c.horizontal);
        EXPECT_EQ(box_->ClientWidth(), c.client_width);
        EXPECT_EQ(box_->ClientHeight(), c.client_height);
        ASSERT_NE(Bar(true), nullptr);
        EXPECT_EQ(Bar(true)->maximum(), c.horizontal_max);
        EXPECT_EQ(Bar(false)->maximum(), c.vertical_max);
        if (c.horizontal) {
            EXPECT_EQ(Bar(true)->geometry(), QRect(0, 84, c.client_width, 16));
        }
    }
}

TEST_F(ScrollBoxes, TheUsersMovesOfABarScrollTheContent) {
    child_->SetBounds(10, 10, 400, 300);
    Application->ProcessMessages();
    ASSERT_TRUE(Shown(false));
    Bar(false)->setValue(50); // as a drag of the bar does
    EXPECT_EQ(box_->VertScrollBar()->Position(), 50);
    EXPECT_EQ(child_->Top(), 10 - 50);
    Bar(true)->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(box_->HorzScrollBar()->Position(), 410 - 184);
    EXPECT_EQ(child_->Left(), 10 - (410 - 184));
    // Code beyond the end stops at the end, and the bar shows where the content is.
    box_->VertScrollBar()->SetPosition(5000);
    EXPECT_EQ(box_->VertScrollBar()->Position(), 310 - 84);
    EXPECT_EQ(Bar(false)->value(), 310 - 84);
    // Content that shrinks scrolls back to its new end.
    child_->SetBounds(child_->Left(), child_->Top(), 400, 150);
    Application->ProcessMessages();
    EXPECT_EQ(box_->VertScrollBar()->Position(), 160 - 84);
    EXPECT_EQ(child_->Top(), 10 - (160 - 84));
}

TEST_F(ScrollBoxes, AHiddenBarOrAFixedRangeDecides) {
    box_->VertScrollBar()->Visible = false;
    child_->SetBounds(10, 10, 150, 300);
    box_->UpdateScrollBars();
    EXPECT_FALSE(Shown(false));
    EXPECT_EQ(box_->ClientWidth(), 200);
    // Without AutoScroll only the range counts; with it the range is the least extent.
    box_->VertScrollBar()->Visible = true;
    box_->AutoScroll = false;
    box_->VertScrollBar()->Range = 0;
    box_->UpdateScrollBars();
    EXPECT_FALSE(Shown(false));
    box_->VertScrollBar()->Range = 500;
    box_->UpdateScrollBars();
    EXPECT_TRUE(Shown(false));
    EXPECT_EQ(Bar(false)->maximum(), 500 - 100);
    box_->AutoScroll = true;
    box_->VertScrollBar()->Range = 150;
    child_->SetBounds(10, 10, 150, 50);
    box_->UpdateScrollBars();
    EXPECT_TRUE(Shown(false));
    EXPECT_EQ(Bar(false)->maximum(), 150 - 100);
}

} // namespace
