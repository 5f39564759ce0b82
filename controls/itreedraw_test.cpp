// The tree view's drawing rules: the connecting lines and boxes of typical nodes, and where
// extra columns stand and are cut.
#include "controls/itreedraw.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<StalkSegment>;

// Lines of 16 pixels, indent 19, step 11: a root node's stalk is at x 5, the middle at y 8.
TreeNodeLine Node(int level, bool first, bool children, bool expanded, bool next,
                  std::vector<bool> ancestors = {}) {
    TreeNodeLine n;
    // With the left edge at 0, and with scroll_x and indent left at their defaults of 0 and 19,
    // the expected x values come from the level and the step alone.
    n.line = TRect(0, 0, 200, 16);
    n.level = level;
    n.first = first;
    n.has_children = children;
    n.expanded = expanded;
    n.has_next_sibling = next;
    n.ancestors_have_next_sibling = std::move(ancestors);
    return n;
}

// The lines are compared as ordered lists, so each case also fixes their order: horizontal, upper,
// lower, then the ancestors from the nearest. At level 2 the stalk is at 2 * 19 + 5 = 43; the
// parent's stalk at 24 is missing because the parent is last, and the root's at 5 is there. Around
// a box the lines stop at y 3 and start again at 14, since the box covers 4 to 13.
TEST(TreeViewStalk, LinesAndBoxesOfTypicalNodes) {
    struct Case {
        const char* what;
        TreeNodeLine node;
        Lines lines;
        bool box;
        bool plus;
    } cases[] = {
        {"the first node, a leaf with a sibling",
         Node(0, true, false, false, true),
         {{5, 8, 11, 8}, {5, 8, 5, 16}},
         false,
         false},
        {"the first node alone has no line above",
         Node(0, true, false, false, false),
         {{5, 8, 11, 8}},
         false,
         false},
        {"a collapsed parent in the middle",
         Node(0, false, true, false, true),
         {{5, 0, 5, 3}, {5, 14, 5, 16}},
         true,
         true},
        {"an expanded last parent", Node(0, false, true, true, false), {{5, 0, 5, 3}}, true, false},
        {"the last child has no line below",
         Node(1, false, false, false, false, {true}),
         {{24, 8, 30, 8}, {24, 0, 24, 8}, {5, 0, 5, 16}},
         false,
         false},
        {"a grandchild whose parent is last",
         Node(2, false, false, false, true, {false, true}),
         {{43, 8, 49, 8}, {43, 0, 43, 8}, {43, 8, 43, 16}, {5, 0, 5, 16}},
         false,
         false},
    };
    for (const Case& c : cases) {
        const TreeStalk s = TreeViewStalk(c.node, 11);
        EXPECT_EQ(c.lines, s.lines) << c.what;
        EXPECT_EQ(c.box, s.box) << c.what;
        // Sign and centre are compared only where a box is expected; without one they describe
        // nothing.
        if (c.box) {
            EXPECT_EQ(c.plus, s.plus) << c.what;
            EXPECT_EQ(5 + c.node.level * 19, s.box_x) << c.what;
            EXPECT_EQ(8, s.box_y) << c.what;
        }
    }
}

TEST(TreeViewStalk, TheLinesMoveWithTheHorizontalScroll) {
    TreeNodeLine n = Node(1, false, false, false, false, {true});
    // The left end becomes 0 - 30 + 19 = -11, so the stalk is at -6 and the horizontal line ends
    // at 0. The parent's stalk is one indent further left, at -25.
    n.scroll_x = -30;
    const TreeStalk s = TreeViewStalk(n, 11);
    EXPECT_EQ((Lines{{-6, 8, 0, 8}, {-6, 0, -6, 8}, {-25, 0, -25, 16}}), s.lines);
}

// Widths 40 and 60 start at 300 - 100 = 200. Widths 100 and 100 would start at 0, so the limit 10
// + 50 = 60 holds and the second column keeps only 40 pixels. A column wholly past the edge still
// gets a rectangle, of no width, so results match the widths by index.
TEST(ExtraColumnRects, RightAlignedNeverLeftOfFiftyAndCutAtTheRightEdge) {
    struct Case {
        const char* what;
        TRect line;
        std::vector<int> widths;
        std::vector<TRect> rects;
        int text_end;
    } cases[] = {
        {"two columns at the right end",
         TRect(10, 0, 300, 16),
         {40, 60},
         {TRect(200, 0, 240, 16), TRect(240, 0, 300, 16)},
         200},
        {"too wide: they start at left + 50 and the last is cut",
         TRect(10, 0, 200, 16),
         {100, 100},
         {TRect(60, 0, 160, 16), TRect(160, 0, 200, 16)},
         60},
        {"a column beyond the edge is empty",
         TRect(0, 0, 100, 16),
         {60, 60},
         {TRect(50, 0, 100, 16), TRect(100, 0, 100, 16)},
         50},
        {"a line of 50 pixels shows none", TRect(10, 0, 60, 16), {20}, {}, 60},
        {"no columns", TRect(0, 0, 300, 16), {}, {}, 300},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a text_end that is never set shows up as a failure.
        int text_end = -1;
        const std::vector<TRect> rects = ExtraColumnRects(c.line, c.widths, text_end);
        // This has to stop the test on a mismatch, because the loop below indexes both lists by
        // the same i.
        ASSERT_EQ(c.rects.size(), rects.size()) << c.what;
        for (size_t i = 0; i < rects.size(); ++i)
            EXPECT_TRUE(c.rects[i] == rects[i]) << c.what << " column " << i;
        EXPECT_EQ(c.text_end, text_end) << c.what;
    }
}

} // namespace
