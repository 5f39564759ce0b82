// The string grid: a table of cells, each with a text and an object, whose first FixedCols
// columns and FixedRows rows are fixed (captions); the user selects a cell, or with
// goRangeSelect a rectangle of cells, with the mouse or the arrow keys.
//
// Painting: the erase fills the client area (WM_ERASEBKGND), then every cell is drawn in turn
// (WM_PAINT). With DefaultDrawing the grid first fills a cell (FixedColor for fixed cells,
// clHighlight for selected ones, Color otherwise) and writes its text 2 pixels in from the
// top-left corner; then OnDrawCell, when set, draws over it. Grid lines (GridLineWidth pixels,
// per the go*Line options) stand right of and below each cell.
//
// Events on changes, as in the class library: setting Col, Row, Selection or cells from code
// fires nothing; a press on a cell (and a move with the button held, with goRangeSelect)
// selects it; a release inside the grid fires OnClick.
//
// Where the layer departs from the API, and why: the grid does not scroll (no scroll bars, TopRow
// and LeftCol stay the first non-fixed ones): the program's grids are sized to show all their
// cells; no in-place editing, row or column moving or sizing with the mouse (nothing uses them).
//
// User-interface thread only.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "platform/vcl/controls.h"

enum TGridOption : unsigned {
    goFixedVertLine = 0x0001,
    goFixedHorzLine = 0x0002,
    goVertLine = 0x0004,
    goHorzLine = 0x0008,
    goRangeSelect = 0x0010,
    goDrawFocusSelected = 0x0020,
};
// A set of TGridOption values.
using TGridOptions = unsigned;

enum TGridDrawStateBit : unsigned { gdSelected = 0x01, gdFocused = 0x02, gdFixed = 0x04 };
using TGridDrawState = unsigned;

// A rectangle of cells, corners included.
struct TGridRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    friend bool operator==(const TGridRect&, const TGridRect&) = default;
};

using TDrawCellEvent =
    Closure<void(TObject* Sender, int ACol, int ARow, const TRect& Rect, TGridDrawState State)>;

class TStringGrid : public TCustomControl {
  public:
    explicit TStringGrid(TComponent* owner);
    ~TStringGrid() override;

    int ColCount() const { return col_count_; }
    void SetColCount(int n);
    int RowCount() const { return row_count_; }
    void SetRowCount(int n);
    int FixedCols() const { return fixed_cols_; }
    void SetFixedCols(int n);
    int FixedRows() const { return fixed_rows_; }
    void SetFixedRows(int n);
    int DefaultColWidth() const { return default_col_width_; }
    // Sets every column's width.
    void SetDefaultColWidth(int w);
    int DefaultRowHeight() const { return default_row_height_; }
    void SetDefaultRowHeight(int h);
    int ColWidths(int col) const;
    void SetColWidths(int col, int w);
    int RowHeights(int row) const;
    void SetRowHeights(int row, int h);
    int GridLineWidth() const { return grid_line_width_; }
    void SetGridLineWidth(int w);
    TGridOptions Options() const { return options_; }
    void SetOptions(TGridOptions options);
    bool DefaultDrawing = true;
    TColor FixedColor = clBtnFace;
    // The width of the frames the themed grid draws around cells.
    int BevelWidth = 1;

    // Empty texts and null objects outside the grid (setting there is ignored).
    AnsiString Cells(int col, int row) const;
    void SetCells(int col, int row, const AnsiString& text);
    TObject* Objects(int col, int row) const;
    void SetObjects(int col, int row, TObject* object);

    // The current cell.
    int Col() const { return col_; }
    void SetCol(int col);
    int Row() const { return row_; }
    void SetRow(int row);
    TGridRect Selection() const { return selection_; }
    void SetSelection(const TGridRect& selection);

    // The cell at a client position; -1, -1 where there is none.
    void MouseToCell(int x, int y, int& col, int& row) const;
    // The cell's rectangle in client coordinates (lines excluded); empty outside the grid.
    TRect CellRect(int col, int row) const;

    TDrawCellEvent OnDrawCell;

  protected:
    // Draws one cell (see the top of this file).
    virtual void DrawCell(int col, int row, const TRect& rect, TGridDrawState state);
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void KeyDown(WORD& key, TShiftState shift) override;

  private:
    bool Inside(int col, int row) const;
    void Resize();
    void SelectCell(int col, int row, bool extend);
    int col_count_ = 5;
    int row_count_ = 5;
    int fixed_cols_ = 1;
    int fixed_rows_ = 1;
    int default_col_width_ = 64;
    int default_row_height_ = 24;
    int grid_line_width_ = 1;
    TGridOptions options_ = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine;
    std::vector<int> col_widths_;
    std::vector<int> row_heights_;
    // Kept when the grid shrinks, as the API keeps them.
    std::map<std::pair<int, int>, AnsiString> cells_;
    std::map<std::pair<int, int>, TObject*> objects_;
    int col_ = 1;
    int row_ = 1;
    TGridRect selection_{1, 1, 1, 1};
    int anchor_col_ = 1;
    int anchor_row_ = 1;
    bool selecting_ = false;
};
