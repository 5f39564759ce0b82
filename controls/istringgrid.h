// The themed grid: the class library's string grid with every cell drawn by the grid itself in
// its own background and text colours, a frame around the cell under the mouse and around the
// cells of a drag, optional styles per cell (GridCellStyle, igriddraw.h, whose rules the cell
// drawing follows), and counted locking against drawing while its owner rebuilds it.
//
// The owner hears of the mouse through callbacks: MouseOverCallback when the mouse comes over
// the grid, leaves it or presses in it (answering true takes the mouse: a press is then not the
// grid's, and no hover frame is drawn), HintCallback when its hint is to show (the mouse rested
// for HoverTime ms) or hide, PaintCallback after each paint (the owner draws over the grid).
// Mouse-over effects need TrackMouseEvent (icommon.h); without it the grid draws no hover or
// drag frames and works otherwise unchanged. The mouse moves never reach the base grid, so a
// drag frames cells without changing the grid's selection.
//
// Pictures are held by counted references (dpicture.h); cell styles are not owned. User-interface
// thread only.
#pragma once

#include "controls/dpicture.h"
#include "controls/igriddraw.h"
#include "platform/vcl/grids.h"

class IStringGrid;

using TGridPaintCallback = Closure<void(IStringGrid* grid, const TRect& rect)>;
using TGridMouseOverCallback = Closure<bool(IStringGrid* grid, bool over)>;
using TGridHintCallback = Closure<void(IStringGrid* grid, bool show)>;

class IStringGrid : public TStringGrid {
  public:
    explicit IStringGrid(TComponent* owner);

    // Published.
    TColor BackgroundColor = clWindow;
    TColor FontColor = clWindowText;
    // Painted on erase.
    DPictureRef BackPicture;
    bool AlignToForm = false;
    int LockCount = 0;
    // Frame the grid's selected cells in green.
    bool ShowSelection = false;
    bool TopLeftText = false;
    // Each cell's object is a GridCellStyle or null (SetCellStyle).
    bool CellStyles = false;
    bool MouseInside = false;
    bool MousePressed = false;
    bool HoverTracking = false;
    int HoverTime = 200;
    bool TrackingArmed = false;
    GridCoord PressedCell{0, 0};
    GridCoord HoverCell{-1, -1};
    TGridPaintCallback PaintCallback;
    TGridMouseOverCallback MouseOverCallback;
    TGridHintCallback HintCallback;
    bool MouseOver = false;
    bool MouseOverTaken = false;

    TColor GetBColor() const { return BackgroundColor; }
    void SetBColor(TColor color) { BackgroundColor = color; }
    TColor GetFColor() const { return FontColor; }
    void SetFColor(TColor color) { FontColor = color; }

    // A cell's style, kept as the cell's object (null: none).
    void SetCellStyle(int col, int row, const GridCellStyle* style);
    const GridCellStyle* CellStyle(int col, int row) const;

    // Counted: the first lock turns drawing off (WM_SETREDRAW), the last unlock turns it on
    // and repaints. Every lock needs its unlock.
    void LockDrawing();
    void UnLockDrawing();
    // Has the cell repainted (nothing for a negative column or row).
    void RedrawCell(int col, int row);
    // The mouse is over the grid or not: asks MouseOverCallback and redraws the hover cell
    // when its answer changed.
    void MouseOverDo(bool over);
    void HintDo(bool show);
    // Arms hover and leave tracking once (again after a hover or leave notice).
    void BeginTracking();
    // The OnDrawCell handler (see igriddraw.h for the rules); draws nothing while locked.
    void MyDrawCell(TObject* sender, int col, int row, const TRect& rect, TGridDrawState state);

    void WndProc(TMessage& message) override;

  private:
    GridCoord CellAt(int x, int y) const;
    GridCoord CellUnderCursor() const;
    void RedrawRange(GridCoord a, GridCoord b);
};
