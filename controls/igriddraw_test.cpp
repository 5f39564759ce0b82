// The grid's cell rules: frames of a drag, of the selection and of the hovered cell, and the
// text formats with and without cell styles.
#include "controls/igriddraw.h"

#include <gtest/gtest.h>

namespace {

// Fills cell states by hand and checks the look GridCellAppearance returns, with no window
// involved. One test walks a block of cells through a single drag and counts the frames, while the
// other two run tables whose labels appear in the failure messages. Each test builds its own
// states, so their order does not matter.
TEST(GridCells, ADragFramesEveryCellOfTheSpannedRectangle) {
    GridCellState s;
    // The drag runs left but down, so the smallest and largest must be taken per axis: {3,2} and
    // {1,4} span {1,2} to {3,4}.
    s.pressed = {3, 2};
    s.under_mouse = {1, 4};
    s.mouse_pressed = true;
    s.range_select = true;
    int framed = 0;
    // The 6 by 6 block reaches past the rectangle on all four sides, so cells just outside it are
    // checked as well.
    for (int col = 0; col < 6; ++col)
        for (int row = 0; row < 6; ++row) {
            s.cell = {col, row};
            const GridCellLook look = GridCellAppearance(s, clWindowText);
            const bool inside = col >= 1 && col <= 3 && row >= 2 && row <= 4;
            EXPECT_EQ(inside, look.framed) << col << "," << row;
            if (look.framed) {
                EXPECT_EQ(clBtnShadow, look.frame_colour);
            }
            // The bool adds 0 or 1; three columns by three rows give 9.
            framed += look.framed;
        }
    EXPECT_EQ(9, framed);
}

TEST(GridCells, FramesOfOneCell) {
    // Filled by position: Bold, Colour, NoFrame, Overflow, LeftAligned, WordEllipsis. Swapping two
    // bool fields in the struct would still compile but change what these styles mean.
    const GridCellStyle no_frame{false, clRed, true, false, false, false};
    struct Case {
        const char* what;
        // The cases name only the fields that matter and the rest keep their defaults; the
        // designators must follow the declaration order of GridCellState.
        GridCellState state;
        bool framed;
        TColor colour;
    } cases[] = {
        {"without range selection only the pressed cell",
         {.cell = {2, 2}, .pressed = {1, 1}, .under_mouse = {2, 2}, .mouse_pressed = true},
         false,
         clBtnShadow},
        {"the pressed cell",
         {.cell = {1, 1}, .pressed = {1, 1}, .under_mouse = {2, 2}, .mouse_pressed = true},
         true,
         clBtnShadow},
        {"no cell under the mouse: no drag frame",
         {.cell = {1, 1},
          .pressed = {1, 1},
          .under_mouse = {-1, -1},
          .range_select = true,
          .mouse_pressed = true},
         false,
         clBtnShadow},
        {"a selected cell in green",
         {.cell = {4, 4},
          .pressed = {0, 0},
          .under_mouse = {-1, -1},
          .show_selection = true,
          .in_selection = true},
         true,
         0x008000},
        {"the hovered cell",
         {.cell = {2, 3},
          .pressed = {0, 0},
          .under_mouse = {2, 3},
          .mouse_inside = true,
          .hover_tracking = true},
         true,
         clBtnShadow},
        {"hovered, but the owner took the mouse",
         {.cell = {2, 3},
          .pressed = {0, 0},
          .under_mouse = {2, 3},
          .mouse_inside = true,
          .hover_tracking = true,
          .mouse_over_taken = true},
         false,
         clBtnShadow},
        {"hovered without tracking",
         {.cell = {2, 3}, .pressed = {0, 0}, .under_mouse = {2, 3}, .mouse_inside = true},
         false,
         clBtnShadow},
        {"a style without frames",
         {.cell = {1, 1},
          .pressed = {1, 1},
          .under_mouse = {1, 1},
          .mouse_pressed = true,
          .mouse_inside = true,
          .hover_tracking = true,
          .style = &no_frame},
         false,
         clBtnShadow},
    };
    for (const Case& c : cases) {
        const GridCellLook look = GridCellAppearance(c.state, clWindowText);
        EXPECT_EQ(c.framed, look.framed) << c.what;
        // The colour is compared only where a frame is expected, so the colour given in an
        // unframed case has no effect.
        if (c.framed) {
            EXPECT_EQ(c.colour, look.frame_colour) << c.what;
        }
    }
}

TEST(GridCells, TextFormatsWithAndWithoutStyles) {
    const GridCellStyle bold{true, clBlue, false, false, false, false};
    // Used with top_left set, to show that the style wins: DT_VCENTER must appear, and it is the
    // only difference, since DT_LEFT and DT_TOP are both zero.
    const GridCellStyle left{false, clRed, false, false, true, false};
    // Overflow and ellipsis without LeftAligned: the ellipsis flag must join the centred format,
    // not replace it.
    const GridCellStyle wide{false, clRed, false, true, false, true};
    struct Case {
        const char* what;
        bool top_left;
        const GridCellStyle* style;
        UINT format;
        TColor colour;
        bool bold;
        int widen;
    } cases[] = {
        {"centred", false, nullptr, DT_SINGLELINE | DT_CENTER | DT_VCENTER, clGreen, false, 0},
        {"top left", true, nullptr, DT_SINGLELINE | DT_LEFT | DT_TOP, clGreen, false, 0},
        {"bold in the style's colour", false, &bold, DT_SINGLELINE | DT_CENTER | DT_VCENTER, clBlue,
         true, 0},
        {"left aligned", true, &left, DT_SINGLELINE | DT_VCENTER | DT_LEFT, clRed, false, 0},
        {"overflow with word ellipsis", false, &wide,
         DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_WORD_ELLIPSIS, clRed, false, 500},
    };
    for (const Case& c : cases) {
        // A fresh state for each case, so no style or flag carries over from the one before.
        GridCellState s;
        s.cell = {0, 0};
        s.top_left_text = c.top_left;
        s.style = c.style;
        // The font colour differs from both style colours, so the result tells whether the style's
        // colour or the font's was used.
        const GridCellLook look = GridCellAppearance(s, clGreen);
        EXPECT_EQ(c.format, look.format) << c.what;
        EXPECT_EQ(c.colour, look.text_colour) << c.what;
        EXPECT_EQ(c.bold, look.bold) << c.what;
        EXPECT_EQ(c.widen, look.widen) << c.what;
    }
}

} // namespace
