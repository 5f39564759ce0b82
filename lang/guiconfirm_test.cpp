// The confirmation window: the answer of each way to close it, the layout's widths and heights,
// the button pictures, the caller's variables, the shortcuts, and the one-question rule (a
// request made while a question shows is refused before any layout, and a message that cannot
// be shown goes to the queue hook).
#include "lang/guiconfirm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/textfit_testing.h"
#include "controls/zrichedit.h"
#include "foundation/tokenize.h"
#include "lang/appearancehooks.h"
#include "lang/confirm_testing.h"
#include "lang/confirmshortcuts.h"
#include "lang/layout.h"
#include "platform/vcl/application.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/textmeasure.h"
#include "platform/win/input.h"
#include "platform/win/messages.h"
#include "platform/win/wndmgr.h"
#include "runtime/desktop.h"
#include "runtime/modal.h"

namespace {

using qm::lang::test::ModalSteps;

// Every test runs on a pretend screen of 1280 by 1024 with a work area of 1280 by 1000, and on a
// window made for that test alone, so places and widths can be checked as plain numbers and no
// layout is carried over from the test before.
class ConfirmWindow : public testing::Test {
  protected:
    // The screen is set before the window is made, and the centring checks rest on it: a window
    // without an owner is centred at 640, 500, the middle of the 1000-high work area and not of
    // the 1024-high screen.
    void SetUp() override {
        Application->Initialize();
        qm::ScreenLayout layout = qm::GetScreenLayout();
        layout.width = 1280;
        layout.height = 1024;
        layout.work_area = {0, 0, 1280, 1000};
        qm::SetScreenLayout(layout);
        ConfirmCreationCheck();
    }
    // The queue hook and the provider are set through free functions and would outlast the test,
    // so both are cleared here along with the window and the screen.
    void TearDown() override {
        SetConfirmQueueHook(nullptr);
        SetConfirmProvider(nullptr);
        ConfirmFree();
        qm::ResetScreenLayout();
    }
    // Captions are given in the order left, middle, right, so a yes-or-no question passes "No"
    // first. An empty caption leaves its button out, and an empty middle one hides the right one
    // as well. The lines go in as they are; only a record's Text is wrapped by the layout.
    static ConfirmParameters Question(const char* title, std::initializer_list<const char*> lines,
                                      const char* first, const char* second, const char* third) {
        ConfirmParameters p;
        ConfirmParametersClear(p);
        p.Title = title;
        for (const char* l : lines)
            p.Lines.Add(l);
        p.FirstCaption = first;
        p.SecondCaption = second;
        p.ThirdCaption = third;
        return p;
    }
    // Sends the key straight to the control's message handling, so the result does not hang on
    // which control has the focus or on the message queue.
    static void Key(TWinControl* to, WORD key) {
        to->Perform(WM_KEYDOWN, key, 0);
        // For keys other than Enter and Escape the character sent is the key code itself, which is
        // right only where the two agree, as for digits and capital letters.
        to->Perform(WM_CHAR, key == VK_RETURN ? '\r' : key == VK_ESCAPE ? 27 : key, 0);
        to->Perform(WM_KEYUP, key, 0);
    }
};

enum class Act { ClickFirst, ClickSecond, ClickThird, Escape, Close, EnterInAnswer };

// The left caption is "No" in each case. The focus and escape fields count buttons from 0 at the
// left, so escape 2 is the right button. One answer brings up the edit and three the choice box.
struct ResultCase {
    const char* name;
    const char* second;
    const char* third;
    int focus;
    int escape;
    int answers;
    Act act;
    int expected;
};

// In the Escape cases the focus button differs from the escape button, so pressing the focused one
// by mistake would give another answer. With focus 1 and escape 0, for example, Escape must give
// 7, the left button's answer, and not 1. The close box gives 2 even though an escape button is
// named.
TEST_F(ConfirmWindow, EveryWayOfClosingGivesItsAnswer) {
    const ResultCase cases[] = {
        {"click left", "Yes", "Cancel", 1, 1, 0, Act::ClickFirst, 7},
        {"click middle", "Yes", "Cancel", 1, 1, 0, Act::ClickSecond, 1},
        {"click right", "Yes", "Cancel", 1, 1, 0, Act::ClickThird, 4},
        {"escape on the left", "Yes", "Cancel", 1, 0, 0, Act::Escape, 7},
        {"escape on the middle", "Yes", "Cancel", 0, 1, 0, Act::Escape, 1},
        {"escape on the right", "Yes", "Cancel", 0, 2, 0, Act::Escape, 4},
        {"close box", "Yes", "Cancel", 1, 1, 0, Act::Close, 2},
        {"close box of a lone button", "", "", 1, 1, 0, Act::Close, 2},
        {"enter in the edit", "Yes", "", 1, 1, 1, Act::EnterInAnswer, 1},
        {"enter in the choice box", "Yes", "", 1, 1, 3, Act::EnterInAnswer, 1},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        ConfirmParameters p = Question("Question", {"Go on?"}, "No", c.second, c.third);
        p.FocusButton = c.focus;
        p.EscapeButton = c.escape;
        for (int i = 0; i < c.answers; i++)
            p.Answers.Add(("answer " + std::to_string(i)).c_str());
        TGuiConfirm* w = Confirm;
        // The steps are set up before the call because ShowModalConfirm does not return until
        // something closes the window. The step itself must therefore close it, and Done
        // afterwards shows that the step was reached.
        ModalSteps steps({[&] {
            switch (c.act) {
            case Act::ClickFirst:
                w->FirstButton->Click();
                break;
            case Act::ClickSecond:
                w->SecondButton->Click();
                break;
            case Act::ClickThird:
                w->ThirdButton->Click();
                break;
            case Act::Escape:
                // The key goes to the left button in each Escape case, so the answer has to come
                // from the record's escape button and not from the control that received the key.
                Key(w->FirstButton, VK_ESCAPE);
                break;
            case Act::Close:
                w->Close();
                break;
            case Act::EnterInAnswer:
                // The cast gives both branches of the conditional one pointer type; an edit and a
                // choice box have no common type that the compiler would pick for itself.
                Key(c.answers == 1 ? static_cast<TWinControl*>(w->edit) : w->combo, VK_RETURN);
                break;
            }
        }});
        EXPECT_EQ(ShowModalConfirm(nullptr, p), c.expected);
        EXPECT_TRUE(steps.Done());
    }
}

// Names an escape button that is not showing, in two ways. The answer 2 comes from the close box
// in the second step.
TEST_F(ConfirmWindow, EscapeWithoutAnEscapeButtonDoesNothing) {
    struct Case {
        const char* name;
        const char* second;
        int escape;
    } cases[] = {
        // The default escape button is the middle one, hidden with a lone button.
        {"lone button", "", 1},
        {"right button without a caption", "Yes", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfirmParameters p = Question("Note", {"Done."}, "OK", c.second, "");
        p.EscapeButton = c.escape;
        // Starts as false and is set only in the second step, so the test also fails if Escape
        // closes the window before that step can run.
        bool still_up_after_escape = false;
        ModalSteps steps({[&] { Key(Confirm->FirstButton, VK_ESCAPE); },
                          [&] {
                              still_up_after_escape = Confirm->Visible();
                              Confirm->Close();
                          }});
        EXPECT_EQ(ShowModalConfirm(nullptr, p), 2);
        EXPECT_TRUE(still_up_after_escape);
    }
}

// The rows of the message's rectangle in a grab of the window that hold text (pixels not of
// the background), as runs: the drawn lines.
struct DrawnLines {
    std::vector<std::pair<int, int>> bands; // first and last row of each, in the message
    // The starting values lie outside any window, so the first text pixel replaces both: a pixel
    // in column 40 makes left and right 40. A message with no text pixels keeps left greater than
    // right.
    int left = 1 << 20, right = -1;         // the outermost text columns
};

// Shows the window without a modal loop, grabs its picture and scans the message's rectangle row
// by row for pixels that stand out from the background. It measures what was really drawn, where
// the other layout tests compare computed sizes.
DrawnLines LinesOfMessage(TGuiConfirm* w) {
    w->Show();
    // Lets the messages that showing the window gives rise to be handled, painting among them,
    // before the picture is taken.
    for (int i = 0; i < 4; i++)
        Application->ProcessMessages();
    // GetFormImage hands over a new bitmap that the caller must free, hence the owning pointer.
    std::unique_ptr<TBitmap> grab(w->GetFormImage());
    int x0 = 0, y0 = 0;
    GetRealLocation(w->message, x0, y0);
    // GetRealLocation gives the place on the screen; the grab starts at the client area.
    TPoint origin = w->ClientOrigin();
    x0 -= origin.x;
    y0 -= origin.y;
    // The message is transparent, so what lies behind its text is the parent's colour. ColorToRGB
    // turns a system colour constant into real channel values, without which the comparison with
    // pixels would be meaningless.
    const auto back = static_cast<unsigned>(ColorToRGB(w->message->Parent()->Color()));
    // A pixel is text when at least one channel is more than 60 away from the background. Against
    // a channel of 240, a value of 180 still counts as background and 179 as text, which leaves
    // out the faint edges of smoothed letters.
    auto text = [&](int x, int y) {
        auto p = static_cast<unsigned>(grab->Canvas()->Pixel(x, y));
        auto far = [](int a, int b) { return a - b > 60 || b - a > 60; };
        return far(GetRValue(p), GetRValue(back)) || far(GetGValue(p), GetGValue(back)) ||
               far(GetBValue(p), GetBValue(back));
    };
    DrawnLines d;
    bool in = false;
    // Text in rows 5 to 7 and 12 to 13 gives the bands {5, 7} and {12, 13}. Lines are told apart
    // by an empty row between them, and one line stays one band only while each of its rows has a
    // pixel of some letter. A line made of nothing but dotted small letters could split in two, so
    // new cases need a tall letter in each line.
    for (int y = 0; y < w->message->Height(); y++) {
        bool row = false;
        for (int x = 0; x < w->message->Width(); x++)
            if (text(x0 + x, y0 + y)) {
                row = true;
                d.left = std::min(d.left, x);
                d.right = std::max(d.right, x);
            }
        // A band opens at the first text row after an empty one; the next statement then moves its
        // last row down for as long as text goes on.
        if (row && !in) d.bands.push_back({y, y});
        if (row) d.bands.back().second = y;
        in = row;
    }
    // Hidden again because FormatConfirmWindow refuses a window that is showing, and the next case
    // could not be laid out.
    w->Hide();
    return d;
}

// Covers both ways to give a message: ready lines, and a Text that the layout wraps. The last case
// has a long path with no spaces, which must not be cut at the sides.
TEST_F(ConfirmWindow, EveryLineAndParagraphOfTheMessageIsDrawnWhole) {
    TGuiConfirm* w = Confirm;
    struct Case {
        const char* name;
        std::vector<const char*> lines;
        const char* text;
    };
    const Case cases[] = {
        {"three lines", {"The first line", "The second line", "The third line"}, nullptr},
        {"one line", {"Only one"}, nullptr},
        {"two paragraphs",
         {},
         "Restore all the default color schemes?\r\n\r\nYou will lose any schemes you have "
         "created yourself, and the schemes you changed go back to how they came with the "
         "program."},
        {"a folder to delete",
         {},
         "Remove the program and delete the folder "
         "/home/someone/.local/share/quillmate/profiles/default with everything in it?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfirmParameters p = Question("t", {}, "No", "Yes", "");
        for (const char* line : c.lines)
            p.Lines.Add(line);
        if (c.text) p.Text = c.text;
        ASSERT_TRUE(FormatConfirmWindow(w, nullptr, p));
        // Read from the window's record and not from p: the layout takes its record by value, so
        // the wrapped lines are found only in Parameters.
        const int lines = w->Parameters.Lines.Count();
        // An empty line takes up height but draws nothing, so it must not be expected as a band.
        // The blank line between the two paragraphs is such a line.
        int blank = 0;
        for (int i = 0; i < lines; i++)
            if (w->Parameters.Lines.Item(i).IsEmpty()) blank++;
        // The paragraph was wrapped to the window.
        if (c.text) {
            EXPECT_GT(lines, 2);
        }
        DrawnLines d = LinesOfMessage(w);
        // One band of text for every line that holds any, each inside the message: no line
        // is cut at the top or bottom, nor at the sides.
        ASSERT_EQ(static_cast<int>(d.bands.size()), lines - blank);
        // The outermost rows and columns must stay empty, since a line cut off at an edge would
        // leave pixels there.
        EXPECT_GT(d.bands.front().first, 0);
        EXPECT_LT(d.bands.back().second, w->message->Height() - 1);
        EXPECT_GT(d.left, 0);
        EXPECT_LT(d.right, w->message->Width() - 1);
        // Centred: as much room on each side of the widest line, give or take a little.
        const int left_room = d.left, right_room = w->message->Width() - 1 - d.right;
        EXPECT_LE(std::abs(left_room - right_room), 12) << left_room << " " << right_room;
    }
}

// The width is the largest of 350, the widest line plus 35, the widest option or check box text
// plus 45, and the row of buttons with its margins. Each layout makes one of these the largest and
// expects exactly that sum.
TEST_F(ConfirmWindow, WidthFollowsTheLongestOfLinesButtonsAndOptionsWithA350Floor) {
    TGuiConfirm* w = Confirm;
    // Lines are measured in the message's font but options and check boxes in the window's own, so
    // the expected widths below must not swap the two.
    TFont* font = ConfirmMessageFont();
    const char* wide_line =
        "This line of the message is clearly much wider than the smallest window can hold";
    const char* option = "An option whose caption runs on for quite a long way across the window";
    const char* long_caption = "A caption of some length";

    ConfirmParameters p = Question("t", {"Hi"}, "OK", "", "");
    ASSERT_TRUE(FormatConfirmWindow(w, nullptr, p));
    EXPECT_EQ(w->Width(), 350);
    EXPECT_FALSE(w->SecondButton->Visible());
    EXPECT_FALSE(w->ThirdButton->Visible());
    EXPECT_EQ(w->FirstButton->Left(), 2);

    p = Question("t", {"Hi", wide_line, "x"}, "OK", "", "");
    ASSERT_TRUE(FormatConfirmWindow(w, nullptr, p));
    EXPECT_EQ(w->Width(), TextWidth(w, font, wide_line) + 35);

    p = Question("t", {"Hi"}, long_caption, long_caption, long_caption);
    ASSERT_TRUE(FormatConfirmWindow(w, nullptr, p));
    // With buttons 130 wide the sum is 2 + 390 + 16 + 8 + 20 = 436. The floor of 350 would hide
    // the sum for buttons narrower than 102, so the captions have to stay long enough for that.
    int button = ButtonWidth(w->FirstButton);
    ASSERT_GT(button, 50);
    // Three buttons 8 apart from the left one's edge at 2, then 8 and 20 more.
    EXPECT_EQ(w->Width(), 2 + 3 * button + 2 * 8 + 8 + 20);
    EXPECT_TRUE(w->ThirdButton->Visible());

    // A third caption without a second shows neither.
    p = Question("t", {"Hi"}, "OK", "", "Delete");
    ASSERT_TRUE(FormatConfirmWindow(w, nullptr, p));
    EXPECT_FALSE(w->SecondButton->Visible());
    EXPECT_FALSE(w->ThirdButton->Visible());

    int value = 0;
    p = Question("t", {"Hi"}, "OK", "", "");
    p.OptionValue = &value;
    p.Option1Text = "One";
    p.Option2Text = option;
    ASSERT_TRUE(FormatConfirmWindow(w, nullptr, p));
    EXPECT_EQ(w->Width(), TextWidth(w, w->Font(), option) + 10 + 35);

    // The second check box's text counts only when the first one is given.
    bool a = false, b = false;
    p = Question("t", {"Hi"}, "OK", "", "");
    p.Check2Value = &b;
    p.Check2Text = option;
    ASSERT_TRUE(FormatConfirmWindow(w, nullptr, p));
    EXPECT_EQ(w->Width(), 350);
    p.Check1Value = &a;
    p.Check1Text = "Short";
    ASSERT_TRUE(FormatConfirmWindow(w, nullptr, p));
    EXPECT_EQ(w->Width(), TextWidth(w, w->Font(), option) + 10 + 35);

    // A line wider than the work area leaves a window that still fits on it.
    std::string huge;
    // Grown by measuring and not by a fixed number of words, because the width depends on the
    // font; 1400 is beyond the 1280 of the screen.
    while (TextWidth(w, font, huge.c_str()) < 1400)
        huge += "wide ";
    p = Question("t", {huge.c_str()}, "OK", "", "");
    ASSERT_TRUE(FormatConfirmWindow(w, nullptr, p));
    EXPECT_LE(w->Width(), 1280);
    EXPECT_GE(w->Left(), 0);
}

// With a bound variable the options take 20 pixels a row plus 10, and never less than two rows:
// one or two options give 50, three 70, four 90. Without a variable to write to, the panel has no
// height even when four texts are given.
TEST_F(ConfirmWindow, OptionCheckAndMessageHeights) {
    TGuiConfirm* w = Confirm;
    struct Case {
        int options;
        bool with_value;
        int height;
    } cases[] = {{0, false, 0}, {4, false, 0}, {1, true, 50},
                 {2, true, 50}, {3, true, 70}, {4, true, 90}};
    const char* texts[] = {"First", "Second", "Third", "Fourth"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.options) + (c.with_value ? " with value" : " alone"));
        int value = 0;
        ConfirmParameters p = Question("t", {"Pick one"}, "OK", "", "");
        if (c.with_value) p.OptionValue = &value;
        AnsiString* slots[] = {&p.Option1Text, &p.Option2Text, &p.Option3Text, &p.Option4Text};
        for (int i = 0; i < c.options; i++)
            *slots[i] = texts[i];
        ASSERT_TRUE(FormatConfirmWindow(w, nullptr, p));
        EXPECT_EQ(w->RadioPanel->Height(), c.height);
    }
    bool one = false;
    for (int lines : {0, 1, 3}) {
        SCOPED_TRACE(std::to_string(lines) + " lines");
        ConfirmParameters p = Question("t", {}, "OK", "", "");
        for (int i = 0; i < lines; i++)
            p.Lines.Add("line");
        // No text is given for the check box, so this shows that its panel appears for the bound
        // variable alone. A message of no lines still keeps its 10 pixels of margin.
        p.Check1Value = lines == 1 ? &one : nullptr;
        ASSERT_TRUE(FormatConfirmWindow(w, nullptr, p));
        EXPECT_EQ(w->message->Height(), GetLineHeight(ConfirmMessageFont()) * lines + 10);
        EXPECT_EQ(w->Check1Panel->Height(), lines == 1 ? 22 : 0);
        EXPECT_EQ(w->Check2Panel->Height(), 0);
    }
    // The panels stack: message, options, first check box, second check box.
    int value = 1;
    bool two = false;
    ConfirmParameters p = Question("t", {"line"}, "OK", "", "");
    p.OptionValue = &value;
    p.Option1Text = "a";
    p.Option2Text = "b";
    p.Check1Value = &one;
    p.Check2Value = &two;
    ASSERT_TRUE(FormatConfirmWindow(w, nullptr, p));
    TControl* stack[] = {w->Panel1, w->RadioPanel, w->Check1Panel, w->Check2Panel};
    int tops[4], bottoms[4];
    for (int i = 0; i < 4; i++) {
        int x = 0, y = 0;
        // Screen positions are compared because the panels do not all share one parent, and their
        // own Top values would count from different origins.
        GetRealLocation(stack[i], x, y);
        tops[i] = y;
        bottoms[i] = y + stack[i]->Height();
    }
    EXPECT_EQ(w->RadioPanel->Height(), 50);
    for (int i = 1; i < 4; i++)
        EXPECT_EQ(bottoms[i - 1], tops[i]) << i;
    // As the four follow each other without gaps, this makes their heights add up to the whole of
    // MainPanel.
    EXPECT_EQ(bottoms[3], tops[0] + w->MainPanel->Height());
}

// One answer is edited in a plain field and several are offered in a choice box, with the first as
// the starting text in both. The same window is laid out for one and then for three, so the second
// layout must also take away the panel of the first.
TEST_F(ConfirmWindow, AnAnswerFieldHoldsTheAnswersAndIsCentredOnItsOwner) {
    TGuiConfirm* w = Confirm;
    ConfirmParameters p = Question("Name", {"Your name?"}, "Cancel", "OK", "");
    p.Answers.Add("Ann");
    ASSERT_TRUE(FormatConfirmWindow(w, nullptr, p));
    EXPECT_EQ(w->TextPanel->Height(), w->edit->Height() + 8);
    EXPECT_EQ(w->ComboPanel->Height(), 0);
    EXPECT_EQ(w->edit->Text(), "Ann");
    EXPECT_EQ(w->edit->Width(), w->TextPanel->Width() - 10);

    p.Answers.Add("Bob");
    p.Answers.Add("Cy");
    TForm owner(nullptr);
    // The owner's centre is 100 + 250 = 350 across and 200 + 150 = 350 down, which is where the
    // 350 in both position checks comes from.
    owner.SetBounds(100, 200, 500, 300);
    ASSERT_TRUE(FormatConfirmWindow(w, &owner, p));
    EXPECT_EQ(w->TextPanel->Height(), 0);
    EXPECT_EQ(w->ComboPanel->Height(), w->combo->Height() + 8);
    ASSERT_EQ(w->combo->Items()->Count(), 3);
    EXPECT_EQ(w->combo->Items()->Strings(2), "Cy");
    EXPECT_EQ(w->combo->Text(), "Ann");
    EXPECT_EQ(w->Left(), 350 - w->Width() / 2);
    EXPECT_EQ(w->Top(), 350 - w->Height() / 2);
    EXPECT_EQ(w->Caption(), "Name");

    ASSERT_TRUE(FormatConfirmWindow(w, nullptr, p));
    EXPECT_EQ(w->Left(), 640 - w->Width() / 2);
    EXPECT_EQ(w->Top(), 500 - w->Height() / 2);
}

// Pictures are given to all the buttons or to none: "Maybe" has no picture, so "No" and "Cancel"
// beside it lose theirs. An empty caption counts as a match, which is why hidden buttons get
// "OKButton" too. A lone button with an unknown caption, such as "Close", still gets "OKButton"
// while the other two stay empty.
TEST_F(ConfirmWindow, ButtonPicturesFromStandardCaptions) {
    struct Case {
        const char *first, *second, *third;
        const char *first_image, *second_image, *third_image;
        const char *want1, *want2, *want3;
    } cases[] = {
        {"OK", "", "", "", "", "", "OKButton", "OKButton", "OKButton"},
        {"Close", "", "", "", "", "", "OKButton", "", ""},
        {"No", "Yes", "Cancel", "", "", "", "CancelButton", "OKButton", "CancelButton"},
        {"Cancel", "Delete all files", "", "", "", "", "CancelButton", "DeleteButton", "OKButton"},
        {"No", "Maybe", "Cancel", "", "", "", "", "", ""},
        // A caption with its own picture keeps the record's names.
        {"No", "Yes", "", "Stop", "", "", "Stop", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + "/" + c.second + "/" + c.third);
        ConfirmParameters p = Question("t", {"m"}, c.first, c.second, c.third);
        p.FirstImageName = c.first_image;
        p.SecondImageName = c.second_image;
        p.ThirdImageName = c.third_image;
        ASSERT_TRUE(FormatConfirmWindow(Confirm, nullptr, p));
        EXPECT_EQ(Confirm->FirstButton->ImageName, c.want1);
        EXPECT_EQ(Confirm->SecondButton->ImageName, c.want2);
        EXPECT_EQ(Confirm->ThirdButton->ImageName, c.want3);
    }
}

// The window is closed by its close box, yet the changes stay: each click writes at once and
// nothing is put back for the answer 2. A caller that wants to ignore a dismissed question must
// therefore keep its own copy of the old values.
TEST_F(ConfirmWindow, CheckBoxesAndOptionsWriteTheCallersVariablesAtEachClick) {
    bool plain = false, inverted = true;
    int option = 2;
    // Each starts as the opposite of what is expected, so a step that never ran cannot pass for a
    // right reading.
    bool shown_plain = true, shown_inverted = true, shown_third = false;
    ConfirmParameters p = Question("t", {"m"}, "No", "Yes", "");
    p.Check1Text = "Remember";
    p.Check1Value = &plain;
    p.Check2Text = "Ask again";
    p.Check2Value = &inverted;
    // An inverted box shows the opposite of its variable: true is shown unticked, and ticking it
    // writes false.
    p.Check2Inverted = true;
    // Options count from 0, so the value 2 ticks the third one, and choosing the first writes 0.
    p.OptionValue = &option;
    p.Option1Text = "a";
    p.Option2Text = "b";
    p.Option3Text = "c";
    ModalSteps steps({[&] {
                          shown_plain = Confirm->Checkbox1->Checked();
                          shown_inverted = Confirm->Checkbox2->Checked();
                          shown_third = Confirm->Radio3->Checked();
                          Confirm->Checkbox1->Toggle();
                          Confirm->Checkbox2->Toggle();
                          Confirm->Radio1->SetChecked(true);
                      },
                      [&] { Confirm->Close(); }});
    EXPECT_EQ(ShowModalConfirm(nullptr, p), 2);
    EXPECT_FALSE(shown_plain);
    EXPECT_FALSE(shown_inverted);
    EXPECT_TRUE(shown_third);
    EXPECT_TRUE(plain);
    EXPECT_FALSE(inverted);
    EXPECT_EQ(option, 0);
}

// The second request is made from inside the first one's modal loop. Title, text and button are
// read while the first question is still up, and the closing click must then give that question's
// own answer.
TEST_F(ConfirmWindow, ARequestWhileAQuestionShowsIsRefusedAndTheQuestionStays) {
    ConfirmParameters first = Question("First", {"The first question"}, "No", "Yes", "");
    ConfirmParameters second = Question("Second", {"Another", "question"}, "Stop", "", "");
    int refused = -1;
    bool laid_out = true;
    AnsiString title, text, left;
    int width = 0;
    ModalSteps steps({[&] {
                          width = Confirm->Width();
                          refused = ShowModalConfirm(nullptr, second);
                          laid_out = FormatConfirmWindow(Confirm, nullptr, second);
                          title = Confirm->Caption();
                          text = Confirm->message->Caption();
                          left = Confirm->FirstButton->Caption();
                      },
                      [&] { Confirm->SecondButton->Click(); }});
    EXPECT_EQ(ShowModalConfirm(nullptr, first), 1);
    EXPECT_EQ(refused, 2);
    EXPECT_FALSE(laid_out);
    EXPECT_EQ(title, "First");
    // The message control's text ends each line with a line break, the last one included.
    EXPECT_EQ(text, "The first question\r\n");
    EXPECT_EQ(left, "No");
    EXPECT_EQ(Confirm->Parameters.Title, "First");
}

// Here the window that blocks the request is an ordinary form, and the confirmation window itself
// is hidden. A question is refused with 2, while a message, which has no answer to lose, is passed
// to the hook with its whole record.
TEST_F(ConfirmWindow, AnotherModalWindowRefusesBeforeLayoutAndQueuesAMessage) {
    static ConfirmParameters queued;
    static int queued_count;
    // The hook's lambda captures nothing, so what it writes has to be static, and a static keeps
    // its value if the test is repeated in the same process.
    queued_count = 0;
    ConfirmParameters before = Question("Before", {"earlier"}, "OK", "", "");
    // Leaves a known title in the record, so a refused request that laid the window out anyway
    // would be noticed by the change.
    ASSERT_TRUE(FormatConfirmWindow(Confirm, nullptr, before));

    TForm other(nullptr);
    other.SetBounds(10, 10, 200, 100);
    int refused = -1;
    AnsiString title_after;
    ModalSteps steps({[&] {
        refused = ShowConfirm(nullptr, "Sure?", "Yes", "No");
        title_after = Confirm->Parameters.Title;
        // Without the hook the message is only logged; with it, it is queued whole.
        ShowOKMessage(nullptr, "Lost?", "first message");
        SetConfirmQueueHook([](const ConfirmParameters& p) {
            queued = p;
            queued_count++;
        });
        ShowOKMessage(nullptr, "Note", "The copy has finished.");
        // Setting the form's modal result ends its loop, which ShowModalDialog then returns.
        other.ModalResult = mrOk;
    }});
    EXPECT_EQ(ShowModalDialog(nullptr, &other), mrOk);
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(title_after, "Before");
    EXPECT_FALSE(Confirm->Visible());
    // One and not two: the "Lost?" message came before the hook was set.
    ASSERT_EQ(queued_count, 1);
    EXPECT_EQ(queued.Title, "Note");
    ASSERT_EQ(queued.Lines.Count(), 1);
    EXPECT_EQ(queued.Lines.Item(0), "The copy has finished.");
    EXPECT_EQ(queued.FirstCaption, "OK");
    EXPECT_TRUE(queued.SecondCaption.IsEmpty());
}

// ShowConfirm puts its first caption in the middle, ShowConfirmOKFirst at the left. The window
// answers 7 for the left button, which the second shortcut turns into 1, so agreement reads as 1
// from both. Each block ends the life of its steps before the next are set up.
TEST_F(ConfirmWindow, ShortcutsPlaceTheirCaptionsAndTheOKFirstResultsAreRestored) {
    ConfirmInstall();
    struct Seen {
        AnsiString left, middle, title;
        bool third = false;
    } seen;
    auto look = [&] {
        seen.left = Confirm->FirstButton->Caption();
        // A hidden button may still have a caption, so it is read as empty here to stand for what
        // the user sees.
        seen.middle = Confirm->SecondButton->Visible() ? Confirm->SecondButton->Caption() : "";
        seen.third = Confirm->ThirdButton->Visible();
        seen.title = Confirm->Caption();
    };
    {
        ModalSteps steps({look, [&] { Confirm->SecondButton->Click(); }});
        EXPECT_EQ(ShowConfirm(nullptr, "Delete it?", "Yes", "No"), 1);
        EXPECT_EQ(seen.left, "No");
        EXPECT_EQ(seen.middle, "Yes");
        EXPECT_FALSE(seen.third);
        EXPECT_EQ(seen.title, "Confirm");
    }
    {
        ModalSteps steps({look, [&] { Confirm->FirstButton->Click(); }});
        EXPECT_EQ(ShowConfirmOKFirst(nullptr, "Restore?", "OK", "Cancel"), 1);
        EXPECT_EQ(seen.left, "OK");
        EXPECT_EQ(seen.middle, "Cancel");
    }
    {
        ModalSteps steps({[&] { Key(Confirm->FirstButton, VK_ESCAPE); }});
        // Escape gives 2 here and not the window's raw 1 for the middle button, because 1 already
        // means OK in this shortcut.
        EXPECT_EQ(ShowConfirmOKFirst(nullptr, "Restore?", "OK", "Cancel"), 2);
    }
    {
        ModalSteps steps({look, [&] { Confirm->FirstButton->Click(); }});
        EXPECT_EQ(ShowConfirm(nullptr, "Save?", "Yes", "No", "Cancel"), 7);
        EXPECT_TRUE(seen.third);
    }
    {
        // A lone OK button leaves Escape without effect, so a third step is needed to close the
        // window; Done shows that all three ran.
        ModalSteps steps(
            {look, [&] { Key(Confirm->FirstButton, VK_ESCAPE); }, [&] { Confirm->Close(); }});
        ShowOKMessage("Finished.");
        EXPECT_EQ(seen.left, "OK");
        EXPECT_EQ(seen.middle, "");
        EXPECT_TRUE(steps.Done());
    }
    {
        bool remember = false;
        ModalSteps steps(
            {[&] { Confirm->Checkbox1->Toggle(); }, [&] { Confirm->ThirdButton->Click(); }});
        EXPECT_EQ(
            ConfirmWithCheckbox(nullptr, "Move?", "Move", "Copy", "Skip", "Always", &remember), 4);
        EXPECT_TRUE(remember);
    }
    {
        ModalSteps steps({[&] { Key(Confirm->FirstButton, VK_ESCAPE); }});
        EXPECT_EQ(AskMessage(nullptr, "Ask", "Which?", "Left", "Middle", "Right", 2), 1);
    }
}

// Wrapping breaks only between words, so 120 letters in a row stay one line. Windows line breaks
// become single newlines, and empty lines and a closing break are kept.
TEST_F(ConfirmWindow, WrappingKeepsEmptyLinesAndLongWords) {
    std::string word(120, 'w');
    AList<AnsiString> lines;
    TokenizeLines(ConfirmWrapMessage(word.c_str()), lines);
    ASSERT_EQ(lines.Count(), 1);
    EXPECT_EQ(lines.Item(0), word.c_str());
    EXPECT_EQ(ConfirmWrapMessage("one\r\n\r\ntwo\n"), "one\n\ntwo\n");
    TokenizeLines(ConfirmWrapMessage("one\n\ntwo\n"), lines);
    // The closing break starts no fourth line: the three are "one", an empty one and "two".
    EXPECT_EQ(lines.Count(), 3);

    // A one-word message wider than 400 pixels widens the window to it.
    ConfirmParameters p = Question("t", {}, "OK", "", "");
    p.Text = word.c_str();
    ASSERT_TRUE(FormatConfirmWindow(Confirm, nullptr, p));
    EXPECT_EQ(Confirm->Width(), TextWidth(Confirm, ConfirmMessageFont(), word.c_str()) + 35);
    std::string sentence;
    for (int i = 0; i < 40; i++)
        sentence += "word ";
    p.Text = sentence.c_str();
    ASSERT_TRUE(FormatConfirmWindow(Confirm, nullptr, p));
    EXPECT_GT(Confirm->Parameters.Lines.Count(), 1);
    for (int i = 0; i < Confirm->Parameters.Lines.Count(); i++)
        EXPECT_LE(TextWidth(Confirm, Confirm->Canvas()->Font(), Confirm->Parameters.Lines.Item(i)),
                  400);
}

// The appearance gives a message a font of its own when its text is set (here one larger than
// the window's): a message is wrapped and the window sized in that font from its first
// showing on, as a shortcut wraps it and as the window wraps a record's text, so that no
// line is broken again where it is drawn.
void LargeLabel(ZRichEdit* rich_edit, AnsiString text) {
    // The font is changed before the text is set, so the text is laid out in it. A negative height
    // asks for the height of the characters themselves, without the extra space above them.
    rich_edit->Font()->SetHeight(-18);
    rich_edit->LinksSetText(text, false, false, true, clWindowText, clWindowText, clWindowText);
}

// The shortcut wraps the text before the window is laid out, so it depends on the message control
// having its font by then. Wrapping in the smaller default font would give lines that pass 400
// pixels once drawn.
TEST_F(ConfirmWindow, AMessageIsWrappedAndMeasuredInTheFontTheAppearanceGivesIt) {
    const char* text = "You have chosen to be notified when this event occurs, but it has already "
                       "occurred. Are you sure you want to set this event anyway?";
    for (bool shortcut : {true, false}) {
        SCOPED_TRACE(shortcut ? "wrapped by the shortcut" : "wrapped by the window");
        // The old window is freed and the hook set before a new one is made, so each round starts
        // with a message control that has not been through an earlier layout.
        ConfirmFree();
        LangAppearance().rich_edit_set_label_text = &LargeLabel;
        ConfirmCreationCheck();
        ConfirmParameters p = Question("t", {}, "Cancel", "Yes", "");
        bool again = true;
        p.Check1Text = "Show this message in future";
        p.Check1Value = &again;
        if (shortcut)
            TokenizeLines(ConfirmWrapMessage(text), p.Lines);
        else
            p.Text = text;
        ASSERT_TRUE(FormatConfirmWindow(Confirm, nullptr, p));
        TFont* font = Confirm->message->Font();
        EXPECT_EQ(ConfirmMessageFont(), font);
        EXPECT_EQ(font->Height(), -18);
        const int lines = Confirm->Parameters.Lines.Count();
        EXPECT_GT(lines, 2);
        for (int i = 0; i < lines; i++)
            EXPECT_LE(TextWidth(Confirm, font, Confirm->Parameters.Lines.Item(i)), 400) << i;
        EXPECT_EQ(Confirm->message->Height(), GetLineHeight(font) * lines + 10);
        // The empty text means that no control's text was found not to fit, which also covers the
        // check box below the message.
        EXPECT_EQ("", text_fit_testing::TextFitFaults(Confirm));
        LangAppearance().rich_edit_set_label_text = nullptr;
    }
}

} // namespace
