// The drawing rules of the tree view with extra columns, apart from any window: where a node
// line's connecting lines and expand box go, and where the extra columns at the line's right
// end stand and are cut. The tree view draws exactly these shapes (in grey, 0x808080; the box
// filled white with a black sign).
#pragma once

#include <vector>

#include "platform/vcl/graphics.h"

// One node line and what the lines depend on.
struct TreeNodeLine {
    TRect line;         // the node's line rectangle
    int level = 0;      // 0 for a root node
    int indent = 19;    // the tree's indent
    int scroll_x = 0;   // the horizontal scroll offset (minus the scroll position)
    bool first = false; // the tree's first node
    bool has_children = false;
    bool expanded = false;
    bool has_next_sibling = false;
    // For each ancestor, nearest first (the parent, then its parent ...): whether it has a
    // next sibling.
    std::vector<bool> ancestors_have_next_sibling;
};

struct StalkSegment {
    int x1, y1, x2, y2; // a straight line from (x1, y1) to (x2, y2), end point included
    friend bool operator==(const StalkSegment&, const StalkSegment&) = default;
};

struct TreeStalk {
    std::vector<StalkSegment> lines; // grey
    bool box = false;                // an expand box centred on (box_x, box_y)
    int box_x = 0;
    int box_y = 0;
    bool plus = false; // the box shows a plus (the node is collapsed), else a minus
};

// The lines and the box of one node line with a step of `step` pixels (11 in the tree view):
// with x0 the line's left edge plus the scroll offset plus level times indent, the stalk
// stands at x0 + step / 2 and the line's middle m halfway down. A node without children gets
// a horizontal line from the stalk to x0 + step at m; every node but the first a line from
// the top down to m (to m - step / 2 above a box); a node with a next sibling a line from m
// (from below the box) to the bottom; each ancestor with a next sibling a line through the
// whole height at its own stalk, one indent further left per generation. A node with
// children gets the box at (stalk, m): the square from 4 pixels left and above to 5 pixels
// right and below.
TreeStalk TreeViewStalk(const TreeNodeLine& node, int step);

// The extra columns of a node line: right-aligned at the line's right edge, but never
// starting left of the line's left edge plus 50; each column takes its width, cut at the
// right edge. text_end receives where the node's own text must end (the columns' start). No
// columns when the line is not wider than 50 pixels (text_end is then the right edge).
std::vector<TRect> ExtraColumnRects(const TRect& line, const std::vector<int>& widths,
                                    int& text_end);
