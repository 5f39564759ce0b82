// Tests of the rich edit: byte positions over UTF-8 text, character formats of selections
// (with mixed selections), the notifications of the event mask, the Insert key's overwrite
// mode, undo settings and redraw switching.
#include "platform/vcl/richedit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTextEdit>

#include <memory>
#include <algorithm>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"

namespace {

// A rich edit that records its notifications and answers them with `answer`.
struct Recorder : TRichEdit {
    explicit Recorder(TComponent* owner) : TRichEdit(owner) {}
    // Which fields are filled depends on the code: msg for EN_MSGFILTER and EN_LINK, range for
    // EN_LINK alone, rect for EN_REQUESTRESIZE alone. The rest stay zero.
    struct Note {
        UINT code;
        UINT msg;
        CHARRANGE range;
        RECT rect;
    };
    std::vector<Note> notes;
    LRESULT answer = 0;
    // A reflected notification stops here and never reaches TRichEdit. Each record begins with its
    // NMHDR, so the code is read first and then picks the cast. The values are copied, which lets
    // a test look at them after the call that sent them has returned.
    void WndProc(TMessage& m) override {
        if (m.Msg == CN_NOTIFY) {
            auto* h = reinterpret_cast<const NMHDR*>(m.LParam);
            Note note{h->code, 0, {0, 0}, {0, 0, 0, 0}};
            if (h->code == EN_MSGFILTER) note.msg = reinterpret_cast<const MSGFILTER*>(h)->msg;
            if (h->code == EN_LINK) {
                note.msg = reinterpret_cast<const ENLINK*>(h)->msg;
                note.range = reinterpret_cast<const ENLINK*>(h)->chrg;
            }
            if (h->code == EN_REQUESTRESIZE) note.rect = reinterpret_cast<const REQRESIZE*>(h)->rc;
            notes.push_back(note);
            m.Result = answer;
            return;
        }
        TRichEdit::WndProc(m);
    }
    // Gives null while the control has no window. A change of parent makes another window, so a
    // pointer kept across one is stale.
    QTextEdit* Edit() { return qobject_cast<QTextEdit*>(Widget()); }
};

class RichEditTest : public testing::Test {
  protected:
    void SetUp() override {
        form_ = new TForm(nullptr);
        form_->SetBounds(0, 0, 400, 300);
        // The form is the owner, so deleting it in TearDown also frees the rich edit; tests must
        // not delete rich_ themselves.
        rich_ = new Recorder(form_);
        rich_->SetParent(form_);
        rich_->SetBounds(0, 0, 300, 200);
        form_->Show();
    }
    void TearDown() override { delete form_; }
    // The range is half open in byte positions; a `to` of -1 reaches the end of the text.
    void Select(int from, int to) {
        CHARRANGE r{from, to};
        rich_->Perform(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
    }
    // EM_GETSELTEXT is told no buffer size, so a test's selection must stay below 256 bytes with
    // its closing zero. Line breaks arrive as a single "\n" here, unlike in Text().
    std::string Selected() {
        char buffer[256] = {};
        rich_->Perform(EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(buffer));
        return buffer;
    }
    CHARFORMAT2A Format(WPARAM which) {
        CHARFORMAT2A f{};
        // The size must be set before sending, since it is what tells the 84-byte record from the
        // 60-byte one.
        f.cbSize = sizeof f;
        rich_->Perform(EM_GETCHARFORMAT, which, reinterpret_cast<LPARAM>(&f));
        return f;
    }
    // Only properties named in the mask change. A bit in the mask whose effect bit is clear
    // switches that effect off; a bit in neither leaves it alone. The colour counts only with
    // CFM_COLOR, and 0x0000FF is red.
    void SetFormat(WPARAM which, DWORD mask, DWORD effects, COLORREF colour) {
        CHARFORMAT2A f{};
        f.cbSize = sizeof f;
        f.dwMask = mask;
        f.dwEffects = effects;
        f.crTextColor = colour;
        rich_->Perform(EM_SETCHARFORMAT, which, reinterpret_cast<LPARAM>(&f));
    }
    TForm* form_ = nullptr;
    Recorder* rich_ = nullptr;
};

TEST_F(RichEditTest, PositionsCountUtf8BytesAndOneCharacterPerLineBreak) {
    // "ä" is two bytes; each CR LF is one position.
    rich_->SetText("\xC3\xA4 link\r\nnext\r\n\xE2\x82\xAC end");
    // In bytes: "ä" 0-2, blank 2, "link" 3-7, break 7, "next" 8-12, break 12, the euro sign 13-16,
    // blank 16, "end" 17-20. So 6 to 9 takes the "k", one position for the break, and the "n".
    struct Case {
        int from, to;
        const char* text;
    } cases[] = {
        {0, 2, "\xC3\xA4"},       {3, 7, "link"}, {8, 12, "next"},
        {13, 16, "\xE2\x82\xAC"}, {6, 9, "k\nn"}, {17, -1, "end"},
    };
    for (const Case& c : cases) {
        Select(c.from, c.to);
        EXPECT_EQ(c.text, Selected()) << c.from;
    }
    EXPECT_EQ("\xC3\xA4 link\r\nnext\r\n\xE2\x82\xAC end", std::string(rich_->Text().c_str()));
    // The caret's line and a display line start at byte positions too.
    rich_->Perform(EM_SETSEL, 10, 10);
    EXPECT_EQ(8, rich_->Perform(EM_LINEINDEX, static_cast<WPARAM>(-1), 0));
    EXPECT_EQ(13, rich_->Perform(EM_LINEINDEX, 2, 0));
    EXPECT_EQ(-1, rich_->Perform(EM_LINEINDEX, 3, 0));
    // A point read back from a position finds that position.
    const auto at = static_cast<DWORD>(rich_->Perform(EM_POSFROMCHAR, 8, 0));
    // x is in the low half and y in the high half. The small offset puts the point inside the
    // character's cell instead of on its border, where a neighbour could be found.
    POINTL point{static_cast<LONG>(at & 0xFFFF) + 1, static_cast<LONG>(at >> 16) + 2};
    EXPECT_EQ(8, rich_->Perform(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&point)));
}

TEST_F(RichEditTest, AMixedSelectionLeavesTheDifferingPropertiesOutOfTheMask) {
    rich_->SetText("plain linked");
    // "linked" takes the bytes 6 to 12 of "plain linked".
    Select(6, 12);
    SetFormat(SCF_SELECTION, CFM_COLOR | CFM_UNDERLINE | CFM_LINK, CFE_UNDERLINE | CFE_LINK,
              0x0000FF);
    CHARFORMAT2A linked = Format(SCF_SELECTION);
    EXPECT_EQ(0x0000FFu, linked.crTextColor);
    EXPECT_TRUE(linked.dwMask & CFM_LINK);
    EXPECT_EQ(CFE_UNDERLINE | CFE_LINK, linked.dwEffects & (CFE_UNDERLINE | CFE_LINK));

    // Positions 3 to 9 are "in lin": three plain characters and three formatted ones. Colour,
    // underline and link differ between them, so their mask bits must be clear.
    Select(3, 9);
    CHARFORMAT2A mixed = Format(SCF_SELECTION);
    EXPECT_FALSE(mixed.dwMask & CFM_LINK);
    EXPECT_FALSE(mixed.dwMask & CFM_COLOR);
    EXPECT_FALSE(mixed.dwMask & CFM_UNDERLINE);
    EXPECT_TRUE(mixed.dwMask & CFM_BOLD); // the same (not bold) everywhere

    // SCF_ALL reaches every character; the 60-byte record works as well.
    CHARFORMATA all{};
    all.cbSize = sizeof all;
    // The underline is in the mask while dwEffects is zero, so it is removed everywhere. CFM_LINK
    // is absent, so "linked" keeps its mark and the whole text still reads as mixed for it.
    all.dwMask = CFM_COLOR | CFM_UNDERLINE;
    all.crTextColor = 0x00FF00;
    rich_->Perform(EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&all));
    Select(0, -1);
    CHARFORMAT2A whole = Format(SCF_SELECTION);
    EXPECT_TRUE(whole.dwMask & CFM_COLOR);
    EXPECT_EQ(0x00FF00u, whole.crTextColor);
    EXPECT_FALSE(whole.dwEffects & CFE_UNDERLINE);
    EXPECT_FALSE(whole.dwMask & CFM_LINK); // the link mark was not touched

    // The automatic background is a state of its own, not a colour.
    CHARFORMAT2A back{};
    back.cbSize = sizeof back;
    back.dwMask = CFM_BACKCOLOR;
    back.dwEffects = CFE_AUTOBACKCOLOR;
    rich_->Perform(EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&back));
    EXPECT_TRUE(Format(SCF_SELECTION).dwEffects & CFE_AUTOBACKCOLOR);
}

TEST_F(RichEditTest, MouseMessagesAreReportedWhileTheMaskAsksAndAnAnswerKeepsThemFromTheWindow) {
    rich_->SetText("one two three");
    rich_->Perform(EM_SETSEL, 0, 0);
    // Position 8 is the "t" of "three".
    const auto at = static_cast<DWORD>(rich_->Perform(EM_POSFROMCHAR, 8, 0));
    const LPARAM point = MAKELPARAM((at & 0xFFFF) + 1, (at >> 16) + 2);
    rich_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, point);
    EXPECT_TRUE(rich_->notes.empty()); // the mask asks for nothing yet

    // The answer is the mask that was set before, 0 for a fresh window.
    EXPECT_EQ(0, rich_->Perform(EM_SETEVENTMASK, 0, ENM_MOUSEEVENTS));
    EXPECT_EQ(static_cast<LRESULT>(ENM_MOUSEEVENTS), rich_->Perform(EM_GETEVENTMASK, 0, 0));
    rich_->answer = 1;
    QTextEdit* edit = rich_->Edit();
    // EM_POSFROMCHAR answers in the edit's coordinates, but Qt delivers mouse events in those of
    // the viewport, which a frame can shift. Going through global coordinates accounts for that
    // shift.
    const QPoint global = edit->mapToGlobal(QPoint((at & 0xFFFF) + 1, (at >> 16) + 2));
    QMouseEvent press(QEvent::MouseButtonPress, edit->viewport()->mapFromGlobal(global), global,
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // This press takes the way of a real one, through Qt to the viewport. sendEvent returns once
    // it is handled, so the notes can be read at once.
    QApplication::sendEvent(edit->viewport(), &press);
    ASSERT_EQ(1u, rich_->notes.size());
    EXPECT_EQ(EN_MSGFILTER, rich_->notes[0].code);
    EXPECT_EQ(WM_LBUTTONDOWN, rich_->notes[0].msg);
    EXPECT_EQ(0, rich_->SelStart()); // the answered press did not move the caret

    // The notes are not cleared, so the same press sent again makes the count 2. The point lies
    // just right of the left edge of the "t", which puts the caret at 8.
    rich_->answer = 0;
    QApplication::sendEvent(edit->viewport(), &press);
    EXPECT_EQ(2u, rich_->notes.size());
    EXPECT_EQ(8, rich_->SelStart()); // this one reached the window
}

TEST_F(RichEditTest, DetectedAddressesAreReportedWithTheirRangeWhileAsked) {
    rich_->SetText("see www.example.com/a and mailto:x@y.z\r\nhttp://q.org");
    rich_->Perform(EM_AUTOURLDETECT, 1, 0);
    rich_->Perform(EM_SETEVENTMASK, 0, ENM_LINK);
    struct Case {
        int index;
        bool found;
        CHARRANGE range;
    } cases[] = {
        {1, false, {0, 0}},   {5, true, {4, 21}},   {22, false, {0, 0}},
        {30, true, {26, 38}}, {42, true, {39, 51}},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that the count covers this press alone. ENM_MOUSEEVENTS is not
        // in the mask, so an address gives exactly one note and plain text none.
        rich_->notes.clear();
        const auto at = static_cast<DWORD>(rich_->Perform(EM_POSFROMCHAR, c.index, 0));
        rich_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((at & 0xFFFF) + 1, (at >> 16) + 2));
        ASSERT_EQ(c.found ? 1u : 0u, rich_->notes.size()) << c.index;
        if (!c.found) continue;
        EXPECT_EQ(EN_LINK, rich_->notes[0].code);
        EXPECT_EQ(WM_LBUTTONDOWN, rich_->notes[0].msg);
        EXPECT_EQ(c.range.cpMin, rich_->notes[0].range.cpMin) << c.index;
        EXPECT_EQ(c.range.cpMax, rich_->notes[0].range.cpMax) << c.index;
    }
    // The mask still holds ENM_LINK here. Position 5 was reported above, so silence now comes from
    // the detection being off.
    rich_->Perform(EM_AUTOURLDETECT, 0, 0);
    rich_->notes.clear();
    const auto at = static_cast<DWORD>(rich_->Perform(EM_POSFROMCHAR, 5, 0));
    rich_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((at & 0xFFFF) + 1, (at >> 16) + 2));
    EXPECT_TRUE(rich_->notes.empty());
}

TEST_F(RichEditTest, TheTextsHeightIsReportedWhenItChanges) {
    rich_->Perform(EM_SETEVENTMASK, 0, ENM_REQUESTRESIZE);
    rich_->SetText("one");
    // An assertion that ends the test, because back() on an empty vector is undefined. The last
    // note is used since one SetText may report more than once.
    ASSERT_FALSE(rich_->notes.empty());
    const RECT one = rich_->notes.back().rect;
    EXPECT_EQ(EN_REQUESTRESIZE, rich_->notes.back().code);
    EXPECT_EQ(300, one.right);
    rich_->SetText("one\r\ntwo\r\nthree\r\nfour");
    // Had the second SetText reported nothing, back() would still be the first height and the
    // strict comparison would fail.
    EXPECT_GT(rich_->notes.back().rect.bottom, one.bottom);
}

TEST_F(RichEditTest, TheInsertKeySwitchesOverwriteModeUnlessAModifierIsHeld) {
    rich_->SetText("abcd");
    rich_->Perform(EM_SETSEL, 1, 1);
    QWidget* edit = rich_->Edit();
    edit->setFocus();
    // Sends a press and its release to the edit, both handled before it returns. The text argument
    // is what gets typed; an empty one types nothing.
    auto key = [edit](int code, Qt::KeyboardModifiers mods, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, code, mods, text);
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, code, mods, text);
        QApplication::sendEvent(edit, &release);
    };
    EXPECT_FALSE(rich_->OverwriteMode());
    key(Qt::Key_Insert, Qt::ShiftModifier, QString());
    EXPECT_FALSE(rich_->OverwriteMode());
    key(Qt::Key_Insert, Qt::NoModifier, QString());
    EXPECT_TRUE(rich_->OverwriteMode());
    // The caret stands at 1, so "x" takes the place of "b" and the caret moves to 2. After the
    // next Insert key, "y" goes in before "c" and nothing is lost.
    key(Qt::Key_X, Qt::NoModifier, "x");
    EXPECT_EQ("axcd", std::string(rich_->Text().c_str()));
    key(Qt::Key_Insert, Qt::NoModifier, QString());
    key(Qt::Key_Y, Qt::NoModifier, "y");
    EXPECT_EQ("axycd", std::string(rich_->Text().c_str()));
    // A new window inserts.
    key(Qt::Key_Insert, Qt::NoModifier, QString());
    EXPECT_TRUE(rich_->OverwriteMode());
    // Taking the parent away ends the window, so `edit` and the key lambda that captured it must
    // not be used past this line. The text survives because the control keeps it.
    rich_->SetParent(nullptr);
    rich_->SetParent(form_);
    EXPECT_FALSE(rich_->OverwriteMode());
    EXPECT_EQ("axycd", std::string(rich_->Text().c_str()));
}

TEST_F(RichEditTest, UndoFollowsTheLimitAndTheTextModeIsTakenOnlyWhileEmpty) {
    // The window holds no text yet, so the mode is taken and the answer is 0. After SetText the
    // same kind of request is refused with a non-zero answer.
    EXPECT_EQ(0, rich_->Perform(EM_SETTEXTMODE, TM_MULTILEVELUNDO, 0));
    rich_->SetText("abc");
    EXPECT_NE(0, rich_->Perform(EM_SETTEXTMODE, TM_SINGLELEVELUNDO, 0));
    EXPECT_FALSE(rich_->Perform(EM_CANUNDO, 0, 0)); // setting the text is no undo step
    rich_->Perform(EM_SETSEL, 3, 3);
    // A WParam of 1 makes the replacement undoable. The caret at 3 is an empty selection, so "d"
    // is appended and undo brings "abc" back.
    rich_->Perform(EM_REPLACESEL, 1, reinterpret_cast<LPARAM>("d"));
    EXPECT_TRUE(rich_->Perform(EM_CANUNDO, 0, 0));
    EXPECT_EQ(1, rich_->Perform(EM_UNDO, 0, 0));
    EXPECT_EQ("abc", std::string(rich_->Text().c_str()));

    // The answer is the limit taken. With undo off, the "e" below still enters the text but leaves
    // no step, so EM_UNDO gives 0.
    EXPECT_EQ(0, rich_->Perform(EM_SETUNDOLIMIT, 0, 0));
    rich_->Perform(EM_REPLACESEL, 1, reinterpret_cast<LPARAM>("e"));
    EXPECT_FALSE(rich_->Perform(EM_CANUNDO, 0, 0));
    EXPECT_EQ(0, rich_->Perform(EM_UNDO, 0, 0));
}

// Derives from TObject so that TNotifyEvent can bind its method.
struct Changes : TObject {
    int count = 0;
    void Changed(TObject*) { ++count; }
};

TEST_F(RichEditTest, OnChangeFiresForTextChangesOnly) {
    Changes changes;
    rich_->OnChange = TNotifyEvent(&changes, &Changes::Changed);
    rich_->SetText("some text");
    EXPECT_EQ(1, changes.count);
    SetFormat(SCF_ALL, CFM_COLOR, 0, 0x0000FF);
    EXPECT_EQ(1, changes.count);
    rich_->SetParent(nullptr); // a new window shows the same text
    rich_->SetParent(form_);
    EXPECT_EQ(1, changes.count);
    rich_->Perform(EM_SETSEL, 0, 4);
    // Replacing "some" both removes and inserts text, yet must count as one change, from 1 to 2.
    rich_->Perform(EM_REPLACESEL, 1, reinterpret_cast<LPARAM>("more"));
    EXPECT_EQ(2, changes.count);
    EXPECT_EQ("more text", std::string(rich_->Text().c_str()));
}

TEST_F(RichEditTest, RedrawCanBeSwitchedOffAndOn) {
    rich_->Perform(WM_SETREDRAW, 0, 0);
    EXPECT_FALSE(rich_->Edit()->updatesEnabled());
    rich_->Perform(WM_SETREDRAW, 1, 0);
    EXPECT_TRUE(rich_->Edit()->updatesEnabled());
}

TEST(RichEditAttributes, WithoutAWindowNothingIsSentAndReadsGiveZeroes) {
    // Neither owner nor parent is given, so no window can be made. This is why the test does
    // without the fixture, whose rich edit has a form.
    TRichEdit rich(nullptr);
    rich.SelAttributes()->SetColor(clRed);
    EXPECT_EQ(0, rich.SelAttributes()->Size());
    EXPECT_EQ(AnsiString(), rich.SelAttributes()->Name());
}

// A grab of the form shows the paragraphs where Alignment puts them, set before or after the
// text and kept when the text is set again, and a frame only with bsSingle.
TEST_F(RichEditTest, AlignmentPlacesEveryParagraphAndBsNoneDrawsNoFrame) {
    // Each channel is at least 0xF0 (240), so the paper test below, with its threshold of 200,
    // accepts it and rejects dark text.
    constexpr TColor kPaper = static_cast<TColor>(0xF0FFF0);
    rich_->SetColor(kPaper);
    rich_->SetBounds(10, 10, 300, 100);
    // Without this, scroll bars could appear in the picture and be counted as text.
    rich_->SetScrollBars(ssNone);
    rich_->SetText("WWW\r\nMMMMMM");
    auto grab = [&] {
        // Layout and painting wait in the message queue, and handling them can queue more, so
        // several passes run before the picture is taken.
        for (int i = 0; i < 3; i++)
            Application->ProcessMessages();
        return std::unique_ptr<TBitmap>(form_->GetFormImage());
    };
    auto paper = [&](TBitmap* image, int x, int y) {
        auto p = static_cast<unsigned>(image->Canvas()->Pixel(x, y));
        return GetRValue(p) > 200 && GetGValue(p) > 200 && GetBValue(p) > 200;
    };
    // The middle of the text's columns, inside the rich edit.
    auto middle = [&](TBitmap* image) {
        // The start values lie outside the picture, so the first text pixel replaces both. With no
        // text at all the result is 524277, which matches no third.
        int left = 1 << 20, right = -1;
        // The scan keeps 4 pixels inside the box, which covers 10 to 309 across and 10 to 109
        // down, so a frame at its edge is not taken for text.
        for (int y = 14; y < 100; y++)
            for (int x = 14; x < 306; x++)
                if (!paper(image, x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        // Taking off 10, the box's left edge, turns a form column into one of the rich edit.
        return (left + right) / 2 - 10;
    };
    struct Case {
        TAlignment alignment;
        int third; // 0 left, 1 middle, 2 right
    };
    // Left comes last so that it is checked as a change from another alignment and not as the
    // default.
    for (const Case& c : {Case{taCenter, 1}, Case{taRightJustify, 2}, Case{taLeftJustify, 0}}) {
        rich_->SetBorderStyle(bsNone);
        rich_->SetAlignment(c.alignment);
        rich_->SetText("WWW\r\nMMMMMM");
        auto image = grab();
        // A middle of 150 gives 150 * 3 / 300 = 1, and 270 gives 2. Both paragraphs must move:
        // with one at the left and one at the right, the columns would span the box and give 1
        // instead of 2.
        EXPECT_EQ(middle(image.get()) * 3 / 300, c.third) << c.alignment;
        // No frame: the edge rows and columns are the rich edit's colour.
        for (int x = 10; x < 310; x += 7) {
            EXPECT_TRUE(paper(image.get(), x, 10)) << x;
            EXPECT_TRUE(paper(image.get(), x, 109)) << x;
        }
    }
    rich_->SetBorderStyle(bsSingle);
    auto framed = grab();
    int edge = 0;
    for (int x = 10; x < 310; x += 7)
        if (!paper(framed.get(), x, 10) || !paper(framed.get(), x, 109)) edge++;
    // The loop samples 43 columns. More than 30 must show the frame at the top or bottom; the
    // remainder allows for light frame pixels.
    EXPECT_GT(edge, 30);
}

} // namespace
