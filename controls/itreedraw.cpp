// The tree view's drawing rules (see itreedraw.h).
#include "controls/itreedraw.h"

#include <algorithm>
#include <numeric>

TreeStalk TreeViewStalk(const TreeNodeLine& node, int step) {
    TreeStalk s;
    const TRect& r = node.line;
    const int x0 = r.Left + node.scroll_x + node.level * node.indent;
    // With left edge 0, no scrolling, level 2, indent 20 and step 10, x0 is 40 and the stalk runs
    // at x 45.
    const int x = x0 + step / 2;
    const int m = (r.Top + r.Bottom) / 2;
    const int half = step / 2;
    if (!node.has_children) s.lines.push_back({x, m, x0 + step, m});
    if (!node.first) s.lines.push_back({x, r.Top, x, node.has_children ? m - half : m});
    // A box interrupts the stalk: with m 10 and half 5 the upper part ends at 5 and the lower one
    // starts at 16.
    if (node.has_next_sibling)
        s.lines.push_back({x, node.has_children ? m + half + 1 : m, x, r.Bottom});
    int ancestor_x = x;
    // The list runs from the parent outwards, one indent further left each time.
    for (bool next : node.ancestors_have_next_sibling) {
        ancestor_x -= node.indent;
        if (next) s.lines.push_back({ancestor_x, r.Top, ancestor_x, r.Bottom});
    }
    if (node.has_children) {
        s.box = true;
        s.box_x = x;
        s.box_y = m;
        s.plus = !node.expanded;
    }
    return s;
}

std::vector<TRect> ExtraColumnRects(const TRect& line, const std::vector<int>& widths,
                                    int& text_end) {
    std::vector<TRect> columns;
    text_end = line.Right;
    // The node's text keeps at least 50 pixels; a line no wider than that gets no columns.
    if (line.Left + 50 >= line.Right) return columns;
    const int total = std::accumulate(widths.begin(), widths.end(), 0);
    // On a line from 0 to 100, widths 40 and 40 start at 50 rather than 20 and give 50 to 90 and
    // 90 to 100.
    int x = std::max(line.Right - total, line.Left + 50);
    text_end = x;
    for (int w : widths) {
        const int right = std::min(x + w, line.Right);
        // Columns past the edge become empty but are still added, so indices match widths.
        columns.push_back(TRect(x, line.Top, std::max(x, right), line.Bottom));
        x = std::min(x + w, line.Right);
    }
    return columns;
}
