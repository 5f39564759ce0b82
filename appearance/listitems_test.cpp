// Owner-drawn list items in the scheme's colours, grabbed offscreen: unselected, selected and
// hidden-selection items, texts in their columns after the bold text and the pictures; the item
// heights of themed list and combo boxes; and the family box, each family drawn in its own face.
#include "appearance/listitems.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "appearance/applyappearance.h"
#include "appearance/colorschemes.h"
#include "appearance/fonts.h"
#include "controls/backdrop_testing.h"
#include "controls/icombobox.h"
#include "controls/ilistbox.h"
#include "platform/vcl/checklst.h"
#include "platform/vcl/stdctrls.h"

namespace {

// Draws themed list and combo boxes on a form, grabs the form as a bitmap and reads colours and
// text positions back from its pixels. ReadScheme installs a scheme whose colours are all
// different, so a colour found in a grab tells which option or state drew it. In ListItems a test
// fills the options record, the list's draw handler passes a copy to MyListBoxDrawItem, and
// Invalidate followed by Grab brings the result. FamilyBox adds a combo box of font families and
// compares its face pixel by pixel with a reference drawing. Positions in a grab count from the
// form's corner, hence the kLeft and kTop in the checks.
constexpr int kLeft = 20;
constexpr int kTop = 30;
constexpr int kRow = 16;

// The scheme's colours that the items use (the others are dark and unused).
constexpr TColor kTextAreaBackground = static_cast<TColor>(0xF0F0F0);
// A TColor keeps red in its lowest byte and blue in its third, so 0x0000C0 is red and 0x800000
// blue.
constexpr TColor kTextAreaText = static_cast<TColor>(0x0000C0);       // red
constexpr TColor kSelectedBackground = static_cast<TColor>(0x800000); // dark blue
constexpr TColor kSelectedText = static_cast<TColor>(0x00FFFF);       // yellow
constexpr TColor kUnimportantText = static_cast<TColor>(0x00A000);    // green

std::string Temp(const std::string& name) {
    return std::string(std::getenv("TMPDIR")) + "/" + name;
}

void ReadScheme() {
    TColor colours[COLOR_SLOTS];
    for (int i = 0; i < COLOR_SLOTS; ++i)
        colours[i] = static_cast<TColor>(0x202000 + i);
    // The index is the colour's place on the scheme's "colors" line; at another index the item
    // would be drawn in a filler colour and the checks would not find theirs.
    colours[1] = kTextAreaBackground;
    colours[3] = kTextAreaText;
    colours[4] = kSelectedBackground;
    colours[5] = kSelectedText;
    colours[9] = kUnimportantText;
    std::string line = "colors";
    for (TColor c : colours)
        line += " " + std::to_string(static_cast<int>(c));
    // The unnamed stream is destroyed at the end of the statement, so the file is written and
    // closed before AppearanceInit reads it.
    std::ofstream(Temp("items-default.txt"), std::ios::binary) << "*name Items\n" << line << "\n";
    // Opening the file for writing truncates it, which drops any user schemes left by an earlier
    // run.
    std::ofstream(Temp("items-user.txt"), std::ios::binary) << "";
    PreviewingColors = false;
    AppearanceInit(Temp("items-user.txt").c_str(), Temp("items-default.txt").c_str());
}

// Fixture with an owner-drawn list of four items, a second control to hold the focus, and the
// options record that the tests change between grabs.
class ListItems : public Backdrop {
  protected:
    void SetUp() override {
        Backdrop::SetUp();
        // The scheme has to be in place before ListBoxDrawItemOptionsClear below copies its text
        // colours into options.
        ReadScheme();
        form->BackPicture.Reset();
        list = new IListBox(form.get());
        list->SetParent(form.get());
        // Five rows for four items, so the list has no need to scroll and row i stays at kTop + i
        // * kRow.
        list->SetBounds(kLeft, kTop, 300, 5 * kRow);
        list->SetItemHeight(kRow);
        list->Font()->SetName("DejaVu Sans");
        list->Font()->SetHeight(-11);
        for (const char* s : {"zero", "one", "two", "three"})
            list->Items()->Add(s);
        list->OnDrawItem = TDrawItemEvent(this, &ListItems::Draw);
        // Without an owner-draw style the list would paint its items itself and not call
        // OnDrawItem.
        list->SetStyle(lbOwnerDrawFixed);
        // Takes the focus when a test needs the list unfocused.
        other = new TEdit(form.get());
        other->SetParent(form.get());
        other->SetBounds(kLeft, 200, 80, 22);
        ListBoxDrawItemOptionsClear(options);
    }

  public:
    // Public because C++ lets a derived test class form &ListItems::Draw for a public member but
    // not for a protected one.
    void Draw(TWinControl* control, int index, const TRect& rect, TOwnerDrawState state) {
        // Works on a copy, so the item's own string filled in for an empty MainText does not stay
        // in options and show up in the next row.
        ListBoxDrawItemOptions o = options;
        if (o.MainText.IsEmpty()) o.MainText = list->Items()->Get(index);
        MyListBoxDrawItem(control, index, rect, state, o);
    }

  protected:
    // The part of row i of the list between offsets x1 and x2 from the item's left edge.
    static TRect Row(int i, int x1, int x2) {
        // Row 1, for example, covers y from 30 + 16 = 46 up to 62 in the grab.
        return TRect(kLeft + x1, kTop + i * kRow, kLeft + x2, kTop + (i + 1) * kRow);
    }
    static bool Shows(TBitmap* grab, const TRect& r, TColor colour) {
        return !Empty(InkOf(grab, r, colour));
    }
    IListBox* list = nullptr;
    TEdit* other = nullptr;
    ListBoxDrawItemOptions options;
};

TEST_F(ListItems, ClearingGivesTheSchemesTextColoursAndNothingElse) {
    // Gives the record something to lose, so that the empty text and the zero column below come
    // from the clearing.
    options.MainText = "x";
    options.SecondColumn = 5;
    ListBoxDrawItemOptionsClear(options);
    EXPECT_TRUE(options.BoldText.IsEmpty() && options.MainText.IsEmpty() &&
                options.SecondText.IsEmpty() && options.ThirdText.IsEmpty());
    EXPECT_EQ(options.MainColor, kTextAreaText);
    EXPECT_EQ(options.SecondColor, kUnimportantText);
    EXPECT_EQ(options.ThirdColor, kUnimportantText);
    EXPECT_EQ(options.FirstPicture, nullptr);
    EXPECT_EQ(options.SecondPicture, nullptr);
    EXPECT_EQ(options.SecondColumn, 0);
    EXPECT_EQ(options.ThirdColumn, 0);
}

TEST_F(ListItems, ItemsShowTheirSelectionInTheSchemesColours) {
    options.SecondText = "WWWW";
    // Keeps the second text clear of the short main texts, so offsets 0 to 100 and 120 to 240 can
    // be searched separately.
    options.SecondColumn = 120;
    struct Case {
        const char* item;
        bool hide_selection;
        bool focused;
        bool enabled;
        int row;
        TColor background, main, second;
    } cases[] = {
        {"unselected", false, false, true, 0, kTextAreaBackground, kTextAreaText, kUnimportantText},
        {"selected", false, false, true, 1, kSelectedBackground, kSelectedText, kSelectedText},
        {"selected, hidden while unfocused", true, false, true, 1, kTextAreaBackground,
         kTextAreaText, kUnimportantText},
        {"selected, hiding but focused", true, true, true, 1, kSelectedBackground, kSelectedText,
         kSelectedText},
        {"unselected in a disabled list", false, false, false, 2, kTextAreaBackground,
         kTextAreaText, kUnimportantText},
        {"selected in a disabled list", false, false, false, 1, kSelectedBackground, kSelectedText,
         kSelectedText},
    };
    // Row 1 is the selected one for all cases; rows 0 and 2 serve as unselected ones.
    list->SetItemIndex(1);
    Grab();
    for (const Case& c : cases) {
        list->HideSelection = c.hide_selection;
        list->SetEnabled(c.enabled);
        if (c.focused)
            list->SetFocus();
        else
            other->SetFocus();
        list->Invalidate();
        auto grab = Grab();
        // Confirms the state was really reached, as the expected colours of a hiding list depend
        // on the focus.
        ASSERT_EQ(list->Focused(), c.focused) << c.item;
        // Offset 250 lies right of both searched text ranges and 8 is half of the row's height, so
        // this pixel shows the item's background.
        EXPECT_EQ(grab->Canvas()->Pixel(kLeft + 250, kTop + c.row * kRow + 8), c.background)
            << c.item;
        EXPECT_TRUE(Shows(grab.get(), Row(c.row, 0, 100), c.main)) << c.item;
        EXPECT_TRUE(Shows(grab.get(), Row(c.row, 120, 240), c.second)) << c.item;
        // No text of the other kind: the main text is not in the second colour and so on.
        if (c.main != c.second) {
            // Skipped for a selected item, where both texts have the same colour and neither could
            // be told from the other.
            EXPECT_FALSE(Shows(grab.get(), Row(c.row, 0, 100), c.second)) << c.item;
        }
        list->SetEnabled(true);
    }
}

// Text widths in the list's font (bold or not).
int Width(TFont* font, const AnsiString& text, bool bold = false) {
    TBitmap bitmap;
    bitmap.SetSize(8, 8);
    // Measures with a copy of the font on a separate canvas, so adding bold does not touch the
    // list's own font.
    bitmap.Canvas()->Font()->Assign(font);
    if (bold) {
        TFontStyles style;
        bitmap.Canvas()->Font()->SetStyle(style << fsBold);
    }
    return bitmap.Canvas()->TextWidth(text);
}

TEST_F(ListItems, TextsStandInTheirColumnsAfterTheMainText) {
    const AnsiString longer = "abcdefghijklmnopqrstuvwxyzabcdefghijkl";
    struct Case {
        const char* item;
        AnsiString main, second, third;
        // In the last case x rises to 150 for the empty second text, which adds no width, and then
        // to 200 for the third.
        int second_column, third_column;
        TColor inked;       // the colour of the text looked for
        // Serves as the lower bound of the check too; the upper bound allows 3 pixels more for the
        // blank edge of the first glyph.
        int starts_at_most; // where it starts: the larger of the column and the main text's end
    } cases[] = {
        {"second text at its column", "ab", "WW", "", 150, 0, kUnimportantText, 150},
        {"second text after a long main text", longer, "WW", "", 150, 0, kUnimportantText,
         2 + Width(list->Font(), longer)},
        {"third text right after the main text", "ab", "", "MM", 0, 0, clFuchsia,
         2 + Width(list->Font(), "ab")},
        {"third text at its column after an empty second", "ab", "", "MM", 150, 200, clFuchsia,
         200},
    };
    // Makes sure the long text ends well past column 150; otherwise the second case would pass by
    // the column alone.
    ASSERT_GT(2 + Width(list->Font(), longer), 170);
    for (const Case& c : cases) {
        // The record outlives each case, so everything from the case before has to go first.
        ListBoxDrawItemOptionsClear(options);
        options.MainText = c.main;
        options.SecondText = c.second;
        options.ThirdText = c.third;
        // Clearing gives the second and third texts the same colour; fuchsia makes the third one
        // recognisable.
        options.ThirdColor = clFuchsia;
        options.SecondColumn = c.second_column;
        options.ThirdColumn = c.third_column;
        list->Invalidate();
        auto grab = Grab();
        TRect ink = InkOf(grab.get(), Row(0, 0, 300), c.inked);
        ASSERT_FALSE(Empty(ink)) << c.item;
        // Glyphs start a pixel or two right of where they are drawn.
        EXPECT_GE(ink.Left - kLeft, c.starts_at_most) << c.item;
        EXPECT_LE(ink.Left - kLeft, c.starts_at_most + 3) << c.item;
    }
}

TEST_F(ListItems, BoldTextAndPicturesComeBeforeTheMainText) {
    TPicture picture;
    {
        TBitmap b;
        b.SetSize(10, 6);
        b.Canvas()->Brush()->SetColor(clLime);
        b.Canvas()->FillRect(Rect(0, 0, 10, 6));
        // The bitmap is gone at the end of this block, before anything is drawn; assigning a
        // graphic makes the picture keep a copy of its own.
        picture.SetGraphic(&b);
    }
    options.BoldText = "WW";
    options.MainText = "MM";
    // Differs from the scheme's text colour, in which the bold text is drawn, so the two can be
    // located separately in one row.
    options.MainColor = clBlue;
    options.FirstPicture = &picture;
    options.SecondPicture = &picture;
    list->Invalidate();
    auto grab = Grab();
    const int bold = Width(list->Font(), "WW", true);
    // If the bold face were no wider, the positions below could not show that the bold width was
    // the one used.
    EXPECT_GT(bold, Width(list->Font(), "WW"));
    // The bold text in the colour the item's state gave, from 2 pixels in.
    TRect b = InkOf(grab.get(), Row(0, 0, 300), kTextAreaText);
    ASSERT_FALSE(Empty(b));
    // Drawing starts at offset 2, and up to 2 more pixels are allowed for the blank edge of the
    // first glyph.
    EXPECT_LE(b.Left - kLeft, 4);
    // The two pictures side by side after it, centred on the item's middle.
    TRect pictures = InkOf(grab.get(), Row(0, 0, 300), clLime);
    EXPECT_EQ(pictures.Left - kLeft, 2 + bold);
    // Two pictures of 10 pixels with no gap between them.
    EXPECT_EQ(pictures.Width(), 20);
    // The row's middle is 8 and half the picture's height 3, so it starts 5 pixels below the row's
    // top.
    EXPECT_EQ(pictures.Top - kTop, kRow / 2 - 3);
    EXPECT_EQ(pictures.Height(), 6);
    // Then the main text in its colour.
    TRect m = InkOf(grab.get(), Row(0, 0, 300), clBlue);
    ASSERT_FALSE(Empty(m));
    // The text is drawn at 2 + bold + 20, after both pictures, and its ink may start up to 3
    // pixels later.
    EXPECT_GE(m.Left - kLeft, 2 + bold + 20);
    EXPECT_LE(m.Left - kLeft, 2 + bold + 23);
    // The canvas's font is as it was: the next item's text is not bold.
    EXPECT_FALSE(list->Canvas()->Font()->Style().Contains(fsBold));
}

TEST_F(ListItems, ItemHeightsFollowTheFontOfThemedBoxesAndCheckListBoxesOnly) {
    auto* combo = new IComboBox(form.get());
    combo->SetParent(form.get());
    combo->Font()->SetName("DejaVu Sans");
    combo->Font()->SetHeight(-20);
    list->Font()->SetHeight(-20);
    auto* plain = new TListBox(form.get());
    plain->SetParent(form.get());
    plain->Font()->SetHeight(-20);
    // Kept from before the call, as the plain list's height is expected not to move although its
    // font has changed.
    const int plain_height = plain->ItemHeight();
    auto* checks = new TCheckListBox(form.get());
    checks->SetParent(form.get());
    checks->Font()->SetName("DejaVu Sans");
    // Another size than the themed list's, so that each box can be seen to follow its own font.
    checks->Font()->SetHeight(-24);
    list->OnDrawItem = TDrawItemEvent();
    FixItemHeight(list);
    FixItemHeight(combo);
    FixItemHeight(plain);
    FixItemHeight(checks);
    // Null is accepted and does nothing.
    FixItemHeight(nullptr);
    EXPECT_EQ(list->ItemHeight(), FontItemHeight(list->Font()));
    EXPECT_GT(list->ItemHeight(), 20);
    EXPECT_EQ(checks->ItemHeight(), FontItemHeight(checks->Font()));
    EXPECT_GT(checks->ItemHeight(), 24);
    EXPECT_NE(checks->ItemHeight(), list->ItemHeight());
    EXPECT_EQ(combo->ItemHeight, FontItemHeight(combo->Font()));
    // The combo box had no handler, so turning on its own drawing installs MyDrawItem.
    EXPECT_TRUE(combo->OnDrawItem == TDrawItemEvent(combo, &IComboBox::MyDrawItem));
    EXPECT_EQ(plain->ItemHeight(), plain_height);
    // A window's own drawing handler stays.
    auto* own = new IComboBox(form.get());
    own->OnDrawItem = TDrawItemEvent(this, &ListItems::Draw);
    FixItemHeight(own);
    EXPECT_TRUE(own->OnDrawItem == TDrawItemEvent(this, &ListItems::Draw));
}

// Adds a combo box of font families to the fixture, together with the means to cut its face out of
// a grab and to draw the expected face for comparison.
class FamilyBox : public ListItems {
  public:
    // Stands in for the real draw handler during one grab: it draws nothing and keeps the
    // rectangle and state it is given.
    void Record(TWinControl*, int, const TRect& rect, TOwnerDrawState state) {
        face = rect;
        face_state = state;
    }

  protected:
    void SetUp() override {
        ListItems::SetUp();
        // Drops whatever font list an earlier test left, so the next line builds it anew from this
        // form's device context.
        FontsForget();
        InitFontList(form->Canvas()->Handle());
        box = new IComboBox(form.get());
        box->SetParent(form.get());
        box->SetBounds(kLeft, 120, 260, 24);
        // Drawn uses this value as its font height as well, so the reference follows it.
        box->ItemHeight = 18;
    }
    void TearDown() override {
        FontsForget();
        ListItems::TearDown();
    }
    // The face of the box as grabbed, and as the family's name drawn in a family.
    std::unique_ptr<TBitmap> Face(TBitmap* grab) {
        // Sized from face, so Record must have run before this is called; the same holds for
        // Drawn.
        auto shown = std::make_unique<TBitmap>();
        shown->SetSize(face.Width(), face.Height());
        // Both origins are screen positions; their difference is where the box's client area lies
        // within the form, and so within the grab.
        TPoint at = box->ClientOrigin();
        TPoint origin = form->ClientOrigin();
        for (int y = 0; y < face.Height(); y++)
            for (int x = 0; x < face.Width(); x++)
                shown->Canvas()->SetPixel(x, y,
                                          grab->Canvas()->Pixel(at.x - origin.x + face.Left + x,
                                                                at.y - origin.y + face.Top + y));
        return shown;
    }
    std::unique_ptr<TBitmap> Drawn(const AnsiString& text, const AnsiString& family,
                                   TColor background, TColor colour) {
        auto b = std::make_unique<TBitmap>();
        b->SetSize(face.Width(), face.Height());
        TCanvas* c = b->Canvas();
        c->Brush()->SetColor(background);
        c->FillRect(Rect(0, 0, face.Width(), face.Height()));
        // Assign copies the whole font, so the name, height and colour have to be set after it or
        // they would be overwritten.
        c->Font()->Assign(box->Font());
        c->Font()->SetName(family);
        // A positive height is that of the whole character cell, so a line of text fills the
        // item's 18 pixels.
        c->Font()->SetHeight(box->ItemHeight);
        c->Font()->SetColor(colour);
        // The offset of 2, 0 has to match the box's own drawing, since the comparison allows no
        // differing pixel.
        c->TextOut(2, 0, text);
        return b;
    }
    // How many pixels differ.
    static int Differing(TBitmap* a, TBitmap* b) {
        int n = 0;
        // Runs over the size of a, so both bitmaps must be equally large, as those from Face and
        // Drawn are.
        for (int y = 0; y < a->Height(); y++)
            for (int x = 0; x < a->Width(); x++)
                n += a->Canvas()->Pixel(x, y) != b->Canvas()->Pixel(x, y);
        return n;
    }
    IComboBox* box = nullptr;
    TRect face;
    TOwnerDrawState face_state = 0;
};

TEST_F(FamilyBox, EachFamilyIsDrawnInItsOwnFace) {
    FillFonts(box, nullptr, "DejaVu Serif", 0, false);
    EXPECT_EQ(box->Style(), csOwnerDrawFixed);
    const TDrawItemEvent installed = box->OnDrawItem;
    ASSERT_TRUE(installed);
    // Where the face lies and in which state it is drawn.
    box->OnDrawItem = TDrawItemEvent(this, &FamilyBox::Record);
    Grab();
    box->OnDrawItem = installed;
    // Fails when Record was not called or the face is too narrow to compare names on.
    ASSERT_GT(face.Width(), 100);
    // The state noted in that one grab sets the expected colours for all cases below.
    const bool selected = (face_state & odSelected) != 0;
    const TColor background = selected ? kSelectedBackground : kTextAreaBackground;
    const TColor text = selected ? kSelectedText : kTextAreaText;

    struct Case {
        const char* family;
        // A reference that must not match: it shows that the text's typeface really affects the
        // pixels being compared.
        const char* other; // the same name drawn in another family
        bool enabled;
    } cases[] = {
        {"DejaVu Serif", "DejaVu Sans", true},
        {"DejaVu Sans Mono", "DejaVu Serif", true},
        {"DejaVu Sans", "DejaVu Sans Mono", true},
        {"DejaVu Serif", "DejaVu Sans", false},
    };
    for (const Case& c : cases) {
        int at = -1;
        for (int i = 0; i < FontNames.Count(); i++)
            if (FontNames.Get(i) == c.family) at = i;
        ASSERT_GE(at, 0) << c.family;
        // The family at position n of FontNames is item n + 1 of the box, as the box has one entry
        // before the families.
        box->SetItemIndex(at + 1);
        box->SetEnabled(c.enabled);
        box->Invalidate();
        auto grab = Grab();
        auto shown = Face(grab.get());
        // A disabled box is expected to keep its background and change just the text colour.
        const TColor ink = c.enabled ? text : kUnimportantText;
        auto own = Drawn(c.family, c.family, background, ink);
        auto other = Drawn(c.family, c.other, background, ink);
        EXPECT_EQ(Differing(shown.get(), own.get()), 0) << c.family << " " << c.enabled;
        // More than 20 differing pixels rule out that the exact match above came from two families
        // that look alike or from a blank face.
        EXPECT_GT(Differing(shown.get(), other.get()), 20) << c.family << " " << c.enabled;
    }
    box->SetEnabled(true);
}

} // namespace
