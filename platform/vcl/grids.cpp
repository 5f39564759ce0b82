// The string grid (see grids.h).
#include "platform/vcl/grids.h"

#include <algorithm>

#include "platform/vcl/gdi.h"
#include "platform/win/input.h"

// col_widths_ and row_heights_ start empty while the counts are already 5, so Resize has to run
// here before anything looks up a width or height.
TStringGrid::TStringGrid(TComponent* owner) : TCustomControl(owner) {
    width_ = 320;
    height_ = 120;
    SetColor(clWindow);
    Resize();
}

TStringGrid::~TStringGrid() = default;

// Brings the size lists in line with the counts. Columns and rows that remain keep their own
// sizes, and added ones get the default.
void TStringGrid::Resize() {
    col_widths_.resize(static_cast<size_t>(col_count_), default_col_width_);
    row_heights_.resize(static_cast<size_t>(row_count_), default_row_height_);
    // When either coordinate has fallen outside, both go back to the first cell that is not fixed.
    // With one fixed column and row, a current cell (4, 3) becomes (1, 1) after SetColCount(3).
    if (!Inside(col_, row_)) {
        col_ = std::min(fixed_cols_, col_count_ - 1);
        row_ = std::min(fixed_rows_, row_count_ - 1);
        selection_ = {col_, row_, col_, row_};
    }
    Invalidate();
}

void TStringGrid::SetColCount(int n) {
    col_count_ = std::max(1, n);
    // At least one column stays unfixed, so SetColCount(1) leaves no fixed column. This has to
    // come before Resize, which uses fixed_cols_ to place the current cell.
    if (fixed_cols_ >= col_count_) fixed_cols_ = col_count_ - 1;
    Resize();
}

void TStringGrid::SetRowCount(int n) {
    row_count_ = std::max(1, n);
    if (fixed_rows_ >= row_count_) fixed_rows_ = row_count_ - 1;
    Resize();
}

void TStringGrid::SetFixedCols(int n) {
    // col_count_ is at least 1, so the upper bound is never below 0, as std::clamp requires.
    fixed_cols_ = std::clamp(n, 0, col_count_ - 1);
    Resize();
}

void TStringGrid::SetFixedRows(int n) {
    fixed_rows_ = std::clamp(n, 0, row_count_ - 1);
    Resize();
}

void TStringGrid::SetDefaultColWidth(int w) {
    default_col_width_ = std::max(0, w);
    // Also overwrites widths set one by one through SetColWidths.
    std::fill(col_widths_.begin(), col_widths_.end(), default_col_width_);
    Invalidate();
}

void TStringGrid::SetDefaultRowHeight(int h) {
    default_row_height_ = std::max(0, h);
    std::fill(row_heights_.begin(), row_heights_.end(), default_row_height_);
    Invalidate();
}

int TStringGrid::ColWidths(int col) const {
    return col >= 0 && col < col_count_ ? col_widths_[static_cast<size_t>(col)] : 0;
}

void TStringGrid::SetColWidths(int col, int w) {
    if (col < 0 || col >= col_count_) return;
    col_widths_[static_cast<size_t>(col)] = std::max(0, w);
    Invalidate();
}

int TStringGrid::RowHeights(int row) const {
    return row >= 0 && row < row_count_ ? row_heights_[static_cast<size_t>(row)] : 0;
}

void TStringGrid::SetRowHeights(int row, int h) {
    if (row < 0 || row >= row_count_) return;
    row_heights_[static_cast<size_t>(row)] = std::max(0, h);
    Invalidate();
}

void TStringGrid::SetGridLineWidth(int w) {
    grid_line_width_ = std::max(0, w);
    Invalidate();
}

void TStringGrid::SetOptions(TGridOptions options) {
    options_ = options;
    Invalidate();
}

bool TStringGrid::Inside(int col, int row) const {
    return col >= 0 && row >= 0 && col < col_count_ && row < row_count_;
}

AnsiString TStringGrid::Cells(int col, int row) const {
    auto it = cells_.find({col, row});
    // A cell outside the grid may still have a stored text from before the grid shrank. It reads
    // as empty for now and shows again once the grid grows back over it.
    return it == cells_.end() || !Inside(col, row) ? AnsiString() : it->second;
}

void TStringGrid::SetCells(int col, int row, const AnsiString& text) {
    if (!Inside(col, row)) return;
    cells_[{col, row}] = text;
    Invalidate();
}

TObject* TStringGrid::Objects(int col, int row) const {
    auto it = objects_.find({col, row});
    return it == objects_.end() || !Inside(col, row) ? nullptr : it->second;
}

void TStringGrid::SetObjects(int col, int row, TObject* object) {
    // Just the pointer is stored. The grid never deletes these objects, so the caller must keep
    // them alive for as long as they may be read back.
    if (Inside(col, row)) objects_[{col, row}] = object;
}

void TStringGrid::SetCol(int col) {
    // A fixed column cannot be current. A refused value leaves the current cell and the selection
    // as they were.
    if (col < fixed_cols_ || col >= col_count_) return;
    col_ = col;
    selection_ = {col_, row_, col_, row_};
    Invalidate();
}

void TStringGrid::SetRow(int row) {
    if (row < fixed_rows_ || row >= row_count_) return;
    row_ = row;
    selection_ = {col_, row_, col_, row_};
    Invalidate();
}

void TStringGrid::SetSelection(const TGridRect& s) {
    // The corners may come in any order: {3, 4, 1, 2} is stored as {1, 2, 3, 4}. The current cell
    // does not move, and the range is not cut to the grid; Paint tests real cells against it, so
    // parts outside have no effect.
    selection_ = {std::min(s.Left, s.Right), std::min(s.Top, s.Bottom), std::max(s.Left, s.Right),
                  std::max(s.Top, s.Bottom)};
    Invalidate();
}

TRect TStringGrid::CellRect(int col, int row) const {
    if (!Inside(col, row)) return TRect();
    // Adds up the columns before this one, each with its line. With the default sizes cell (2, 1)
    // starts at x = 2 * 65 = 130 and y = 25, giving the rectangle 130, 25, 194, 49.
    int x = 0;
    for (int c = 0; c < col; ++c)
        x += col_widths_[static_cast<size_t>(c)] + grid_line_width_;
    int y = 0;
    for (int r = 0; r < row; ++r)
        y += row_heights_[static_cast<size_t>(r)] + grid_line_width_;
    return TRect(x, y, x + col_widths_[static_cast<size_t>(col)],
                 y + row_heights_[static_cast<size_t>(row)]);
}

void TStringGrid::MouseToCell(int x, int y, int& col, int& row) const {
    col = -1;
    row = -1;
    if (x < 0 || y < 0) return;
    // A point on the line right of or below a cell belongs to that cell, as in the API.
    int left = 0;
    for (int c = 0; c < col_count_; ++c) {
        // left is now the first x past column c and its line. With widths of 64 and a line of 1, x
        // = 64 is still column 0 and x = 65 is column 1.
        left += col_widths_[static_cast<size_t>(c)] + grid_line_width_;
        if (x < left) {
            col = c;
            break;
        }
    }
    int top = 0;
    for (int r = 0; r < row_count_; ++r) {
        top += row_heights_[static_cast<size_t>(r)] + grid_line_width_;
        if (y < top) {
            row = r;
            break;
        }
    }
    // Callers get a whole cell or none: a point beside the last column but level with a row gives
    // -1 for both.
    if (col < 0 || row < 0) col = row = -1;
}

void TStringGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
    TCanvas* c = Canvas();
    if (DefaultDrawing) {
        // Brush and font are set again for each cell, so neither the highlight text colour nor
        // anything OnDrawCell left on the canvas carries over from the cell before.
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor((state & gdFixed)      ? FixedColor
                             : (state & gdSelected) ? clHighlight
                                                    : Color());
        c->Font()->Assign(Font());
        if ((state & gdSelected) && !(state & gdFixed)) c->Font()->SetColor(clHighlightText);
        c->TextRect(rect, rect.Left + 2, rect.Top + 2, Cells(col, row));
    }
    if (OnDrawCell) OnDrawCell(this, col, row, rect, state);
}

void TStringGrid::Paint() {
    TCanvas* c = Canvas();
    if (grid_line_width_ > 0) {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(clSilver);
        for (int col = 0; col < col_count_; ++col) {
            const bool fixed = col < fixed_cols_;
            if (!(options_ & (fixed ? goFixedVertLine : goVertLine))) continue;
            // Row 0 always exists, since the count is at least 1, so the rectangle is valid and
            // its right edge is where the line starts. The line runs down the whole client area,
            // also below the last row.
            TRect r = CellRect(col, 0);
            c->FillRect(TRect(r.Right, 0, r.Right + grid_line_width_, ClientHeight()));
        }
        for (int row = 0; row < row_count_; ++row) {
            const bool fixed = row < fixed_rows_;
            if (!(options_ & (fixed ? goFixedHorzLine : goHorzLine))) continue;
            TRect r = CellRect(0, row);
            c->FillRect(TRect(0, r.Bottom, ClientWidth(), r.Bottom + grid_line_width_));
        }
    }
    for (int row = 0; row < row_count_; ++row) {
        for (int col = 0; col < col_count_; ++col) {
            TRect r = CellRect(col, row);
            // Cells wholly past the right or bottom edge are skipped, so OnDrawCell is not called
            // for them.
            if (r.Left >= ClientWidth() || r.Top >= ClientHeight()) continue;
            TGridDrawState state = 0;
            if (col < fixed_cols_ || row < fixed_rows_) {
                state |= gdFixed;
            } else {
                bool in = col >= selection_.Left && col <= selection_.Right &&
                          row >= selection_.Top && row <= selection_.Bottom;
                bool focused = col == col_ && row == row_;
                if (focused && Focused()) state |= gdFocused;
                // While the grid has the focus, the current cell is drawn unselected so that it
                // stands out in the range, unless goDrawFocusSelected is set. Without the focus it
                // is highlighted like the rest.
                if (in && (!focused || (options_ & goDrawFocusSelected) || !Focused()))
                    state |= gdSelected;
            }
            // Keeps long texts and whatever OnDrawCell draws from spilling over the neighbours and
            // the grid lines.
            c->SetClipRect(r);
            DrawCell(col, row, r, state);
            c->ClearClip();
        }
    }
}

void TStringGrid::SelectCell(int col, int row, bool extend) {
    // Mouse and keyboard both rely on this check: the -1, -1 of MouseToCell and an arrow key
    // pressed at the edge change nothing.
    if (col < fixed_cols_ || row < fixed_rows_ || !Inside(col, row)) return;
    col_ = col;
    row_ = row;
    // The anchor is the corner that stays put. From anchor (2, 2), extending to (1, 3) makes (1,
    // 3) current, and SetSelection sorts the corners into columns 1 to 2 and rows 2 to 3.
    if (!extend) {
        anchor_col_ = col;
        anchor_row_ = row;
    }
    SetSelection({anchor_col_, anchor_row_, col, row});
}

void TStringGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        if (CanFocus() && !Focused()) SetFocus();
        int col, row;
        MouseToCell(x, y, col, row);
        // Remembers whether the press began on an ordinary cell, so a drag that starts on a
        // caption or outside the cells selects nothing. -1 fails the test because the fixed counts
        // are never negative.
        selecting_ = col >= fixed_cols_ && row >= fixed_rows_;
        SelectCell(col, row, (shift & ssShift) && (options_ & goRangeSelect));
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TStringGrid::MouseMove(TShiftState shift, int x, int y) {
    if (selecting_ && (shift & ssLeft) && (options_ & goRangeSelect)) {
        int col, row;
        MouseToCell(x, y, col, row);
        SelectCell(col, row, true);
    } else if (!(shift & ssLeft)) {
        // A move without the left button ends the drag, so a release that the grid did not see
        // cannot leave it selecting.
        selecting_ = false;
    }
    TCustomControl::MouseMove(shift, x, y);
}

void TStringGrid::KeyDown(WORD& key, TShiftState shift) {
    // The base class goes first and gets key by reference, so the switch acts on the value it
    // leaves there.
    TCustomControl::KeyDown(key, shift);
    const bool extend = (shift & ssShift) && (options_ & goRangeSelect);
    switch (key) {
    case VK_LEFT:
        SelectCell(col_ - 1, row_, extend);
        break;
    case VK_RIGHT:
        SelectCell(col_ + 1, row_, extend);
        break;
    case VK_UP:
        SelectCell(col_, row_ - 1, extend);
        break;
    case VK_DOWN:
        SelectCell(col_, row_ + 1, extend);
        break;
    default:
        break;
    }
}
