// The tree view that draws its own lines, read back from grabs of a shown form: when its own
// drawing handlers are in and never over the owner's; the connecting lines and expand boxes
// of open and closed nodes; selected lines in the highlight colours; extra columns at the
// right end, cut at the edge and never left of the line's left edge plus 50; an empty tree
// showing only its erased picture; the background picture fixed to the form's grid.
#include "controls/itreeview.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "controls/backdrop_testing.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/scrollpos.h"

namespace {

constexpr TColor kGrey = static_cast<TColor>(0x808080);

TColor Rgb(TColor c) {
    return static_cast<TColor>(ColorToRGB(c));
}

class OwnerHandlers : public TObject {
  public:
    void Item(TCustomTreeView*, TTreeNode*, TCustomDrawState, bool&) {}
    void Control(TCustomTreeView*, const TRect&, bool&) {}
};

TEST(ITreeViewOwnerDraw, OwnHandlersOnlyWithOwnColoursOrAPictureAndNeverOverTheOwners) {
    ITreeView tree(nullptr);
    EXPECT_FALSE(tree.OnAdvancedCustomDrawItem);
    EXPECT_FALSE(tree.OnAdvancedCustomDraw);
    tree.SetBColor(clRed);
    EXPECT_TRUE(tree.OnAdvancedCustomDrawItem);
    EXPECT_TRUE(tree.OnAdvancedCustomDraw);
    tree.SetBColor(clHighlight);
    EXPECT_FALSE(tree.OnAdvancedCustomDrawItem);
    EXPECT_FALSE(tree.OnAdvancedCustomDraw);
    tree.SetFColor(clBlue);
    EXPECT_TRUE(tree.OnAdvancedCustomDrawItem);
    tree.SetFColor(clHighlightText);
    DPicture* picture = new DPicture;
    tree.SetBImage(picture);
    EXPECT_TRUE(tree.OnAdvancedCustomDrawItem);
    tree.SetBImage(nullptr);
    EXPECT_FALSE(tree.OnAdvancedCustomDrawItem);
    DPicture::Release(picture);

    // An owner's handlers, plain ones here, stay whatever the colours do.
    OwnerHandlers owner;
    tree.OnCustomDrawItem = TTVCustomDrawItemEvent(&owner, &OwnerHandlers::Item);
    tree.OnCustomDraw = TTVCustomDrawEvent(&owner, &OwnerHandlers::Control);
    tree.SetBColor(clRed);
    EXPECT_FALSE(tree.OnAdvancedCustomDrawItem);
    EXPECT_FALSE(tree.OnAdvancedCustomDraw);
    EXPECT_TRUE(tree.OnCustomDrawItem);
    tree.SetBColor(clHighlight);
    EXPECT_TRUE(tree.OnCustomDrawItem);
    EXPECT_TRUE(tree.OnCustomDraw);
}

// A tree on the backdrop form: a (a1, a2 (a21)), b.
class TreeBackdrop : public Backdrop {
  protected:
    void SetUp() override {
        Backdrop::SetUp();
        tree = new ITreeView(form.get());
        tree->SetParent(form.get());
        tree->SetBounds(20, 20, 240, 200);
        tree->SetColor(clWhite);
        tree->Font()->SetColor(clBlack);
        a = tree->Items()->Add(nullptr, "a");
        b = tree->Items()->Add(a, "b");
        a1 = tree->Items()->AddChild(a, "a1");
        a2 = tree->Items()->AddChild(a, "a2");
        a21 = tree->Items()->AddChild(a2, "a21");
    }
    // A grab's pixel at a client point of the tree.
    TColor At(TBitmap* grab, int x, int y) {
        return grab->Canvas()->Pixel(tree->Left() + x, tree->Top() + y);
    }
    // A rectangle of the tree's client area in the form's client coordinates.
    TRect OnForm(const TRect& r) {
        return TRect(r.Left + tree->Left(), r.Top + tree->Top(), r.Right + tree->Left(),
                     r.Bottom + tree->Top());
    }
    static int Middle(const TRect& r) { return (r.Top + r.Bottom) / 2; }
    ITreeView* tree = nullptr;
    TTreeNode *a = nullptr, *b = nullptr, *a1 = nullptr, *a2 = nullptr, *a21 = nullptr;
};

TEST_F(TreeBackdrop, StalksAndBoxesOfOpenAndClosedNodes) {
    tree->SetBColor(clRed);
    a->Expand(false);
    auto grab = Grab();
    const int indent = tree->Indent();
    const TRect ra = a->DisplayRect(false);
    const TRect ra1 = a1->DisplayRect(false);
    const TRect ra2 = a2->DisplayRect(false);
    const TRect rb = b->DisplayRect(false);
    const int x0 = ra.Left + 5;          // the roots' stalk
    const int x1 = ra.Left + indent + 5; // their children's

    // a: an open box, a minus and no plus; no line above the first node.
    EXPECT_EQ(At(grab.get(), x0 - 4, Middle(ra)), Rgb(kGrey)) << "the box's frame";
    EXPECT_EQ(At(grab.get(), x0 - 3, Middle(ra) - 3), Rgb(clWhite));
    EXPECT_EQ(At(grab.get(), x0 + 2, Middle(ra)), Rgb(clBlack)) << "the minus";
    EXPECT_EQ(At(grab.get(), x0, Middle(ra) - 2), Rgb(clWhite)) << "no plus: open";
    EXPECT_NE(At(grab.get(), x0, ra.Top), Rgb(kGrey)) << "the first node: no line above";
    // a's next sibling b: a line from below the box down through a1's and a2's lines.
    EXPECT_EQ(At(grab.get(), x0, Middle(ra) + 7), Rgb(kGrey));
    EXPECT_EQ(At(grab.get(), x0, Middle(ra1)), Rgb(kGrey)) << "the ancestor's line";
    EXPECT_EQ(At(grab.get(), x0, Middle(ra2)), Rgb(kGrey));
    // a1: no children: a line from its stalk to the right at the middle, and down to a2.
    EXPECT_EQ(At(grab.get(), x1 + 4, Middle(ra1)), Rgb(kGrey));
    EXPECT_EQ(At(grab.get(), x1, ra1.Bottom - 1), Rgb(kGrey));
    // a2: closed with a child: a plus; the last child: no line below the box.
    EXPECT_EQ(At(grab.get(), x1, Middle(ra2) - 2), Rgb(clBlack)) << "the plus";
    EXPECT_NE(At(grab.get(), x1, ra2.Bottom - 1), Rgb(kGrey)) << "the last child";
    // b: the last root, no children: a line from the top to the middle, none below.
    EXPECT_EQ(At(grab.get(), x0, rb.Top + 1), Rgb(kGrey));
    EXPECT_EQ(At(grab.get(), x0 + 4, Middle(rb)), Rgb(kGrey));
    EXPECT_NE(At(grab.get(), x0, rb.Bottom - 2), Rgb(kGrey));

    // Closing a: a plus, and b moves up to the second line.
    a->Collapse(false);
    auto closed = Grab();
    EXPECT_EQ(b->DisplayRect(false).Top, ra.Bottom);
    EXPECT_EQ(At(closed.get(), x0, Middle(ra) - 2), Rgb(clBlack)) << "the plus";
    EXPECT_EQ(At(closed.get(), x0 + 4, Middle(ra1)), Rgb(kGrey)) << "b's line now";
}

TEST_F(TreeBackdrop, TheSelectedLineTakesTheHighlightColoursFromItsTextOn) {
    tree->SetBColor(clRed);
    tree->SetFColor(clYellow);
    tree->SetSelected(b);
    auto grab = Grab();
    const TRect rb = b->DisplayRect(false);
    const TRect ra = a->DisplayRect(false);
    const int text_start = rb.Left + 11;
    EXPECT_EQ(At(grab.get(), text_start + 1, rb.Top + 1), Rgb(clRed));
    EXPECT_EQ(At(grab.get(), rb.Right - 2, rb.Bottom - 2), Rgb(clRed));
    EXPECT_EQ(At(grab.get(), text_start - 2, rb.Top + 1), Rgb(clWhite)) << "left of the text";
    EXPECT_EQ(At(grab.get(), ra.Right - 2, ra.Top + 1), Rgb(clWhite)) << "not selected";
    EXPECT_FALSE(Empty(InkOf(grab.get(), OnForm(rb), clYellow))) << "the text";
    EXPECT_FALSE(Empty(InkOf(grab.get(), OnForm(ra), clBlack)));
}

// A node's image of the tree's list stands 3 pixels after the lines, centred on its line, and
// its text follows 5 pixels after the image; a node without one keeps its text where it was.
TEST_F(TreeBackdrop, ANodesImageStandsBeforeItsText) {
    TImageList images(nullptr);
    TBitmap image;
    image.SetSize(16, 16);
    image.Canvas()->Brush()->SetColor(clLime);
    image.Canvas()->FillRect(Rect(0, 0, 16, 16));
    images.AddMasked(&image, clNone);
    tree->SetBColor(clRed); // the tree draws its lines itself
    tree->SetImages(&images);
    // b, not the selected line a, shows the image: its text is drawn in the tree's colour.
    b->SetImageIndex(0);
    a->SetImageIndex(-1);
    tree->SetSelected(a);
    auto grab = Grab();
    const TRect ra = OnForm(b->DisplayRect(false));
    const TRect rb = OnForm(a->DisplayRect(false));
    const int lines_end = ra.Left + 11; // where a root's text starts without an image
    const TRect shown = InkOf(grab.get(), ra, clLime);
    EXPECT_EQ(shown.Left, lines_end + 3);
    EXPECT_EQ(shown.Right - shown.Left, 16);
    EXPECT_EQ(shown.Bottom - shown.Top, std::min(16, ra.Bottom - ra.Top));
    EXPECT_LE(std::abs((shown.Top + shown.Bottom) / 2 - (ra.Top + ra.Bottom) / 2), 1);
    // The text 5 pixels after the image (and its own 3 pixels in).
    const TRect text = InkOf(grab.get(), TRect(shown.Right, ra.Top, ra.Right, ra.Bottom), clBlack);
    ASSERT_FALSE(Empty(text));
    EXPECT_GE(text.Left, shown.Right + 5);
    EXPECT_LE(text.Left, shown.Right + 5 + 3 + 2);
    // a has no image: no image colour, and its text (in the highlight text colour) starts
    // right after the lines.
    EXPECT_TRUE(Empty(InkOf(grab.get(), rb, clLime)));
    const TRect a_text =
        InkOf(grab.get(), TRect(lines_end, rb.Top, rb.Right, rb.Bottom), Rgb(clHighlightText));
    ASSERT_FALSE(Empty(a_text));
    EXPECT_LE(a_text.Left, lines_end + 3 + 2);
}

// Columns as a table: widths that fit stand right-aligned; too wide ones start at the left
// edge plus 50 and are cut at the right edge.
class Columns : public TObject {
  public:
    std::vector<int> widths;
    std::vector<std::string> texts;
    int calls = 0;
    void Get(TTreeNode*, int max_count, int max_text_length, int& count, ExtraColumnData* columns) {
        EXPECT_EQ(max_count, 50);
        EXPECT_EQ(max_text_length, 200);
        ++calls;
        count = static_cast<int>(widths.size());
        for (int i = 0; i < count; ++i) {
            columns[i].column_width = widths[static_cast<std::size_t>(i)];
            std::strcpy(columns[i].column_text, texts[static_cast<std::size_t>(i)].c_str());
        }
    }
};

TEST_F(TreeBackdrop, ExtraColumnsStandAtTheRightEndAndAreCutAtTheEdge) {
    Columns columns;
    tree->OnGetExtraColumns = TGetExtraColumnsEvent(&columns, &Columns::Get);
    tree->SetBColor(clRed);
    // b: not selected (the first node takes the selection with the focus), in the font colour.
    b->SetText("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    Grab();
    const TRect line = b->DisplayRect(false);
    ASSERT_GT(line.Right - line.Left, 150);
    struct Case {
        std::vector<int> widths;
        int start; // where the columns start, from the line's left edge
    } cases[] = {
        {{40, 60}, line.Right - line.Left - 100},
        {{150, 150}, 50},
    };
    for (const Case& c : cases) {
        columns.widths = c.widths;
        columns.texts = {"WWWWWWWWWWWWWWWWWWWW", "WWWWWWWWWWWWWWWWWWWW"};
        tree->Invalidate();
        auto grab = Grab();
        const int start = line.Left + c.start;
        const TRect first = InkOf(
            grab.get(), OnForm(TRect(start, line.Top, start + c.widths[0], line.Bottom)), clBlack);
        ASSERT_FALSE(Empty(first)) << c.start;
        EXPECT_GE(first.Left, tree->Left() + start + 3) << "3 pixels in";
        EXPECT_LE(first.Left, tree->Left() + start + 5);
        // The node's own text ends before the columns: between its text and the first column
        // lies a gap of at least the column's 3 pixels.
        const TRect own =
            InkOf(grab.get(), OnForm(TRect(line.Left, line.Top, start, line.Bottom)), clBlack);
        ASSERT_FALSE(Empty(own));
        EXPECT_LE(own.Right, tree->Left() + start);
        // Nothing past the line's right edge.
        EXPECT_TRUE(Empty(InkOf(grab.get(),
                                TRect(tree->Left() + tree->Width(), tree->Top() + line.Top,
                                      tree->Left() + tree->Width() + 20, tree->Top() + line.Bottom),
                                clBlack)));
    }

    // A line no wider than 50 pixels asks for no columns.
    tree->SetWidth(50);
    columns.calls = 0;
    Grab();
    EXPECT_LE(b->DisplayRect(false).Right - b->DisplayRect(false).Left, 50);
    EXPECT_EQ(columns.calls, 0);
}

TEST_F(TreeBackdrop, AnEmptyTreeShowsOnlyItsErasedPicture) {
    tree->Items()->Clear();
    tree->SetBImage(picture);
    auto grab = Grab();
    EXPECT_TRUE(PictureIn(grab.get(), TRect(30, 30, 240, 200)));
}

TEST_F(TreeBackdrop, ThePictureLiesBehindTheLinesOnTheFormsGrid) {
    tree->SetBImage(picture);
    a->Expand(false);
    auto grab = Grab();
    const TRect ra1 = a1->DisplayRect(false);
    // Right of a1's short text, and below the last line: the form's picture.
    EXPECT_TRUE(
        PictureIn(grab.get(), OnForm(TRect(ra1.Left + 120, ra1.Top, ra1.Right - 4, ra1.Bottom))));
    const TRect rb = b->DisplayRect(false);
    EXPECT_TRUE(PictureIn(grab.get(),
                          OnForm(TRect(rb.Left + 4, rb.Bottom + 2, rb.Right - 4, rb.Bottom + 40))));
    EXPECT_FALSE(Empty(InkOf(grab.get(), OnForm(ra1), clBlack))) << "the text over it";

    // A selected line is covered with the highlight picture (here a plain red one).
    TBitmap red;
    red.SetSize(8, 8);
    red.Canvas()->Brush()->SetColor(clRed);
    red.Canvas()->FillRect(TRect(0, 0, 8, 8));
    DPicture* highlight = new DPicture;
    highlight->SetGraphic(&red);
    tree->SetHImage(highlight);
    tree->SetSelected(a1);
    auto selected = Grab();
    EXPECT_EQ(At(selected.get(), ra1.Right - 10, ra1.Top + 1), Rgb(clRed));
    EXPECT_TRUE(
        PictureIn(selected.get(), OnForm(TRect(rb.Left + 120, rb.Top, rb.Right - 4, rb.Bottom))));
    tree->SetHImage(nullptr);
    DPicture::Release(highlight);
}

class Expansions : public TObject {
  public:
    int heard = 0;
    void Expanding(TObject*, TTreeNode*, bool&) { ++heard; }
};

// With a picture when its window is made, the tree switches its drawing off while a node
// opens or closes and on again after it, in place of the handlers set before.
TEST_F(TreeBackdrop, WithAPictureAtItsWindowsMakingTheTreeHoldsItsDrawingWhileANodeOpens) {
    Expansions owner;
    tree->OnExpanding = TTVExpandingEvent(&owner, &Expansions::Expanding);
    tree->SetBImage(picture);
    Grab();
    a->Expand(false);
    EXPECT_EQ(owner.heard, 0) << "replaced";
    EXPECT_TRUE(a->Expanded());
    auto open = Grab();
    const TRect ra1 = a1->DisplayRect(false);
    ASSERT_GT(ra1.Bottom, ra1.Top);
    EXPECT_FALSE(Empty(InkOf(open.get(), OnForm(ra1), clBlack))) << "drawn again after it";
    a->Collapse(false);
    auto closed = Grab();
    EXPECT_TRUE(Empty(
        InkOf(closed.get(), OnForm(TRect(ra1.Left + 30, ra1.Top, ra1.Right, ra1.Bottom)), clBlack)))
        << "b's short text only";
}

TEST_F(TreeBackdrop, ThePictureScrollsWithTheLines) {
    tree->SetBImage(picture);
    for (int i = 0; i < 40; ++i)
        tree->Items()->Add(nullptr, "n");
    Grab();
    int x = 0;
    int y = 0;
    tree->GetOffsets(nullptr, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    tree->Items()->Item(tree->Items()->Count() - 1)->MakeVisible();
    auto scrolled = Grab();
    const int lines = GetScrollPos(tree->Handle(), SB_VERT);
    ASSERT_GT(lines, 0);
    TTreeNode* first = tree->TopItem();
    ASSERT_NE(first, nullptr);
    const TRect line = first->DisplayRect(false);
    const int h = line.Bottom - line.Top;
    tree->GetOffsets(nullptr, x, y);
    EXPECT_EQ(y, -lines * h);
    // Right of the short texts, the picture shows moved up with the content.
    const TRect area = OnForm(TRect(line.Left + 60, line.Top, line.Right - 20, line.Bottom));
    for (int py = area.Top; py < area.Bottom; ++py)
        for (int px = area.Left; px < area.Right; ++px)
            ASSERT_EQ(scrolled->Canvas()->Pixel(px, py), Tiled(px, py + lines * h))
                << px << "," << py;
}

} // namespace
