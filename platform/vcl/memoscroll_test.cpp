// Memo scrolling: Qt's own scrolling (the bars, the wheel) reaches the memo's WndProc as
// WM_VSCROLL and WM_HSCROLL, once per move; the scroll messages and EM_LINESCROLL sent by code
// scroll the memo, each reaching the WndProc once.
#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/ctlmsgs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/memocaret.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win/messages.h"

namespace {

class SeenMemo : public TMemo {
  public:
    using TMemo::TMemo;
    struct Seen {
        UINT msg;
        WPARAM wparam;
    };
    std::vector<Seen> seen;
    void WndProc(TMessage& message) override {
        if (message.Msg == WM_VSCROLL || message.Msg == WM_HSCROLL)
            seen.push_back({message.Msg, message.WParam});
        TMemo::WndProc(message);
    }
};

class MemoScrolling : public testing::Test {
  protected:
    void SetUp() override {
        form_.SetBounds(50, 50, 400, 300);
        memo_ = new SeenMemo(&form_);
        memo_->SetParent(&form_);
        memo_->SetBounds(0, 0, 200, 120);
        memo_->SetScrollBars(ssBoth);
        memo_->SetWordWrap(false);
        AnsiString text;
        for (int i = 1; i <= 200; ++i)
            text += AnsiString(i) + " a line long enough to pass the memo's right edge by far\r\n";
        memo_->SetText(text);
        form_.Show();
        Application->ProcessMessages();
        memo_->seen.clear();
    }
    QPlainTextEdit* Edit() { return static_cast<QPlainTextEdit*>(memo_->Widget()); }
    int FirstLine() {
        return static_cast<int>(SendMessage(memo_->Handle(), EM_GETFIRSTVISIBLELINE, 0, 0));
    }
    TForm form_{nullptr};
    SeenMemo* memo_ = nullptr;
};

TEST_F(MemoScrolling, QtsOwnScrollingIsToldAsScrollMessages) {
    ASSERT_GT(Edit()->verticalScrollBar()->maximum(), 50);
    ASSERT_GT(Edit()->horizontalScrollBar()->maximum(), 0);
    Edit()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    const int page = Edit()->verticalScrollBar()->value();
    ASSERT_GT(page, 0);
    ASSERT_EQ(memo_->seen.size(), 1u);
    EXPECT_EQ(memo_->seen[0].msg, WM_VSCROLL);
    EXPECT_EQ(LOWORD(memo_->seen[0].wparam), SB_THUMBPOSITION);
    EXPECT_EQ(HIWORD(memo_->seen[0].wparam), page);
    EXPECT_EQ(FirstLine(), page);

    // The wheel over the text.
    memo_->seen.clear();
    QWidget* viewport = Edit()->viewport();
    const QPoint at(20, 20);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    ASSERT_FALSE(memo_->seen.empty());
    EXPECT_EQ(memo_->seen.back().msg, WM_VSCROLL);
    EXPECT_GT(FirstLine(), page);
    EXPECT_EQ(HIWORD(memo_->seen.back().wparam), FirstLine());

    memo_->seen.clear();
    Edit()->horizontalScrollBar()->setValue(30);
    ASSERT_EQ(memo_->seen.size(), 1u);
    EXPECT_EQ(memo_->seen[0].msg, WM_HSCROLL);
    EXPECT_EQ(HIWORD(memo_->seen[0].wparam), 30);
}

TEST_F(MemoScrolling, ScrollMessagesSentByCodeScrollTheMemo) {
    const int max = Edit()->verticalScrollBar()->maximum();
    const int page = Edit()->verticalScrollBar()->pageStep();
    ASSERT_GT(max, 3 * page);
    struct Case {
        WPARAM wparam;
        int first_line; // after the message
    };
    const Case cases[] = {
        {SB_LINEDOWN, 1},
        {SB_LINEDOWN, 2},
        {SB_LINEUP, 1},
        {SB_LINEUP, 0},
        {SB_LINEUP, 0}, // stops at the top
        {MAKEWPARAM(SB_THUMBPOSITION, 40), 40},
        {MAKEWPARAM(SB_THUMBTRACK, 41), 41},
        {SB_ENDSCROLL, 41},
        {SB_BOTTOM, max},
        {SB_LINEDOWN, max}, // stops at the end
        {SB_TOP, 0},
    };
    for (const Case& c : cases) {
        memo_->seen.clear();
        SendMessage(memo_->Handle(), WM_VSCROLL, c.wparam, 0);
        EXPECT_EQ(FirstLine(), c.first_line) << LOWORD(c.wparam);
        // Only the message itself: the move it makes is not told again.
        EXPECT_EQ(memo_->seen.size(), 1u) << LOWORD(c.wparam);
    }

    // A page is about a memo's height of lines.
    SendMessage(memo_->Handle(), WM_VSCROLL, SB_PAGEDOWN, 0);
    const int paged = FirstLine();
    EXPECT_GE(paged, page - 1);
    EXPECT_LE(paged, page + 2);
    SendMessage(memo_->Handle(), WM_VSCROLL, SB_PAGEUP, 0);
    EXPECT_EQ(FirstLine(), 0);

    memo_->seen.clear();
    EXPECT_EQ(SendMessage(memo_->Handle(), EM_LINESCROLL, 2, 5), TRUE);
    EXPECT_EQ(FirstLine(), 5);
    EXPECT_GT(Edit()->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(memo_->seen.empty());
    SendMessage(memo_->Handle(), WM_HSCROLL, SB_TOP, 0);
    EXPECT_EQ(Edit()->horizontalScrollBar()->value(), 0);
}

} // namespace

// The caret's place counts characters of Text as the API does (CR LF two, a UTF-8 sequence
// one) and lands where Qt shows that character.
TEST(MemoCaret, ThePlaceCountsCharactersOfTheTextAndLandsOnTheSameCharacter) {
    TForm form(nullptr);
    auto* memo = new TMemo(&form);
    memo->SetParent(&form);
    memo->SetText("Hi J\xC3\xB6rg,\r\n\r\nxyz");
    form.Show();
    Application->ProcessMessages();
    ASSERT_TRUE(MemoSetSelStart(memo, 12)); // the first line's 8 characters, CR LF, CR LF
    auto* edit = static_cast<QPlainTextEdit*>(memo->Widget());
    EXPECT_EQ(10, edit->textCursor().position()) << "one place per line break in Qt";
    EXPECT_EQ(12, MemoSelStart(memo));
    EXPECT_EQ(QStringLiteral("xyz"), edit->toPlainText().mid(edit->textCursor().position()));
    MemoSetSelStart(memo, 100);
    EXPECT_EQ(15, MemoSelStart(memo)) << "past the end is the end";
    MemoSetSelStart(memo, 5);
    EXPECT_EQ(QStringLiteral("rg,"), edit->toPlainText().mid(edit->textCursor().position(), 3));
    TMemo unshown(nullptr);
    EXPECT_FALSE(MemoSetSelStart(&unshown, 1));
    EXPECT_EQ(0, MemoSelStart(&unshown));
}
