// The themed grid: cells in the grid's colours with their text formats and styles, the frames
// of a drag and of the cell under the mouse (the pointer placed, the mouse messages sent
// through the window procedure), a press taken by the owner, counted locking, and single
// cells redrawn.
#include "controls/istringgrid.h"

#include <gtest/gtest.h>

#include <memory>

#include "controls/backdrop_testing.h"
#include "controls/icommon_testing.h"
#include "platform/vcl/application.h"
#include "platform/win/messages.h"
#include "platform/win/trackmouse.h"

namespace {

constexpr int kLeft = 10;
constexpr int kTop = 10;
constexpr int kCell = 40; // columns and rows, with 1-pixel lines

// Counts WM_SETREDRAW messages by their switch.
class CountingGrid : public IStringGrid {
  public:
    explicit CountingGrid(TComponent* owner) : IStringGrid(owner) {}
    int redraw_off = 0;
    int redraw_on = 0;
    void WndProc(TMessage& message) override {
        if (message.Msg == WM_SETREDRAW) (message.WParam ? redraw_on : redraw_off)++;
        IStringGrid::WndProc(message);
    }
};

class Grid : public Backdrop {
  protected:
    void SetUp() override {
        Backdrop::SetUp();
        form->BackPicture = nullptr;
        form->SetColor(clYellow);
        grid = new CountingGrid(form.get());
        grid->SetParent(form.get());
        grid->SetBounds(kLeft, kTop, 5 * (kCell + 1), 4 * (kCell + 1));
        grid->SetColCount(5);
        grid->SetRowCount(4);
        grid->SetFixedCols(0);
        grid->SetFixedRows(0);
        grid->SetDefaultColWidth(kCell);
        grid->SetDefaultRowHeight(kCell);
        grid->DefaultDrawing = false;
        grid->BackgroundColor = clWhite;
        grid->FontColor = clBlack;
        grid->PaintCallback = TGridPaintCallback(this, &Grid::Painted);
    }
    // The form's client rectangle of a cell.
    static TRect OnForm(int col, int row) {
        return TRect(kLeft + col * (kCell + 1), kTop + row * (kCell + 1),
                     kLeft + col * (kCell + 1) + kCell, kTop + row * (kCell + 1) + kCell);
    }
    // Whether the cell shows a frame in the colour along its edges.
    static bool Framed(TBitmap* grab, int col, int row, TColor colour) {
        TRect r = OnForm(col, row);
        TCanvas* c = grab->Canvas();
        colour = static_cast<TColor>(ColorToRGB(colour));
        return c->Pixel(r.Left, r.Top + kCell / 2) == colour &&
               c->Pixel(r.Right - 1, r.Top + kCell / 2) == colour &&
               c->Pixel(r.Left + kCell / 2, r.Top) == colour &&
               c->Pixel(r.Left + kCell / 2, r.Bottom - 1) == colour;
    }
    // Places the pointer over a cell's middle and sends the move there.
    void MoveTo(int col, int row) {
        int x = col * (kCell + 1) + kCell / 2, y = row * (kCell + 1) + kCell / 2;
        TPoint p = grid->ClientToScreen(TPoint(x, y));
        SetCursorPos(p.x, p.y);
        grid->Perform(WM_MOUSEMOVE, pressed ? MK_LBUTTON : 0, MAKELPARAM(x, y));
    }
    void Press(bool down, int col, int row) {
        int x = col * (kCell + 1) + kCell / 2, y = row * (kCell + 1) + kCell / 2;
        pressed = down;
        grid->Perform(down ? WM_LBUTTONDOWN : WM_LBUTTONUP, down ? MK_LBUTTON : 0,
                      MAKELPARAM(x, y));
    }

  public:
    void Painted(IStringGrid*, const TRect&) { paints++; }
    bool Take(IStringGrid*, bool over) {
        asked++;
        return over && take;
    }

  protected:
    CountingGrid* grid = nullptr;
    int paints = 0;
    int asked = 0;
    bool take = false;
    bool pressed = false;
};

TEST_F(Grid, CellTextsTakeTheFormatsOfTheGridAndOfTheirStyles) {
    const GridCellStyle red_left{false, clRed, false, false, true, false};
    const GridCellStyle bold_blue{true, clBlue, false, false, false, false};
    grid->CellStyles = true;
    for (int col = 0; col < 3; ++col)
        grid->SetCells(col, 0, "ab");
    grid->SetCellStyle(1, 0, &red_left);
    grid->SetCellStyle(2, 0, &bold_blue);
    auto grab = Grab();
    // Every cell is filled with the background colour; the plain text is centred.
    EXPECT_EQ(clWhite, grab->Canvas()->Pixel(OnForm(4, 3).Left + 2, OnForm(4, 3).Top + 2));
    TRect plain = InkOf(grab.get(), OnForm(0, 0), clBlack);
    ASSERT_FALSE(Empty(plain));
    EXPECT_LE(std::abs((plain.Left + plain.Right) - (OnForm(0, 0).Left + OnForm(0, 0).Right)), 3);
    EXPECT_LE(std::abs((plain.Top + plain.Bottom) - (OnForm(0, 0).Top + OnForm(0, 0).Bottom)), 5);
    // A left-aligned style in its colour, at the cell's left edge, centred vertically.
    TRect left = InkOf(grab.get(), OnForm(1, 0), clRed);
    ASSERT_FALSE(Empty(left));
    EXPECT_LE(left.Left - OnForm(1, 0).Left, 2);
    EXPECT_TRUE(Empty(InkOf(grab.get(), OnForm(1, 0), clBlack)));
    // Bold: wider ink than the plain text, in blue.
    TRect bold = InkOf(grab.get(), OnForm(2, 0), clBlue);
    ASSERT_FALSE(Empty(bold));
    EXPECT_GT(bold.Width(), plain.Width());
    // Without CellStyles the objects are not read; with TopLeftText the text is at the top left.
    grid->CellStyles = false;
    grid->TopLeftText = true;
    grid->Invalidate();
    grab = Grab();
    TRect top_left = InkOf(grab.get(), OnForm(1, 0), clBlack);
    ASSERT_FALSE(Empty(top_left));
    EXPECT_LE(top_left.Left - OnForm(1, 0).Left, 2);
    EXPECT_LE(top_left.Top - OnForm(1, 0).Top, 5);
}

TEST_F(Grid, ADragFramesEveryCellOfTheSpannedRectangleAndRedrawsTheCellsLeftBehind) {
    grid->HoverTracking = true;
    grid->SetOptions(grid->Options() | goRangeSelect);
    Grab();
    MoveTo(1, 1);
    Press(true, 1, 1);
    EXPECT_TRUE(grid->MousePressed);
    EXPECT_EQ((GridCoord{1, 1}), grid->PressedCell);
    MoveTo(2, 2);
    MoveTo(3, 2);
    auto grab = Grab();
    for (int col = 0; col < 5; ++col)
        for (int row = 0; row < 4; ++row) {
            bool inside = col >= 1 && col <= 3 && row >= 1 && row <= 2;
            EXPECT_EQ(inside, Framed(grab.get(), col, row, clBtnShadow)) << col << "," << row;
        }
    // The moves reach the base grid too: with range selection the drag selects the rectangle
    // from the pressed cell to the one under the mouse.
    EXPECT_EQ((TGridRect{1, 1, 3, 2}), grid->Selection());
    // Back to the pressed cell: the others lose their frames.
    MoveTo(1, 1);
    grab = Grab();
    EXPECT_TRUE(Framed(grab.get(), 1, 1, clBtnShadow));
    EXPECT_FALSE(Framed(grab.get(), 3, 2, clBtnShadow));
    EXPECT_FALSE(Framed(grab.get(), 2, 1, clBtnShadow));
    // Released: only the hover frame of the cell under the mouse stays.
    Press(false, 1, 1);
    MoveTo(2, 1);
    grab = Grab();
    EXPECT_TRUE(Framed(grab.get(), 2, 1, clBtnShadow));
    EXPECT_FALSE(Framed(grab.get(), 1, 1, clBtnShadow));
    // The grid's selection is framed in green with ShowSelection, over the drag frame.
    grid->ShowSelection = true;
    grid->SetSelection({3, 3, 4, 3});
    grab = Grab();
    EXPECT_TRUE(Framed(grab.get(), 3, 3, static_cast<TColor>(0x008000)));
    EXPECT_TRUE(Framed(grab.get(), 4, 3, static_cast<TColor>(0x008000)));
}

TEST_F(Grid, WithoutHoverTrackingOrTrackMouseEventMovesFrameNothing) {
    Grab();
    MoveTo(1, 1);
    auto grab = Grab();
    EXPECT_FALSE(grid->MouseInside);
    EXPECT_FALSE(Framed(grab.get(), 1, 1, clBtnShadow));
    grid->HoverTracking = true;
    qm::win::SetTrackMouseEventExported(false);
    ForgetTrackMouseEvent();
    MoveTo(1, 1);
    qm::win::SetTrackMouseEventExported(true);
    EXPECT_FALSE(grid->MouseInside);
}

TEST_F(Grid, APressTheOwnerTakesDoesNotMoveTheSelectionAndTakenHoverShowsNoFrame) {
    grid->HoverTracking = true;
    grid->MouseOverCallback = TGridMouseOverCallback(this, &Grid::Take);
    Grab();
    MoveTo(2, 2);
    auto grab = Grab();
    EXPECT_TRUE(Framed(grab.get(), 2, 2, clBtnShadow));
    take = true;
    MoveTo(3, 2);
    EXPECT_TRUE(grid->MouseOverTaken);
    grab = Grab();
    EXPECT_FALSE(Framed(grab.get(), 3, 2, clBtnShadow));
    const TGridRect selected = grid->Selection();
    ASSERT_FALSE((TGridRect{3, 2, 3, 2}) == selected);
    Press(true, 3, 2);
    EXPECT_FALSE(grid->MousePressed);
    EXPECT_EQ(selected, grid->Selection());
    take = false;
    Press(true, 3, 2);
    EXPECT_TRUE(grid->MousePressed);
    EXPECT_EQ((TGridRect{3, 2, 3, 2}), grid->Selection());
    // The leave notice ends it all and tells the owner.
    int before = asked;
    grid->Perform(WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(grid->MouseInside);
    EXPECT_FALSE(grid->MousePressed);
    EXPECT_EQ(before + 1, asked);
    EXPECT_FALSE(grid->MouseOver);
}

TEST_F(Grid, NestedLocksSwitchDrawingOffOnceAndTheLastUnlockRepaints) {
    grid->SetCells(0, 0, "x");
    Grab();
    grid->LockDrawing();
    grid->LockDrawing();
    EXPECT_EQ(1, grid->redraw_off);
    grid->SetCells(0, 0, "changed");
    paints = 0;
    // Paint and erase do nothing while locked; cell drawing neither.
    grid->Perform(WM_PAINT, 0, 0);
    EXPECT_EQ(0, paints);
    TBitmap b;
    b.SetSize(50, 50);
    b.Canvas()->Brush()->SetColor(clBlue);
    b.Canvas()->FillRect(Rect(0, 0, 50, 50));
    grid->Canvas()->SetHandle(b.Canvas()->Handle());
    grid->MyDrawCell(grid, 0, 0, Rect(0, 0, 40, 40), 0);
    grid->Canvas()->SetHandle(nullptr);
    EXPECT_EQ(clBlue, b.Canvas()->Pixel(5, 5));
    EXPECT_EQ(0, grid->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(b.Canvas()->Handle()), 0));
    EXPECT_EQ(clBlue, b.Canvas()->Pixel(5, 5));
    grid->UnLockDrawing();
    EXPECT_EQ(0, grid->redraw_on);
    EXPECT_EQ(1, grid->LockCount);
    grid->UnLockDrawing();
    EXPECT_EQ(1, grid->redraw_on);
    Application->ProcessMessages();
    EXPECT_GE(paints, 1);
    // Unlocked, drawing a cell fills it.
    grid->Canvas()->SetHandle(b.Canvas()->Handle());
    grid->MyDrawCell(grid, 0, 0, Rect(0, 0, 40, 40), 0);
    grid->Canvas()->SetHandle(nullptr);
    EXPECT_EQ(clWhite, b.Canvas()->Pixel(5, 5));
}

TEST_F(Grid, RedrawCellRepaintsOnlyForACell) {
    Grab();
    paints = 0;
    grid->RedrawCell(-1, 0);
    grid->RedrawCell(0, -1);
    Application->ProcessMessages();
    EXPECT_EQ(0, paints);
    grid->RedrawCell(1, 1);
    Application->ProcessMessages();
    EXPECT_EQ(1, paints);
}

} // namespace
