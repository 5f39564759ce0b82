// Tests of the label as a person sees it in a grab of its form: every line of its caption
// drawn on a band of its own, words wrapped at its width and never cut, the lines placed by
// Alignment and Layout, its size taken from its text, and a Transparent label that leaves what
// lies behind it and draws only its text.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

namespace {

constexpr TColor kInk = static_cast<TColor>(0x0000C8);     // RGB(200, 0, 0)
constexpr TColor kPaper = static_cast<TColor>(0xF0FFF0);   // RGB(240, 255, 240)
constexpr TColor kPanel = static_cast<TColor>(0x904010);   // RGB(16, 64, 144)
constexpr TColor kPicture = static_cast<TColor>(0x20B0F0); // RGB(240, 176, 32)

bool Near(TColor a, TColor b) {
    auto x = static_cast<unsigned>(ColorToRGB(a)), y = static_cast<unsigned>(ColorToRGB(b));
    auto close = [](int p, int q) { return p - q <= 70 && q - p <= 70; };
    return close(GetRValue(x), GetRValue(y)) && close(GetGValue(x), GetGValue(y)) &&
           close(GetBValue(x), GetBValue(y));
}

// What the grab shows of a rectangle: the rows and columns that hold ink.
struct Ink {
    std::vector<bool> rows, columns;
    int pixels = 0;
    // Runs of rows with ink: the lines of text.
    int Bands() const {
        int n = 0;
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i] && (i == 0 || !rows[i - 1])) n++;
        return n;
    }
    int First(const std::vector<bool>& v) const {
        for (size_t i = 0; i < v.size(); i++)
            if (v[i]) return static_cast<int>(i);
        return -1;
    }
    int Last(const std::vector<bool>& v) const {
        for (size_t i = v.size(); i > 0; i--)
            if (v[i - 1]) return static_cast<int>(i - 1);
        return -1;
    }
};

class LabelShown : public testing::Test {
  protected:
    void SetUp() override {
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 420, 320);
        form->SetColor(kPaper);
        label = new TLabel(form.get());
        label->SetParent(form.get());
        label->Font()->SetColor(kInk);
        label->SetColor(kPaper);
        label->SetLeft(10);
        label->SetTop(10);
    }
    std::unique_ptr<TBitmap> Grab() {
        form->Show();
        Application->ProcessMessages();
        Application->ProcessMessages();
        return std::unique_ptr<TBitmap>(form->GetFormImage());
    }
    // The ink of the colour in the rectangle of the form's client area; with a background,
    // every pixel that is not of the background (the smoothed edges of the text too).
    static Ink InkOf(TBitmap* grab, const TRect& r, TColor colour = kInk,
                     TColor background = clNone) {
        Ink ink;
        ink.rows.assign(static_cast<size_t>(r.Bottom - r.Top), false);
        ink.columns.assign(static_cast<size_t>(r.Right - r.Left), false);
        auto differs = [&](TColor pixel) {
            auto p = static_cast<unsigned>(pixel), b = static_cast<unsigned>(background);
            auto far = [](int x, int y) { return x - y > 40 || y - x > 40; };
            return far(GetRValue(p), GetRValue(b)) || far(GetGValue(p), GetGValue(b)) ||
                   far(GetBValue(p), GetBValue(b));
        };
        for (int y = r.Top; y < r.Bottom; y++)
            for (int x = r.Left; x < r.Right; x++)
                if (background == clNone ? Near(grab->Canvas()->Pixel(x, y), colour)
                                         : differs(grab->Canvas()->Pixel(x, y))) {
                    ink.rows[static_cast<size_t>(y - r.Top)] = true;
                    ink.columns[static_cast<size_t>(x - r.Left)] = true;
                    ink.pixels++;
                }
        return ink;
    }
    // The text's rows and columns on the paper.
    static Ink Text(TBitmap* grab, const TRect& r) { return InkOf(grab, r, kInk, kPaper); }
    TRect LabelRect() const {
        return TRect(label->Left(), label->Top(), label->Left() + label->Width(),
                     label->Top() + label->Height());
    }
    std::unique_ptr<TForm> form;
    TLabel* label = nullptr;
};

TEST_F(LabelShown, EveryLineOfTheCaptionIsDrawnOnABandOfItsOwn) {
    struct Case {
        const char* caption;
        int lines;
    };
    const Case cases[] = {
        {"One line only", 1},
        {"First line\r\nSecond line\r\nThird line", 3},
        {"First line\nSecond line", 2},
        {"First line\rSecond line\rThird line\rFourth", 4},
        // An empty line between two paragraphs keeps its room: two bands, three lines high.
        {"Paragraph one\r\n\r\nParagraph two", 2},
    };
    for (const Case& c : cases) {
        label->SetCaption(c.caption);
        auto grab = Grab();
        Ink ink = Text(grab.get(), TRect(0, 0, 420, 320));
        EXPECT_EQ(ink.Bands(), c.lines) << c.caption;
        // AutoSize holds every line: no ink outside the label.
        Ink inside = Text(grab.get(), LabelRect());
        EXPECT_EQ(inside.pixels, ink.pixels) << c.caption;
    }
    // The blank line between the paragraphs takes a line's height.
    label->SetCaption("Paragraph one\r\nParagraph two");
    const int two = label->Height();
    label->SetCaption("Paragraph one\r\n\r\nParagraph two");
    EXPECT_GT(label->Height(), two + two / 4);
}

TEST_F(LabelShown, AutoSizeTakesTheWidestLineAndEveryLine) {
    label->SetCaption("Short");
    const int one_width = label->Width();
    const int one_height = label->Height();
    EXPECT_GT(one_width, 0);
    label->SetCaption("Short\r\nA much longer second line\r\nShort");
    EXPECT_GT(label->Width(), 3 * one_width);
    EXPECT_EQ(label->Height(), 3 * one_height);
    auto grab = Grab();
    Ink ink = Text(grab.get(), LabelRect());
    // The widest line reaches the label's right part.
    EXPECT_GT(ink.Last(ink.columns), label->Width() - 12);
}

TEST_F(LabelShown, WordWrapBreaksALongParagraphAtTheWidthAndCutsNothing) {
    const char* paragraph = "Restore all the default color schemes? You will lose any schemes "
                            "you have created yourself, and this cannot be undone.";
    // Without WordWrap the paragraph is one line, as wide as it needs.
    label->SetCaption(paragraph);
    const int long_width = label->Width();
    EXPECT_EQ(Text(Grab().get(), TRect(0, 0, 420, 320)).Bands(), 1);

    label->SetWordWrap(true);
    label->SetWidth(160);
    EXPECT_EQ(label->Width(), 160);
    auto grab = Grab();
    Ink all = Text(grab.get(), TRect(0, 0, 420, 320));
    Ink inside = Text(grab.get(), LabelRect());
    // At least as many lines as the width needs, every one inside the label.
    EXPECT_GE(all.Bands(), (long_width + 159) / 160);
    EXPECT_EQ(inside.pixels, all.pixels);
    EXPECT_LE(all.Last(all.columns), 10 + 160);

    // A fixed size keeps its height; the lines still break at the width.
    label->SetAutoSize(false);
    label->SetBounds(10, 10, 240, 200);
    EXPECT_EQ(label->Height(), 200);
    Ink wide = Text(Grab().get(), TRect(0, 0, 420, 320));
    EXPECT_LT(wide.Bands(), all.Bands());
    EXPECT_GE(wide.Bands(), 2);

    // A word wider than the label stands alone on its line and is drawn whole.
    label->SetAutoSize(true);
    label->SetWordWrap(true);
    label->SetBounds(10, 10, 40, 20);
    label->SetCaption("Incomprehensibilities ok");
    EXPECT_EQ(Text(Grab().get(), TRect(0, 0, 420, 320)).Bands(), 2);
}

TEST_F(LabelShown, AlignmentAndLayoutPlaceTheLines) {
    label->SetAutoSize(false);
    label->SetBounds(10, 10, 300, 120);
    label->SetCaption("Ab\r\nAbcd");
    struct Case {
        TAlignment alignment;
        TTextLayout layout;
        // Where the ink lies: 0 at the start, 1 in the middle, 2 at the end.
        int across, down;
    };
    const Case cases[] = {
        {taLeftJustify, tlTop, 0, 0},     {taCenter, tlCenter, 1, 1},
        {taRightJustify, tlBottom, 2, 2}, {taCenter, tlTop, 1, 0},
        {taLeftJustify, tlBottom, 0, 2},
    };
    for (const Case& c : cases) {
        label->SetAlignment(c.alignment);
        label->SetLayout(c.layout);
        Ink ink = Text(Grab().get(), LabelRect());
        const int mid_x = (ink.First(ink.columns) + ink.Last(ink.columns)) / 2;
        const int mid_y = (ink.First(ink.rows) + ink.Last(ink.rows)) / 2;
        EXPECT_EQ(mid_x * 3 / 300, c.across) << c.alignment << "/" << c.layout << " x " << mid_x;
        EXPECT_EQ(mid_y * 3 / 120, c.down) << c.alignment << "/" << c.layout << " y " << mid_y;
        EXPECT_EQ(ink.Bands(), 2);
    }
}

TEST_F(LabelShown, ATransparentLabelLeavesWhatIsBehindItAndDrawsItsText) {
    // A panel, and on it a picture, behind two labels of a different colour.
    auto* panel = new TPanel(form.get());
    panel->SetParent(form.get());
    panel->SetBounds(0, 0, 420, 320);
    panel->SetBevelOuter(bvNone);
    panel->SetColor(kPanel);
    auto* image = new TImage(form.get());
    image->SetParent(panel);
    image->SetBounds(0, 150, 420, 100);
    TBitmap picture;
    picture.SetSize(420, 100);
    picture.Canvas()->Brush()->SetColor(kPicture);
    picture.Canvas()->FillRect(TRect(0, 0, 420, 100));
    image->Picture()->SetGraphic(&picture);
    label->SetParent(panel);
    auto* over_picture = new TLabel(form.get());
    over_picture->SetParent(panel);
    over_picture->Font()->SetColor(kInk);
    over_picture->SetColor(kPaper);
    over_picture->SetCaption("Over the picture\r\nand its second line");
    over_picture->SetLeft(20);
    over_picture->SetTop(170);
    over_picture->BringToFront();
    label->SetCaption("Over the panel\r\nand its second line");
    const TRect on_panel = LabelRect();
    const TRect on_picture(20, 170, 20 + over_picture->Width(), 170 + over_picture->Height());

    // Opaque: the labels' own colour fills their boxes.
    {
        auto grab = Grab();
        EXPECT_GT(InkOf(grab.get(), on_panel, kPaper).pixels, on_panel.Width() * 2);
        EXPECT_GT(InkOf(grab.get(), on_picture, kPaper).pixels, on_picture.Width() * 2);
    }
    // Transparent: none of the labels' colour; the panel and the picture show around the
    // text, and both lines of each are drawn.
    label->Transparent = true;
    over_picture->Transparent = true;
    label->Invalidate();
    over_picture->Invalidate();
    auto grab = Grab();
    struct Case {
        TRect r;
        TColor behind;
    };
    for (const Case& c : {Case{on_panel, kPanel}, Case{on_picture, kPicture}}) {
        EXPECT_EQ(InkOf(grab.get(), c.r, kPaper).pixels, 0);
        const int area = c.r.Width() * c.r.Height();
        EXPECT_GT(InkOf(grab.get(), c.r, c.behind).pixels, area / 2);
        EXPECT_EQ(InkOf(grab.get(), c.r, kInk, c.behind).Bands(), 2);
    }
}

TEST_F(LabelShown, ADisabledLabelIsGreyed) {
    label->SetCaption("Greyed when disabled");
    EXPECT_GT(InkOf(Grab().get(), LabelRect()).pixels, 20);
    label->SetEnabled(false);
    auto grab = Grab();
    EXPECT_EQ(InkOf(grab.get(), LabelRect()).pixels, 0);
    EXPECT_GT(InkOf(grab.get(), LabelRect(), clGrayText).pixels, 20);
}

} // namespace
