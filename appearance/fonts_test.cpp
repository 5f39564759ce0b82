// The font choice: the default height held between -16 and -11, sizes in points scaled by
// the screen's pixels per inch, desktop changes with and without a fixed size, applying a
// choice once, going back to the defaults, the forms' and hints' fonts, rich edits, memos
// and status bars, list item heights, the installed families and the two font boxes.
#include "appearance/fonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "appearance/colorschemes.h"
#include "controls/istatusbar.h"
#include "controls/zrichedit.h"
#include "controls/iedit.h"
#include "controls/iform.h"
#include "platform/vcl/hints.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win/wndmgr.h"

namespace {

// The font functions under test share one state for the whole program, so each test starts with
// that state forgotten and a known screen in place. Most tests then follow the same path: First()
// lends a form's font, Choose() records a choice, FontChangeCheck() applies it, and one of the fix
// functions carries it to a control.
class Fonts : public testing::Test {
  protected:
    // The layout starts from the current one, so fields the tests don't set keep their values. The
    // message font of -13 lies inside the accepted range and comes through as the default height
    // unchanged.
    void SetUp() override {
        FontsForget();
        layout = qm::GetScreenLayout();
        layout.dpi = 96;
        layout.message_font_height = -13;
        layout.metrics_fail = false;
        qm::SetScreenLayout(layout);
    }
    // The test framework calls this even when an ASSERT has left the test early, so no choice or
    // screen layout leaks into the next test. The member form still exists at this point.
    void TearDown() override {
        FontsForget();
        qm::ResetScreenLayout();
    }
    // This changes only the screen layout; a test must still call ResetFontSize() or
    // FontChangeCheck() to see the effect. The default arguments also put the dpi back to 96 and
    // end a simulated failure.
    void Desktop(int message_font_height, int dpi = 96, bool fail = false) {
        layout.message_font_height = message_font_height;
        layout.dpi = dpi;
        layout.metrics_fail = fail;
        qm::SetScreenLayout(layout);
    }
    // The first form, whose font becomes the current font, designed as the preferences
    // window is.
    TIForm* First() {
        first.Font()->SetName("DejaVu Sans");
        // The height of -11 differs from the default of -13, so a test can tell whether the
        // default has been applied yet.
        first.Font()->SetHeight(-11);
        FontFixForm(&first);
        return &first;
    }
    // An empty name and a size of 0 each stand for the default. Nothing changes until
    // FontChangeCheck() is called.
    void Choose(const char* name, int size) {
        SetCurrentFontName(name);
        SetCurrentFontSize(size);
    }
    qm::ScreenLayout layout;
    // As a member, the lending form outlives the test body and TearDown(), so its font stays valid
    // while the font functions may refer to it.
    TIForm first{nullptr};
};

// The two ends behave differently. A height beyond 16 pixels is cut to -16, but one below six
// pixels, zero or positive falls back to -11: -5 gives -11, not -6. A failed query also gives -11,
// although the layout holds -13.
TEST_F(Fonts, DefaultHeightIsTheMessageFontHeldBetweenSixAndSixteenPixels) {
    struct Case {
        int message_font;
        bool fails;
        int expected;
    } cases[] = {
        {-4, false, -11},  {12, false, -11},  {-5, false, -11},  {0, false, -11},
        {-6, false, -6},   {-13, false, -13}, {-16, false, -16}, {-17, false, -16},
        {-20, false, -16}, {-13, true, -11},
    };
    for (const Case& c : cases) {
        Desktop(c.message_font, 96, c.fails);
        EXPECT_EQ(DefaultFontSize(), c.expected) << c.message_font << (c.fails ? " failing" : "");
    }
}

// The height is minus points times dpi over 72, so 9 points at 120 dpi give -15. The 36 point row
// gives -48, which shows that the limit of 16 pixels holds for the default height and not for a
// chosen size.
TEST_F(Fonts, SizesInPointsScaleWithThePixelsPerInch) {
    struct Case {
        int points, dpi, height;
        bool fixed;
    } cases[] = {
        {9, 96, -12, true},   {9, 120, -15, true}, {12, 96, -16, true},
        {10, 144, -20, true}, {36, 96, -48, true}, {0, 96, -13, false},
    };
    for (const Case& c : cases) {
        // The dpi goes in before the size, so that the points are converted at this row's
        // resolution.
        Desktop(-13, c.dpi);
        SetFontSize(c.points);
        EXPECT_EQ(GetFontSize(), c.height) << c.points << " points at " << c.dpi;
        // A desktop change moves the height only while no size is fixed.
        Desktop(-15, c.dpi);
        // The result says whether the height moved. With 0 points it goes from -13 to -15 and
        // returns true once; the repeated call below finds nothing left to do.
        EXPECT_EQ(ResetFontSize(), !c.fixed) << c.points;
        EXPECT_EQ(GetFontSize(), c.fixed ? c.height : -15) << c.points;
        EXPECT_FALSE(ResetFontSize()) << "nothing changed since";
    }
}

// Without a call to FontFixForm() there is no current font, so a recorded choice can't be applied,
// the font getters return null and a memo keeps the font it had.
TEST_F(Fonts, NothingExistsBeforeTheFirstForm) {
    Choose("DejaVu Serif", 12);
    EXPECT_FALSE(FontChangeCheck());
    EXPECT_EQ(GetCurrentFont(), nullptr);
    EXPECT_EQ(GetPrefFont(0), nullptr);
    EXPECT_EQ(GetMessageFont(), nullptr);
    // This plain form is never handed to FontFixForm(), so it doesn't become the lender.
    TForm form(nullptr);
    auto* memo = new TMemo(&form);
    memo->SetParent(&form);
    memo->Font()->SetName("DejaVu Sans Mono");
    FontsFixMemo(memo);
    EXPECT_EQ(memo->Font()->Name(), "DejaVu Sans Mono");
}

TEST_F(Fonts, TheFirstFormLendsItsFontAndLaterFormsCopyIt) {
    TIForm* form = First();
    // The pointers are compared, not the names: the current font is the form's own font object, so
    // a later change to it shows on this form at once.
    EXPECT_EQ(GetCurrentFont(), form->Font());
    // The first call only initialises: the height comes at the next one.
    EXPECT_EQ(form->Font()->Height(), -11);
    FontFixForm(form);
    EXPECT_EQ(form->Font()->Height(), -13);

    TIForm second(nullptr);
    // A different family is set beforehand, so the checks below prove that it is overwritten by
    // the current font.
    second.Font()->SetName("DejaVu Sans Mono");
    FontFixForm(&second);
    EXPECT_EQ(second.Font()->Name(), "DejaVu Sans");
    EXPECT_EQ(second.Font()->Height(), -13);
    EXPECT_EQ(GetCurrentFont(), form->Font());
}

TEST_F(Fonts, TheFirstFormMayCloseBeforeTheNextOneOpens) {
    // The first window of a run can be one the user closes (the preferences window on a
    // first start); the windows after it still take the current font and its changes.
    {
        // The inner block destroys the lender after its choice is applied. The current font must
        // therefore live on independently of the form it came from.
        TIForm lender(nullptr);
        lender.Font()->SetName("DejaVu Sans");
        lender.Font()->SetHeight(-11);
        FontFixForm(&lender);
        Choose("DejaVu Serif", 9);
        ASSERT_TRUE(FontChangeCheck());
    }
    TIForm later(nullptr);
    later.Font()->SetName("DejaVu Sans Mono");
    FontFixForm(&later);
    EXPECT_EQ(later.Font()->Name(), "DejaVu Serif");
    EXPECT_EQ(later.Font()->Height(), -12);
    ASSERT_NE(GetCurrentFont(), nullptr);
    EXPECT_EQ(GetCurrentFont()->Name(), "DejaVu Serif");
    // The return to the defaults needs the designed family and height after their form is gone, so
    // \"DejaVu Sans\" has to be remembered apart from it.
    Choose("", 0);
    EXPECT_TRUE(FontChangeCheck());
    FontFixForm(&later);
    EXPECT_EQ(later.Font()->Name(), "DejaVu Sans");
    EXPECT_EQ(later.Font()->Height(), -13);
}

TEST_F(Fonts, AChoiceAppliesOnceAndGoesBackToTheDefaults) {
    TIForm* form = First();
    EXPECT_FALSE(CustomFontsEnabled());
    Choose("DejaVu Serif", 9);
    EXPECT_TRUE(FontChangeCheck());
    EXPECT_FALSE(FontChangeCheck()) << "the same choice again";
    EXPECT_TRUE(CustomFontsEnabled());
    // The first form shows the new family without another FontFixForm() call, because its font is
    // the current font. The second form below has to be passed through the function.
    EXPECT_EQ(form->Font()->Name(), "DejaVu Serif");
    EXPECT_EQ(GetFontSize(), -12);
    EXPECT_EQ(GetPrefFont(3)->Name(), "DejaVu Serif");
    EXPECT_EQ(GetPrefFont(3)->Size(), 9);
    EXPECT_EQ(GetHintFont().Name(), "DejaVu Serif");
    TIForm other(nullptr);
    FontFixForm(&other);
    EXPECT_EQ(other.Font()->Name(), "DejaVu Serif");
    EXPECT_EQ(other.Font()->Height(), -12);

    // "Windows Default" and "Default": the designed family, and the default height again.
    Choose("", 0);
    // Going back to the defaults counts as a change too, since the choice applied last was
    // \"DejaVu Serif\" at 9 points.
    EXPECT_TRUE(FontChangeCheck());
    EXPECT_FALSE(CustomFontsEnabled());
    EXPECT_EQ(GetPrefFont(0)->Name(), "DejaVu Sans");
    EXPECT_EQ(GetFontSize(), -13);
    FontFixForm(&other);
    EXPECT_EQ(other.Font()->Name(), "DejaVu Sans");
    EXPECT_EQ(other.Font()->Height(), -13);
    EXPECT_EQ(GetHintFont().Name(), "DejaVu Sans");
    // The second font is the first one.
    EXPECT_EQ(GetCurrentFont2Name(), GetCurrentFontName());
    EXPECT_EQ(GetCurrentFont2Size(), GetCurrentFontSize());
}

// With no choice recorded, the state equals the defaults already in use, so the check must not
// report a change and cause needless updates at the start.
TEST_F(Fonts, AnEmptyChoiceAtStartChangesNothing) {
    First();
    EXPECT_FALSE(FontChangeCheck());
}

TEST_F(Fonts, RichEditsTakeTheChosenFontOrTheirParentsAgain) {
    TIForm* form = First();
    auto* rich = new ZRichEdit(form);
    rich->SetParent(form);
    rich->SetBounds(0, 0, 200, 100);
    form->Show();
    // Red serves as a marker: a chosen font replaces it with the text area colour, while the
    // return to the parent's font further down must leave it alone.
    rich->Font()->SetColor(clRed);
    Choose("DejaVu Serif", 14);
    ASSERT_TRUE(FontChangeCheck());
    FontsFixRichEdit(rich);
    EXPECT_FALSE(rich->ParentFont);
    EXPECT_EQ(rich->Font()->Name(), "DejaVu Serif");
    EXPECT_EQ(rich->Font()->Size(), 14);
    EXPECT_EQ(rich->Font()->Color(), ColorGetIndex(3));
    rich->SetText("some text");
    // The second call comes after the text is set, so that the format read back below is that of
    // text already in the control and not just of its Font property.
    FontsFixRichEdit(rich);
    CHARFORMATA format{};
    // The control uses cbSize to tell which version of the structure it was given, so it must be
    // set before the message is sent.
    format.cbSize = sizeof format;
    rich->Perform(EM_SETSEL, 0, -1);
    rich->Perform(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    EXPECT_STREQ(format.szFaceName, "DejaVu Serif");
    // Rich edits measure height in twips, 20 to a point, so 14 points read back as 280.
    EXPECT_EQ(format.yHeight, 14 * 20);

    Choose("", 0);
    ASSERT_TRUE(FontChangeCheck());
    // The form is updated first, because the rich edit then takes its font from the form through
    // ParentFont.
    FontFixForm(form);
    rich->Font()->SetColor(clRed);
    FontsFixRichEdit(rich);
    EXPECT_TRUE(rich->ParentFont);
    EXPECT_EQ(rich->Font()->Name(), "DejaVu Sans");
    EXPECT_EQ(rich->Font()->Height(), form->Font()->Height());
    EXPECT_EQ(rich->Font()->Color(), clRed) << "its colour is left alone";
}

// The memo is given the chosen family and size together with colour index 3, the same colour that
// a rich edit gets with a chosen font.
TEST_F(Fonts, MemosTakeTheWorkFontInTheTextAreaColour) {
    TIForm* form = First();
    Choose("DejaVu Serif", 11);
    ASSERT_TRUE(FontChangeCheck());
    auto* memo = new IMemo(form);
    memo->SetParent(form);
    FontsFixMemo(memo);
    EXPECT_EQ(memo->Font()->Name(), "DejaVu Serif");
    EXPECT_EQ(memo->Font()->Size(), 11);
    EXPECT_EQ(memo->Font()->Color(), ColorGetIndex(3));
}

// With a custom font the bar is the font's pixel height plus 10: 14 gives 24, and 9 points, which
// are 12 pixels, give 22. Without one it is a fixed 20, not the 23 that the default height of 13
// would give.
TEST_F(Fonts, StatusBarHeightsFollowTheCustomFont) {
    TIForm* form = First();
    auto* bar = new IStatusBar(form);
    bar->SetParent(form);
    status_fix_font(bar);
    EXPECT_EQ(bar->Height(), 20);
    EXPECT_TRUE(static_cast<bool>(bar->OnDrawPanel));

    // A family alone, at the default height -14.
    Desktop(-14);
    Choose("DejaVu Serif", 0);
    ASSERT_TRUE(FontChangeCheck());
    status_fix_font(bar);
    EXPECT_EQ(bar->Height(), 24);
    EXPECT_EQ(bar->Font()->Name(), "DejaVu Serif");
    EXPECT_EQ(bar->Font()->Height(), -14);

    // A size alone: the family stays, the height follows.
    bar->Font()->SetName("DejaVu Sans Mono");
    Choose("", 9);
    ASSERT_TRUE(FontChangeCheck());
    status_fix_font(bar);
    EXPECT_EQ(bar->Height(), 22);
    EXPECT_EQ(bar->Font()->Name(), "DejaVu Sans Mono");

    Choose("", 0);
    ASSERT_TRUE(FontChangeCheck());
    status_fix_font(bar);
    EXPECT_EQ(bar->Height(), 20);
}

TEST_F(Fonts, AWindowsOwnPanelDrawingIsKept) {
    TIForm* form = First();
    auto* bar = new IStatusBar(form);
    bar->SetParent(form);
    struct Owner {
        void Draw(TStatusBar*, TStatusPanel*, const TRect&) {}
    } owner;
    // The event pairs an object with a method. Keeping it in a variable lets the last line check
    // that the very same pair is still assigned and wasn't replaced by the default drawing.
    TDrawPanelEvent own(&owner, &Owner::Draw);
    bar->OnDrawPanel = own;
    status_fix_font(bar);
    EXPECT_TRUE(bar->OnDrawPanel == own);
}

// Only leading above 3 adds to the cell: 16 with leading 5 gives 16 + 2 = 18, while leading 0
// leaves 16 and takes nothing away.
TEST(FontItemHeight, CellPlusTheLeadingBeyondThree) {
    struct Case {
        int height, leading, expected;
    } cases[] = {{16, 3, 16}, {16, 5, 18}, {16, 0, 16}, {13, 4, 14}};
    for (const Case& c : cases) {
        TEXTMETRICA m{};
        m.tmHeight = c.height;
        m.tmInternalLeading = c.leading;
        EXPECT_EQ(FontItemHeightFor(m), c.expected) << c.height << "/" << c.leading;
    }
    // A real font measures at least its cell.
    TFont font;
    font.SetName("DejaVu Sans");
    // A negative height asks for the character height without internal leading, so the whole cell
    // can't be smaller than 20.
    font.SetHeight(-20);
    EXPECT_GE(FontItemHeight(&font), 20);
}

TEST_F(Fonts, InstalledFamiliesAndTheFixedPitchOnes) {
    First();
    EXPECT_TRUE(FontNames.Contains("DejaVu Sans"));
    EXPECT_TRUE(FixedPitchFontNames.Contains("DejaVu Sans Mono"));
    EXPECT_FALSE(FixedPitchFontNames.Contains("DejaVu Sans"));
    EXPECT_TRUE(FixedPitchFontNames.Contains(DefaultFixedPitchFontName));
    // The default fixed pitch name is cleared along with the lists, so it can't name a family that
    // is no longer listed. The colour schemes go in the same call.
    GuiFontsAndColorsFreeAll();
    EXPECT_EQ(FontNames.Count(), 0);
    EXPECT_EQ(FixedPitchFontNames.Count(), 0);
    EXPECT_TRUE(DefaultFixedPitchFontName.IsEmpty());
    EXPECT_EQ(ColorSchemes.Count(), 0);
}

TEST_F(Fonts, FontBoxesSelectTheChoiceAndReadItBack) {
    First();
    TForm form(nullptr);
    auto* names = new TComboBox(&form);
    names->SetParent(&form);
    // A drop-down list shows only text that is among its items, so Text() below tells which item
    // was selected.
    names->SetStyle(csDropDownList);
    auto* sizes = new TComboBox(&form);
    sizes->SetParent(&form);
    sizes->SetStyle(csDropDownList);
    // Shown and read values are kept apart because \"Windows Default\" reads back as an empty name
    // and \"Default\" as 0. An unknown family or a size not offered, such as 13, also falls back.
    // The fixed pitch box has no default row, so there an empty name selects the default fixed
    // pitch family and an unknown one the first in the list.
    struct Case {
        const char* name;
        int size;
        bool fixed;
        AnsiString shown_name;
        AnsiString shown_size;
        AnsiString read_name;
        int read_size;
    } cases[] = {
        {"", 0, false, "Windows Default", "Default", "", 0},
        {"DejaVu Serif", 14, false, "DejaVu Serif", "14", "DejaVu Serif", 14},
        {"No Such Family", 13, false, "Windows Default", "Default", "", 0},
        {"DejaVu Sans Mono", 36, true, "DejaVu Sans Mono", "36", "DejaVu Sans Mono", 36},
        {"", 6, true, DefaultFixedPitchFontName, "6", DefaultFixedPitchFontName, 6},
        {"No Such Family", 0, true, FixedPitchFontNames.Get(0), "Default",
         FixedPitchFontNames.Get(0), 0},
    };
    for (const Case& c : cases) {
        // The same two boxes are filled again for each row, so the counts below also prove that
        // the old items were removed.
        FillFonts(names, sizes, c.name, c.size, c.fixed);
        EXPECT_EQ(names->Text(), c.shown_name) << c.name;
        EXPECT_EQ(sizes->Text(), c.shown_size) << c.size;
        EXPECT_EQ(sizes->Items()->Count(), 1 + kFontSizeChoiceCount);
        EXPECT_EQ(names->Items()->Count(),
                  c.fixed ? FixedPitchFontNames.Count() : FontNames.Count() + 1);
        AnsiString name;
        // The start value of -1 is no valid size, so a result of 0 must have been written by
        // ParseFonts().
        int size = -1;
        ParseFonts(names, sizes, name, size);
        EXPECT_EQ(name, c.read_name) << c.name;
        EXPECT_EQ(size, c.read_size) << c.size;
    }
}

} // namespace
