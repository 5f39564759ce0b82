// Caption bars and header controls: the arrow mark, the expand box's clicks and pictures, the
// picture centred right of the caption, and header sections cutting their captions to fit.
#include "controls/iheader.h"

#include <gtest/gtest.h>

#include "controls/testpicture_testing.h"

#include <vector>

#include "controls/backdrop_testing.h"

namespace {

// Checks the drawing code by pixels and the controls by messages. The arrow is drawn straight onto
// a bitmap, while the two fixtures put a caption bar or a header on a form with a background
// picture. Their tests set state or send mouse messages, grab the form's image and look for a
// colour inside a rectangle. Each thing looked for has a colour of its own, so finding or missing
// that colour shows what was painted. Expected positions are worked out again from measured text,
// which keeps them independent of the font.
TEST(ArrowMark, UpAndDownTrianglesInTheirTwoColours) {
    TBitmap b;
    b.SetSize(40, 20);
    b.Canvas()->Brush()->SetColor(clBlack);
    b.Canvas()->FillRect(Rect(0, 0, 40, 20));
    // Green is neither arrow colour, so finding it at the end proves the pen was restored and not
    // just left over.
    b.Canvas()->Pen()->SetColor(clGreen);
    DrawArrowMark(b.Canvas(), true, 10, 10, 8, clWhite, clGray);
    DrawArrowMark(b.Canvas(), false, 30, 10, 9, clWhite, clGray); // 9 / 2 = 4, as 8
    TCanvas* c = b.Canvas();
    // Up: base (6..14, 14) and right side white, left side grey; the apex at (10, 6).
    EXPECT_EQ(c->Pixel(8, 14), clWhite);
    // Halfway along the right side, which runs from (14, 14) to the apex (10, 6).
    EXPECT_EQ(c->Pixel(12, 10), clWhite);
    EXPECT_EQ(c->Pixel(8, 10), clGray);
    EXPECT_EQ(c->Pixel(10, 12), clBlack); // an outline only
    // Down: top (26..34, 6) and left side grey, right side white; the point at (30, 14).
    EXPECT_EQ(c->Pixel(28, 6), clGray);
    EXPECT_EQ(c->Pixel(28, 10), clGray);
    // Halfway along the right side, from (34, 6) to the point (30, 14).
    EXPECT_EQ(c->Pixel(32, 10), clWhite);
    EXPECT_EQ(c->Pen()->Color(), clGreen); // the pen restored
}

class CaptionBar : public Backdrop {
  protected:
    void SetUp() override {
        Backdrop::SetUp();
        bar = new IHeader(form.get());
        bar->SetParent(form.get());
        bar->SetBounds(10, 10, 200, 24);
        // Without a bevel the caption and pictures are laid out from the bar's own edges, which
        // the centring test counts on.
        bar->SetBevelOuter(bvNone);
        // Needed for the tests: without it Paint leaves everything to the base panel and none of
        // the three pictures appears.
        bar->BackPicture = picture;
        using Pair = std::pair<DPicture*, TColor>;
        for (auto [p, colour] :
             {Pair{expand, clRed}, Pair{contract, clBlue}, Pair{close, clLime}}) {
            TBitmap b;
            // The centring test relies on this size, 8 wide and 6 high.
            b.SetSize(8, 6);
            b.Canvas()->Brush()->SetColor(colour);
            b.Canvas()->FillRect(Rect(0, 0, 8, 6));
            p->SetGraphic(&b);
        }
        bar->ExpandImage = expand;
        bar->ContractImage = contract;
        bar->CloseImage = close;
    }

  public:
    // Public because a test body is a derived class, and C++ lets it form &CaptionBar::Expanded
    // only for a public member.
    void Expanded(IHeader*, bool value) { events.push_back(value ? "expand" : "contract"); }
    void Closed(IHeader*, bool) { events.push_back("close"); }

  protected:
    void Click() {
        bar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        bar->Perform(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    }
    IHeader* bar = nullptr;
    TestPicture expand;
    TestPicture contract;
    TestPicture close;
    std::vector<std::string> events;
};

TEST_F(CaptionBar, AnExpandBoxTogglesSwapsItsPictureAndReportsTheNewState) {
    bar->IsExpandBox = true;
    bar->OnExpand = THeaderEvent(this, &CaptionBar::Expanded);
    // The bar's bounds in form coordinates: 10 + 200 and 10 + 24.
    TRect whole(10, 10, 210, 34);
    EXPECT_FALSE(Empty(InkOf(Grab().get(), whole, clRed)));
    Click();
    EXPECT_TRUE(bar->IsExpanded);
    auto grab = Grab();
    EXPECT_TRUE(Empty(InkOf(grab.get(), whole, clRed)));
    EXPECT_FALSE(Empty(InkOf(grab.get(), whole, clBlue)));
    Click();
    EXPECT_FALSE(bar->IsExpanded);
    EXPECT_EQ(events, (std::vector<std::string>{"expand", "contract"}));
}

TEST_F(CaptionBar, TheClosePictureWinsAndBothEventsComeOnRelease) {
    bar->IsExpandBox = true;
    bar->ShowCloseImage = true;
    bar->OnExpand = THeaderEvent(this, &CaptionBar::Expanded);
    bar->OnDoClose = THeaderEvent(this, &CaptionBar::Closed);
    auto grab = Grab();
    // The box is still contracted, so red would show here if the close picture did not win.
    EXPECT_TRUE(Empty(InkOf(grab.get(), TRect(10, 10, 210, 34), clRed)));
    Click();
    // One release gives both events, the close first, and the box still toggles although its
    // picture is hidden.
    EXPECT_EQ(events, (std::vector<std::string>{"close", "expand"}));
}

TEST_F(CaptionBar, ThePictureIsCentredRightOfTheCaptionOnTheCaptionLine) {
    bar->ShowCloseImage = true;
    bar->SetCaption("Folders");
    auto grab = Grab();
    TRect text = InkOf(grab.get(), TRect(10, 10, 210, 34), clBlack);
    TRect pic = InkOf(grab.get(), TRect(10, 10, 210, 34), clLime);
    ASSERT_FALSE(Empty(text));
    ASSERT_EQ(pic.Width(), 8);
    // The room runs from 5 + caption width + 5 to the bar's right edge.
    TCanvas measure;
    // Widths and heights match the bar's only when measured in the bar's font.
    measure.Font()->Assign(bar->Font());
    const int room_left = 10 + 5 + measure.TextWidth("Folders") + 5;
    EXPECT_EQ(pic.Left, (210 - room_left - 8) / 2 + room_left);
    const int h = measure.TextHeight("Folders");
    // With text 13 high the line starts at 10 + 12 - 6 = 16, and a picture 6 high at 16 + 7 / 2 =
    // 19. The halves are rounded in the same steps as in Paint.
    const int line_top = 10 + 24 / 2 - h / 2;
    EXPECT_EQ(pic.Top, (h - 6) / 2 + line_top);
    EXPECT_GT(pic.Left, text.Right);
}

class HeaderSections : public Backdrop {
  protected:
    void SetUp() override {
        Backdrop::SetUp();
        header = new IHeaderControl(form.get());
        header->SetParent(form.get());
        header->SetBounds(0, 0, 390, 20);
        header->BackPicture = picture;
        // One caption long enough to be cut, a short one, and a single character that cannot be
        // shortened.
        for (const char* caption : {"Subject of the message", "From", "W"}) {
            THeaderSection* s = header->Sections()->Add();
            s->SetText(caption);
        }
        // Comes after the picture and the sections are in place, as neither change switches the
        // sections to owner drawing by itself.
        header->CheckOwnerDraw();
    }
    IHeaderControl* header = nullptr;
};

TEST_F(HeaderSections, CaptionsAreCutWithDotsToFitTheSectionLessItsMargins) {
    TCanvas measure;
    measure.Font()->Assign(header->Font());
    struct Case {
        int width;
        int arrow;
    };
    // The rooms are 48, 39, 188 and 69 pixels, with both arrow directions covered.
    for (const Case& c : {Case{60, 0}, Case{60, 2}, Case{200, 0}, Case{90, 1}}) {
        header->Sections()->Items(0)->SetWidth(c.width);
        header->SetArrow(0, c.arrow);
        auto grab = Grab();
        // With an arrow the search stops 14 pixels before the section's end, because the mark
        // begins 13 before it.
        TRect ink = InkOf(grab.get(), TRect(1, 1, c.width - (c.arrow ? 14 : 0), 19), clBlack);
        ASSERT_FALSE(Empty(ink)) << c.width;
        const int room = c.width - 12 - (c.arrow ? 9 : 0);
        // Text and dots stand from 6 on and fit in the room.
        EXPECT_LE(ink.Right, 6 + room) << c.width << " " << c.arrow;
        // Only a caption that fits whole must reach its full width; the 2 pixels allow for ink
        // ending short of the measured width.
        if (measure.TextWidth("Subject of the message") <= room) {
            EXPECT_GE(ink.Right, 6 + measure.TextWidth("Subject of the message") - 2);
        }
    }
}

TEST_F(HeaderSections, AOneCharacterCaptionIsNeverCutAndSection100HasNoArrow) {
    // Width 12 leaves room 0, so only the one-character limit keeps the caption from being cut.
    header->Sections()->Items(2)->SetWidth(12);
    // 100 and -1 lie just outside the accepted range of 0 to 99.
    header->SetArrow(100, 1);
    header->SetArrow(-1, 1);
    auto grab = Grab();
    TRect r = header->SectionRect(2);
    // The "W" itself, not dots (a cut caption would end in three dots after one character).
    TRect ink = InkOf(grab.get(), TRect(r.Left, 1, 390, 19), clBlack);
    EXPECT_NEAR(ink.Left, r.Left + 6, 1);
    EXPECT_LE(ink.Right, r.Right);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(header->ArrowState[i], 0);
}

TEST_F(HeaderSections, SectionStylesFollowArrowsColourAndPicture) {
    header->BackPicture = nullptr;
    header->CheckOwnerDraw();
    EXPECT_EQ(header->Sections()->Items(1)->Style(), hsText);
    header->SetArrow(1, 1);
    EXPECT_EQ(header->Sections()->Items(1)->Style(), hsOwnerDraw);
    // An arrow changes only its own section, whereas the colour set next changes the others too.
    EXPECT_EQ(header->Sections()->Items(0)->Style(), hsText);
    header->SetBColor(clAqua);
    EXPECT_EQ(header->Sections()->Items(0)->Style(), hsOwnerDraw);
    auto grab = Grab();
    EXPECT_EQ(grab->Canvas()->Pixel(100, 3), clAqua);
}

TEST_F(HeaderSections, ASectionNarrowedByItsEdgeCutsItsCaptionAsOneSetThatWide) {
    header->Sections()->Items(0)->SetWidth(200);
    Grab();
    // Presses on the right edge of section 0, at x = 200, and drags it to 80 in steps of 20, so
    // the section is narrowed several times.
    header->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 5));
    for (int x = 180; x >= 80; x -= 20)
        header->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, 5));
    header->Perform(WM_LBUTTONUP, 0, MAKELPARAM(80, 5));
    EXPECT_EQ(header->Sections()->Items(0)->Width(), 80);
    auto dragged = Grab();
    TRect ink = InkOf(dragged.get(), TRect(1, 1, 80, 19), clBlack);
    ASSERT_FALSE(Empty(ink));
    EXPECT_LE(ink.Right, 6 + 80 - 12);
    // Goes back to 200 and paints there first, so that the second image also comes from narrowing
    // a section already drawn wide.
    header->Sections()->Items(0)->SetWidth(200);
    Grab();
    header->Sections()->Items(0)->SetWidth(80);
    auto set = Grab();
    EXPECT_TRUE(SameIn(dragged.get(), set.get(), TRect(0, 0, 390, 20)));
}

} // namespace
