// The grid's cell rules (see igriddraw.h).
#include "controls/igriddraw.h"

#include <algorithm>

// Works out a cell's look from a plain state record, without a window. GridCellAppearance takes
// the drag rectangle from GridDragRange, picks at most one frame and then lets a style override
// frame, colour and text layout.
void GridDragRange(const GridCellState& s, GridCoord& from, GridCoord& to) {
    from = to = s.pressed;
    if (!s.range_select) return;
    from = {std::min(s.pressed.col, s.under_mouse.col), std::min(s.pressed.row, s.under_mouse.row)};
    to = {std::max(s.pressed.col, s.under_mouse.col), std::max(s.pressed.row, s.under_mouse.row)};
}

GridCellLook GridCellAppearance(const GridCellState& s, TColor font_colour) {
    GridCellLook look;
    const bool under = s.under_mouse.col >= 0;
    GridCoord from, to;
    GridDragRange(s, from, to);
    // With no cell under the mouse the range can still hold the pressed cell: {1,1} and {-1,-1}
    // span -1 to 1. So the drag frame also needs under.
    const bool in_drag = s.cell.col >= from.col && s.cell.col <= to.col && s.cell.row >= from.row &&
                         s.cell.row <= to.row;
    // The branch order is the priority: a selected cell inside a drag turns green.
    if (s.show_selection && s.in_selection) {
        look.framed = true;
        look.frame_colour = 0x008000;
    } else if (s.mouse_pressed && in_drag && under) {
        look.framed = true;
    } else if (under && s.cell == s.under_mouse && s.mouse_inside && s.hover_tracking &&
               !s.mouse_over_taken) {
        look.framed = true;
    }
    if (s.style && s.style->NoFrame) look.framed = false;
    look.format =
        s.top_left_text ? DT_SINGLELINE | DT_LEFT | DT_TOP : DT_SINGLELINE | DT_CENTER | DT_VCENTER;
    look.text_colour = font_colour;
    if (const GridCellStyle* style = s.style) {
        look.text_colour = style->Colour;
        look.bold = style->Bold;
        // Replaces the whole format, top_left_text included, so it must precede the added ellipsis
        // flag.
        if (style->LeftAligned) look.format = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
        if (style->Overflow) look.widen = 500;
        if (style->WordEllipsis) look.format |= DT_WORD_ELLIPSIS;
    }
    return look;
}
