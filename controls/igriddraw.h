// The drawing rules of the themed grid's cells, apart from any window: which frame a cell
// gets (the cells of a drag, the selection, the cell under the mouse), and how its text is
// laid out with or without a cell style. The grid's cell drawing follows exactly these.
#pragma once

#include "platform/vcl/gdi.h"
#include "platform/vcl/graphics.h"

// The record a cell's object points to when the grid takes cell styles (owned by the owner).
struct GridCellStyle {
    bool Bold = false;
    TColor Colour = clWindowText;
    bool NoFrame = false;      // no drag, selection or hover frame
    bool Overflow = false;     // the text may run 500 pixels beyond both sides
    bool LeftAligned = false;  // single line, vertically centred, at the left
    bool WordEllipsis = false; // "..." after the last whole word that fits
};

struct GridCoord {
    int col = -1;
    int row = -1;
    friend bool operator==(const GridCoord&, const GridCoord&) = default;
};

// What one cell's look depends on.
struct GridCellState {
    GridCoord cell;
    GridCoord pressed;           // the cell of the last left press
    GridCoord under_mouse;       // col -1 when no cell is under the mouse
    bool range_select = false;   // the grid option goRangeSelect
    bool mouse_pressed = false;  // the left button is down since a press in the grid
    bool show_selection = false; // frame the grid's selected cells
    bool in_selection = false;   // the cell lies in the grid's selection
    bool mouse_inside = false;
    bool hover_tracking = false;
    bool mouse_over_taken = false; // the owner took the mouse
    bool top_left_text = false;
    const GridCellStyle* style = nullptr;
};

struct GridCellLook {
    bool framed = false;
    TColor frame_colour = clBtnShadow; // a 3D frame of the grid's bevel width
    UINT format = 0;                   // DrawText flags
    TColor text_colour = clWindowText;
    bool bold = false;
    int widen = 0; // pixels the text rectangle grows on both sides
};

// The cells of a drag: from the pressed cell to the cell under the mouse (smallest to
// largest column and row), or the pressed cell alone without range selection.
void GridDragRange(const GridCellState& s, GridCoord& from, GridCoord& to);

// The cell's look: framed as dragged (clBtnShadow) while the button is down, the cell lies
// in the drag range and a cell is under the mouse; with show_selection a cell of the
// selection is framed in green (0x008000) instead; otherwise framed as hovered (clBtnShadow)
// when it is the cell under the mouse while the mouse is inside, hover tracking is on and the
// owner has not taken the mouse. A style with NoFrame has no frame. The text is centred on one
// line (top left with top_left_text) in font_colour; a style sets the colour and bold, moves
// the text to the left (LeftAligned), widens its rectangle by 500 pixels (Overflow) and adds
// the word ellipsis (WordEllipsis).
GridCellLook GridCellAppearance(const GridCellState& s, TColor font_colour);
