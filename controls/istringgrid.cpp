// The themed grid (see istringgrid.h).
#include "controls/istringgrid.h"

#include <algorithm>

#include "controls/icommon.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/gdi.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/messages.h"

IStringGrid::IStringGrid(TComponent* owner) : TStringGrid(owner) {
    // All cell drawing hangs on this event. An owner that sets OnDrawCell itself replaces
    // MyDrawCell and with it the colours, styles and frames.
    OnDrawCell = TDrawCellEvent(this, &IStringGrid::MyDrawCell);
}

// Only the pointer is kept, so the style must live as long as the cell refers to it.
void IStringGrid::SetCellStyle(int col, int row, const GridCellStyle* style) {
    // The style travels as the cell's object pointer and is read back as the same type.
    SetObjects(col, row, reinterpret_cast<TObject*>(const_cast<GridCellStyle*>(style)));
}

const GridCellStyle* IStringGrid::CellStyle(int col, int row) const {
    // The cast is right only for objects stored through SetCellStyle, so MyDrawCell calls this
    // only when CellStyles is set.
    return reinterpret_cast<const GridCellStyle*>(Objects(col, row));
}

void IStringGrid::LockDrawing() {
    // The count goes up even without a window handle; painting, erasing and cell drawing test the
    // count themselves.
    if (++LockCount == 1 && HandleAllocated()) SendMessage(Handle(), WM_SETREDRAW, FALSE, 0);
}

void IStringGrid::UnLockDrawing() {
    // A surplus unlock is ignored. A negative count would make the next lock reach 0 instead of 1
    // and never switch drawing off.
    if (LockCount <= 0) return;
    if (--LockCount == 0 && HandleAllocated()) {
        SendMessage(Handle(), WM_SETREDRAW, TRUE, 0);
        // Switching redraw on does not repaint by itself, and what changed during the lock has not
        // been drawn yet.
        Invalidate();
    }
}

void IStringGrid::RedrawCell(int col, int row) {
    // HoverCell starts as {-1, -1}, so callers may pass it on without checking.
    if (col < 0 || row < 0 || !HandleAllocated()) return;
    TRect r = CellRect(col, row);
    RECT rect{r.Left, r.Top, r.Right, r.Bottom};
    InvalidateRect(Handle(), &rect, TRUE);
}

void IStringGrid::RedrawRange(GridCoord a, GridCoord b) {
    // The corners may come in any order: {3, 2} and {1, 1} redraw columns 1 to 3 of rows 1 and 2.
    // Negative cells are dropped by RedrawCell.
    for (int col = std::min(a.col, b.col); col <= std::max(a.col, b.col); ++col)
        for (int row = std::min(a.row, b.row); row <= std::max(a.row, b.row); ++row)
            RedrawCell(col, row);
}

GridCoord IStringGrid::CellAt(int x, int y) const {
    GridCoord cell;
    MouseToCell(x, y, cell.col, cell.row);
    return cell;
}

GridCoord IStringGrid::CellUnderCursor() const {
    TPoint p;
    // Reading the pointer can fail, for instance while another desktop is active. This runs for
    // each cell drawn, so the error must not escape into painting.
    try {
        p = ScreenToClient(Mouse->CursorPos());
    } catch (const EOSError&) {
        return GridCoord{};
    }
    return CellAt(p.x, p.y);
}

void IStringGrid::MyDrawCell(TObject*, int col, int row, const TRect& rect, TGridDrawState) {
    if (LockCount > 0) return;
    TCanvas* c = Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(BackgroundColor);
    c->FillRect(rect);

    GridCellState s;
    s.cell = {col, row};
    s.pressed = PressedCell;
    // The real pointer position is used here, not HoverCell, which only changes when a move
    // message is handled.
    s.under_mouse = CellUnderCursor();
    s.range_select = (Options() & goRangeSelect) != 0;
    s.mouse_pressed = MousePressed;
    s.show_selection = ShowSelection;
    TGridRect sel = Selection();
    s.in_selection = col >= sel.Left && col <= sel.Right && row >= sel.Top && row <= sel.Bottom;
    s.mouse_inside = MouseInside;
    s.hover_tracking = HoverTracking;
    s.mouse_over_taken = MouseOverTaken;
    s.top_left_text = TopLeftText;
    // Without CellStyles the objects may be of another type and must not be read as styles.
    s.style = CellStyles ? CellStyle(col, row) : nullptr;
    GridCellLook look = GridCellAppearance(s, FontColor);

    if (look.framed) {
        // Frame3D shrinks the rectangle it is given. The copy keeps rect whole for the text below.
        TRect frame = rect;
        Frame3D(c, frame, look.frame_colour, look.frame_colour, BevelWidth);
    }
    // The canvas is shared by all cells, so the font is reset each time; otherwise bold from one
    // cell would carry over to the next.
    c->Font()->Assign(Font());
    c->Font()->SetColor(look.text_colour);
    if (look.bold) {
        TFontStyles style = c->Font()->Style();
        style << fsBold;
        c->Font()->SetStyle(style);
    }
    c->Brush()->SetStyle(bsClear);
    RECT text{rect.Left - look.widen, rect.Top, rect.Right + look.widen, rect.Bottom};
    AnsiString t = Cells(col, row);
    DrawText(c->Handle(), t.c_str(), -1, &text, look.format);
    c->Font()->SetColor(FontColor);
    c->Brush()->SetStyle(bsClear);
}

void IStringGrid::MouseOverDo(bool over) {
    // The old answer is kept because the flag is cleared before the early returns. If the owner
    // starts taking the mouse, the answer goes from false to true and the hover cell is redrawn
    // without its frame.
    const bool was_taken = MouseOverTaken;
    MouseOverTaken = false;
    if (!MouseOver && !over) return;
    MouseOver = over;
    if (!MouseOverCallback) return;
    MouseOverTaken = MouseOverCallback(this, over);
    if (MouseOverTaken != was_taken) RedrawCell(HoverCell.col, HoverCell.row);
}

void IStringGrid::HintDo(bool show) {
    if (HintCallback) HintCallback(this, show);
}

void IStringGrid::BeginTracking() {
    if (HandleAllocated()) BeginMouseTracking(Handle(), TrackingArmed, true, HoverTime);
}

void IStringGrid::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_PAINT:
        if (LockCount > 0) return;
        // The base paints the cells first, so whatever the callback draws ends up on top of them.
        TStringGrid::WndProc(message);
        // The layer repaints the whole client area each time.
        if (PaintCallback) PaintCallback(this, ClientRect());
        return;
    case WM_ERASEBKGND:
        if (LockCount > 0) return;
        if (EraseWithPicture(this, BackPicture.Get(), AlignToForm, message, 0, 0, Color())) return;
        break;
    case WM_MOUSEMOVE: {
        // The base grid sees every move too: with goRangeSelect a drag extends its selection.
        if (!HoverTracking || !LoadTrackMouseEvent()) break;
        if (!MouseInside) {
            MouseInside = true;
            // Leaving does not clear HoverCell. If the mouse comes back to the same cell, the
            // comparison below sees no change, and only this redraw brings its frame back.
            RedrawCell(HoverCell.col, HoverCell.row);
        }
        // Unsigned halves: a position left of or above the grid is no cell.
        const auto lp = static_cast<ULONG_PTR>(message.LParam);
        GridCoord cell = CellAt(LOWORD(lp), HIWORD(lp));
        if (MousePressed) {
            // The old hover cell is included so that cells dropped from the drag lose their
            // frames. Pressed at {1, 1} and moving back there from {3, 2}, the whole block between
            // the two is redrawn.
            GridCoord from{std::min({cell.col, PressedCell.col, HoverCell.col}),
                           std::min({cell.row, PressedCell.row, HoverCell.row})};
            GridCoord to{std::max({cell.col, PressedCell.col, HoverCell.col}),
                         std::max({cell.row, PressedCell.row, HoverCell.row})};
            RedrawRange(from, to);
        } else if (!(cell == HoverCell)) {
            HintDo(false);
            RedrawCell(HoverCell.col, HoverCell.row);
            RedrawCell(cell.col, cell.row);
        }
        // Must be set before MouseOverDo, which redraws HoverCell when the owner's answer changes.
        HoverCell = cell;
        MouseOverDo(true);
        BeginTracking();
        break;
    }
    case WM_LBUTTONDOWN:
        // If the owner takes the press, the base grid never sees it and the selection stays as it
        // was.
        if (MouseOverCallback && MouseOverCallback(this, MouseInside)) return;
        MousePressed = true;
        PressedCell = CellUnderCursor();
        break;
    case WM_LBUTTONUP:
        MousePressed = false;
        RedrawCell(PressedCell.col, PressedCell.row);
        break;
    case WM_MOUSEHOVER:
        // A hover request is used up once it is reported. The flag is cleared first so that
        // BeginTracking arms a new one.
        TrackingArmed = false;
        HintDo(true);
        BeginTracking();
        return;
    case WM_MOUSELEAVE:
        // The button may be released outside the grid, so leaving ends the drag as well.
        MousePressed = false;
        TrackingArmed = false;
        MouseInside = false;
        RedrawCell(HoverCell.col, HoverCell.row);
        MouseOverDo(false);
        HintDo(false);
        return;
    default:
        break;
    }
    TStringGrid::WndProc(message);
}
