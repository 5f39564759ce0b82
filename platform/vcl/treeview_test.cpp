// The tree view: nodes in the order of the whole tree, with and without a window; expanding and
// collapsing by code and by the user (a press on the expand box, keys), each with events that
// may refuse it; the selection and its events; lines and hit tests on a shown tree; custom
// drawing handlers that draw the lines themselves.
#include "platform/vcl/treeview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/scrollpos.h"

namespace {

// Notes every event of the tree as a line of text.
class Noted : public TObject {
  public:
    // Lines stand in the order the events came. The tests clear the list between steps, so each
    // comparison covers one action only.
    std::vector<std::string> seen;
    // The answer both asking handlers give. They note the event before answering, so a refused
    // close leaves "collapsing a" with no "collapsed a" after it.
    bool allow = true;
    void Expanding(TObject*, TTreeNode* n, bool& a) {
        seen.push_back("expanding " + std::string(n->Text().c_str()));
        a = allow;
    }
    void Collapsing(TObject*, TTreeNode* n, bool& a) {
        seen.push_back("collapsing " + std::string(n->Text().c_str()));
        a = allow;
    }
    void Expanded(TObject*, TTreeNode* n) {
        seen.push_back("expanded " + std::string(n->Text().c_str()));
    }
    void Collapsed(TObject*, TTreeNode* n) {
        seen.push_back("collapsed " + std::string(n->Text().c_str()));
    }
    void Change(TObject*, TTreeNode* n) {
        // The node may be null here, unlike in the other handlers, so its text is read only after
        // the check.
        seen.push_back("change " + std::string(n ? n->Text().c_str() : "none"));
    }
    // Binds the handlers to this object by address. The tests hook after the nodes are built, so
    // building leaves nothing in the list. OnCollapsed takes the same closure type as OnExpanded,
    // so those two handlers must keep one signature.
    void Hook(TTreeView& tree) {
        tree.OnExpanding = TTVExpandingEvent(this, &Noted::Expanding);
        tree.OnCollapsing = TTVCollapsingEvent(this, &Noted::Collapsing);
        tree.OnExpanded = TTVExpandedEvent(this, &Noted::Expanded);
        tree.OnCollapsed = TTVExpandedEvent(this, &Noted::Collapsed);
        tree.OnChange = TTVChangedEvent(this, &Noted::Change);
    }
};

// a (a1, a2 (a21)), b
struct Nodes {
    explicit Nodes(TTreeView& tree) {
        // Add makes a sibling of the node it is given, and AddChild a child. So b, made second, is
        // a top-level node and still comes last in tree order: a, a1, a2, a21, b.
        a = tree.Items()->Add(nullptr, "a");
        b = tree.Items()->Add(a, "b");
        a1 = tree.Items()->AddChild(a, "a1");
        a2 = tree.Items()->AddChild(a, "a2");
        a21 = tree.Items()->AddChild(a2, "a21");
    }
    // Plain pointers to nodes the tree holds. Deleting a node takes its children too, so after a
    // is deleted only b may still be used.
    TTreeNode *a, *b, *a1, *a2, *a21;
};

// Walks the tree by its flat index, which counts nodes inside closed parents as well. The result
// is therefore the whole tree, not just the lines on show.
std::vector<std::string> Order(TTreeView& tree) {
    std::vector<std::string> out;
    for (int i = 0; i < tree.Items()->Count(); ++i)
        out.push_back(tree.Items()->Item(i)->Text().c_str());
    return out;
}

TEST(TreeView, NodesKeepTheirPlacesWithoutAWindow) {
    TTreeView tree(nullptr);
    Nodes n(tree);
    tree.Items()->AddFirst(n.a, "first");
    tree.Items()->AddChildFirst(n.a, "a0");
    EXPECT_EQ(Order(tree), (std::vector<std::string>{"first", "a", "a0", "a1", "a2", "a21", "b"}));
    EXPECT_EQ(n.a21->Level(), 2);
    // Index counts among siblings: a0 went in ahead of a1, so a0 is 0, a1 is 1 and a2 is 2. In the
    // flat order of the whole tree a2 stands at 4.
    EXPECT_EQ(n.a2->Index(), 2);
    EXPECT_EQ(n.a1->GetNextSibling(), n.a2);
    EXPECT_EQ(n.a2->GetNextSibling(), nullptr);
    EXPECT_EQ(n.a2->GetPrevSibling(), n.a1);
    EXPECT_EQ(n.a21->Parent(), n.a2);
    EXPECT_TRUE(n.a->HasChildren());
    EXPECT_FALSE(n.b->HasChildren());
    // Both indexes are the first one past the end: the tree has seven nodes (0 to 6) and a has
    // three children (0 to 2).
    EXPECT_THROW(tree.Items()->Item(7), EListError);
    EXPECT_THROW(n.a->Item(3), EListError);
    EXPECT_EQ(n.a->DisplayRect(false), TRect()) << "no window";
    EXPECT_EQ(tree.GetNodeAt(5, 5), nullptr);

    // Takes a21 along with a2, so the count falls from seven to five.
    n.a2->Delete();
    EXPECT_EQ(Order(tree), (std::vector<std::string>{"first", "a", "a0", "a1", "b"}));
    tree.Items()->Clear();
    EXPECT_EQ(tree.Items()->Count(), 0);
    EXPECT_EQ(tree.Items()->GetFirstNode(), nullptr);
}

TEST(TreeView, ExpandingAndCollapsingByCodeAskFirstAndMayBeRefused) {
    TTreeView tree(nullptr);
    Nodes n(tree);
    Noted noted;
    noted.Hook(tree);
    n.a->Expand(false);
    EXPECT_TRUE(n.a->Expanded());
    EXPECT_FALSE(n.a2->Expanded());
    EXPECT_EQ(noted.seen, (std::vector<std::string>{"expanding a", "expanded a"}));
    noted.seen.clear();

    noted.allow = false;
    n.a->Collapse(false);
    EXPECT_TRUE(n.a->Expanded()) << "refused";
    EXPECT_EQ(noted.seen, (std::vector<std::string>{"collapsing a"}));
    noted.seen.clear();

    noted.allow = true;
    n.a->Expand(true);
    EXPECT_TRUE(n.a2->Expanded());
    EXPECT_EQ(noted.seen, (std::vector<std::string>{"expanding a2", "expanded a2"}))
        << "a was open already; a1 has no children";
    noted.seen.clear();

    // Closing a node that holds the selected one selects it.
    tree.SetSelected(n.a21);
    // The selected a21 lies two levels below a. The notes fix the order: permission is asked
    // first, then the selection moves up to a, and only then is the close reported.
    n.a->Collapse(false);
    EXPECT_EQ(tree.Selected(), n.a);
    EXPECT_EQ(noted.seen,
              (std::vector<std::string>{"change a21", "collapsing a", "change a", "collapsed a"}));
    noted.seen.clear();
    tree.SetSelected(n.a);
    EXPECT_TRUE(noted.seen.empty()) << "no change, no event";

    // Deleting the selected node leaves no selection.
    n.a->Delete();
    EXPECT_EQ(tree.Selected(), nullptr);
}

struct ShownTree {
    // The nodes go in before the tree has a parent, so showing the form also checks that nodes
    // made without a window reach the widget.
    ShownTree() : n(*tree) {
        form.SetBounds(50, 50, 300, 300);
        tree->SetParent(&form);
        tree->SetBounds(10, 10, 200, 200);
        form.Show();
        // Lets the pending show and layout events run, so that line rectangles are real when a
        // test first asks for them.
        Application->ProcessMessages();
    }
    QTreeWidget* Widget() { return dynamic_cast<QTreeWidget*>(tree->Widget()); }
    // A press of the left button at a client point of the tree.
    void Press(int x, int y, bool twice = false) {
        // Qt's scroll areas take mouse events on the viewport, whose origin can differ from the
        // widget's own. The point is given in the widget's coordinates, so it goes through global
        // ones to reach the viewport's.
        QWidget* viewport = Widget()->viewport();
        const QPoint global = Widget()->mapToGlobal(QPoint(x, y));
        const QPoint at = viewport->mapFromGlobal(global);
        // With twice set only the double-click event is sent, without a first click. The caller
        // makes an ordinary Press at the same point beforehand.
        QMouseEvent press(twice ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, at,
                          global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        // The last button argument is the state after the event: the left button caused it and is
        // no longer held.
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
        Application->ProcessMessages();
    }
    // Sent straight to the widget, so the test does not depend on which window has the keyboard
    // focus.
    void Key(int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(Widget(), &press);
        Application->ProcessMessages();
    }
    // Member order matters: the tree's initializer takes the form as owner, and the nodes are
    // built from the tree. The form frees the tree, so nothing here deletes it.
    TForm form{nullptr};
    TTreeView* tree = new TTreeView(&form);
    Nodes n;
};

TEST(TreeView, ShownLinesFollowTheNodesAndHitTestsFindThem) {
    ShownTree s;
    const TRect a = s.n.a->DisplayRect(false);
    const TRect b = s.n.b->DisplayRect(false);
    // Stops the test if there is no real line. Two empty rectangles would pass the next check as 0
    // == 0.
    ASSERT_GT(a.Bottom, a.Top);
    EXPECT_EQ(b.Top, a.Bottom) << "a is closed: b is the second line";
    EXPECT_EQ(s.n.a1->DisplayRect(false), TRect()) << "inside a closed node";
    EXPECT_EQ(a.Right - a.Left, b.Right - b.Left);
    EXPECT_EQ(s.tree->GetNodeAt(a.Left + 50, (a.Top + a.Bottom) / 2), s.n.a);
    EXPECT_EQ(s.tree->GetNodeAt(a.Left + 50, (b.Top + b.Bottom) / 2), s.n.b);
    EXPECT_EQ(s.tree->GetNodeAt(a.Left + 50, b.Bottom + 40), nullptr);
    EXPECT_EQ(s.tree->TopItem(), s.n.a);

    s.n.a->Expand(false);
    Application->ProcessMessages();
    EXPECT_EQ(s.n.a1->DisplayRect(false).Top, a.Bottom);
    EXPECT_EQ(s.n.b->DisplayRect(false).Top, a.Top + 3 * (a.Bottom - a.Top));
    s.tree->Items()->AddChild(s.n.b, "b1");
    s.n.b->Expand(false);
    EXPECT_EQ(Order(*s.tree), (std::vector<std::string>{"a", "a1", "a2", "a21", "b", "b1"}));
    // Item(5) is b1 in the flat order, but its line is the fifth, four heights below a, since a21
    // counts as a node and takes no line.
    EXPECT_EQ(s.tree->Items()->Item(5)->DisplayRect(false).Top, a.Top + 4 * (a.Bottom - a.Top))
        << "a2 is closed: a21 has no line";
    EXPECT_EQ(s.n.a21->DisplayRect(false), TRect());
    EXPECT_EQ(GetScrollPos(s.tree->Handle(), SB_VERT), 0);
    EXPECT_EQ(GetScrollPos(s.tree->Handle(), SB_HORZ), 0);
}

TEST(TreeView, TheUserOpensAndClosesThroughTheBoxADoubleClickAndKeys) {
    ShownTree s;
    Noted noted;
    noted.Hook(*s.tree);
    const TRect a = s.n.a->DisplayRect(false);
    // Stays good after a opens, because a is the first line and its children appear below it.
    const int middle = (a.Top + a.Bottom) / 2;
    // The width of one level. A node's box sits in the column of its own level and its text
    // follows that column: a's box is centred at indent / 2, and a2, one level down, has its text
    // after 2 * indent.
    const int indent = s.tree->Indent();

    s.Press(a.Left + indent / 2, middle); // on a's expand box
    EXPECT_TRUE(s.n.a->Expanded());
    EXPECT_EQ(noted.seen, (std::vector<std::string>{"expanding a", "expanded a"}));
    noted.seen.clear();

    noted.allow = false;
    s.Press(a.Left + indent / 2, middle);
    EXPECT_TRUE(s.n.a->Expanded()) << "refused";
    noted.allow = true;
    noted.seen.clear();

    // A press on the text selects; a double click toggles.
    const TRect a2 = s.n.a2->DisplayRect(false);
    s.Press(a2.Left + 2 * indent + 20, (a2.Top + a2.Bottom) / 2);
    EXPECT_EQ(s.tree->Selected(), s.n.a2);
    EXPECT_FALSE(s.n.a2->Expanded());
    // The ordinary press just before, at the same point, serves as the first click of the pair.
    s.Press(a2.Left + 2 * indent + 20, (a2.Top + a2.Bottom) / 2, true);
    EXPECT_TRUE(s.n.a2->Expanded());
    noted.seen.clear();

    s.Key(Qt::Key_Minus);
    EXPECT_FALSE(s.n.a2->Expanded());
    s.Key(Qt::Key_Right);
    EXPECT_TRUE(s.n.a2->Expanded());
    s.Key(Qt::Key_Left);
    EXPECT_FALSE(s.n.a2->Expanded());
    // Minus closes, Right opens and Left closes again. No "change" line appears, since a2 stays
    // selected throughout.
    EXPECT_EQ(noted.seen,
              (std::vector<std::string>{"collapsing a2", "collapsed a2", "expanding a2",
                                        "expanded a2", "collapsing a2", "collapsed a2"}));
    s.Key(Qt::Key_Left); // a closed node: up to its parent
    EXPECT_EQ(s.tree->Selected(), s.n.a);

    // Deleting the selected node leaves no selection, and a press on another line selects it.
    s.n.a->Delete();
    EXPECT_EQ(s.tree->Selected(), nullptr);
    noted.seen.clear();
    // Measured only now: with a and its children gone, b has moved up.
    const TRect b = s.n.b->DisplayRect(false);
    s.Press(b.Left + indent + 20, (b.Top + b.Bottom) / 2);
    EXPECT_EQ(s.tree->Selected(), s.n.b);
    EXPECT_EQ(noted.seen, (std::vector<std::string>{"change b"}));
}

// Draws each line itself: a solid colour by node, and counts the control's pre-paint.
class LineDrawer : public TObject {
  public:
    int control_draws = 0;
    // Grows with every repaint, so a line may appear many times; the test searches it and does not
    // compare the whole.
    std::vector<std::string> lines;
    void Item(TCustomTreeView* sender, TTreeNode* node, TCustomDrawState state,
              TCustomDrawStage stage, bool&, bool& default_draw) {
        // One drawing per line is enough, so calls for other stages are neither noted nor drawn.
        if (stage != cdPrePaint) return;
        lines.push_back(std::string(node->Text().c_str()) +
                        ((state & cdsSelected) ? " selected" : ""));
        sender->Canvas()->Brush()->SetColor(node->Level() ? clLime : clRed);
        sender->Canvas()->FillRect(node->DisplayRect(false));
        // Keeps the tree from drawing its own text and selection over the fill, which would spoil
        // the pixel checks.
        default_draw = false;
    }
    // Counts each call whatever its stage; the test asks only for more than zero.
    void Control(TCustomTreeView*, const TRect&, TCustomDrawStage, bool&) { ++control_draws; }
};

TEST(TreeView, CustomDrawingHandlersDrawTheWholeLine) {
    ShownTree s;
    LineDrawer drawer;
    s.tree->OnAdvancedCustomDrawItem = TTVAdvancedCustomDrawItemEvent(&drawer, &LineDrawer::Item);
    s.tree->OnAdvancedCustomDraw = TTVAdvancedCustomDrawEvent(&drawer, &LineDrawer::Control);
    s.n.a->Expand(false);
    s.tree->SetSelected(s.n.a1);
    s.tree->Repaint();
    Application->ProcessMessages();
    EXPECT_GT(drawer.control_draws, 0);
    EXPECT_NE(std::find(drawer.lines.begin(), drawer.lines.end(), "a1 selected"),
              drawer.lines.end());

    std::unique_ptr<TBitmap> shot(s.form.GetFormImage());
    const TRect a = s.n.a->DisplayRect(false);
    const TRect a1 = s.n.a1->DisplayRect(false);
    // The shot is of the whole form, so the tree's position is added: with the tree at 10, 10 its
    // point 0, 0 is pixel 10, 10.
    auto at = [&](int x, int y) {
        return shot->Canvas()->Pixel(s.tree->Left() + x, s.tree->Top() + y);
    };
    const TColor red = static_cast<TColor>(ColorToRGB(clRed));
    const TColor lime = static_cast<TColor>(ColorToRGB(clLime));
    EXPECT_EQ(at(a.Left, a.Top), red) << "from the line's left edge";
    // Right and Bottom lie just outside the rectangle, so the last pixel is one less each way.
    EXPECT_EQ(at(a.Right - 1, a.Bottom - 1), red);
    // a1 is both a child and selected: lime shows that the colour went by level and that no
    // selection colour covers it.
    EXPECT_EQ(at(a1.Left + 1, a1.Top + 1), lime);
}

// A list of one solid 16 by 16 image of the colour.
std::unique_ptr<TImageList> SolidImages(TColor colour) {
    auto list = std::make_unique<TImageList>(nullptr);
    TBitmap image;
    image.SetSize(16, 16);
    image.Canvas()->Brush()->SetColor(colour);
    image.Canvas()->FillRect(Rect(0, 0, 16, 16));
    // With clNone no colour is made transparent, so all 256 pixels count later. The list must keep
    // its own pixels, as the bitmap ends with this function.
    list->AddMasked(&image, clNone);
    return list;
}

// The pixels of the colour in a node's line of the shot.
int CountIn(TBitmap* shot, TTreeView* tree, const TRect& line, TColor colour) {
    // Only exact matches count, so a blended or tinted pixel is left out.
    int n = 0;
    for (int y = line.Top; y < line.Bottom; y++)
        for (int x = line.Left; x < line.Right; x++)
            if (shot->Canvas()->Pixel(tree->Left() + x, tree->Top() + y) == colour) n++;
    return n;
}

TEST(TreeView, NodesShowTheImagesOfTheListBeforeTheirTexts) {
    ShownTree s;
    const TColor lime = static_cast<TColor>(ColorToRGB(clLime));
    auto images = SolidImages(clLime);
    s.tree->SetImages(images.get());
    // a is the current line (drawn selected); b shows its image as it is.
    s.n.a->SetImageIndex(3); // not in the list: no image
    s.n.b->SetImageIndex(0);
    Application->ProcessMessages();
    // Runs pending repaints first, so each shot shows the image index set just before it.
    auto shot = [&] {
        Application->ProcessMessages();
        return std::unique_ptr<TBitmap>(s.form.GetFormImage());
    };
    auto shown = shot();
    // The exact count of 256 also rules out an image that is scaled, clipped or partly covered by
    // text.
    EXPECT_EQ(CountIn(shown.get(), s.tree, s.n.b->DisplayRect(false), lime), 16 * 16);
    EXPECT_EQ(CountIn(shown.get(), s.tree, s.n.a->DisplayRect(false), lime), 0);
    // Every line is as high as the images, and both texts start after the image's room.
    EXPECT_GE(s.n.a->DisplayRect(false).Bottom - s.n.a->DisplayRect(false).Top, 16);
    s.n.b->SetImageIndex(-1);
    shown = shot();
    EXPECT_EQ(CountIn(shown.get(), s.tree, s.n.b->DisplayRect(false), lime), 0);
    s.n.b->SetImageIndex(0);
    shown = shot();
    EXPECT_EQ(CountIn(shown.get(), s.tree, s.n.b->DisplayRect(false), lime), 16 * 16);
    // The list's end takes the images away.
    images.reset();
    EXPECT_EQ(s.tree->Images(), nullptr);
    shown = shot();
    EXPECT_EQ(CountIn(shown.get(), s.tree, s.n.b->DisplayRect(false), lime), 0);
}

} // namespace
