// IListView: the report-style list of every window that shows rows and columns. On top of
// the class library's list view it keeps a column settings text (sort state, widths, column
// order) that windows save in their preferences and apply when they open; sorting by a
// clicked column with a per-column starting direction and a lock; columns whose cells are
// check boxes, whose state the owner gives and whose clicks the owner receives; and helpers
// for lists whose rows carry an index into an outside array in their data value.
//
// The settings text is decimal integers, each followed by a comma: the version (1), sorting
// shown, the sort column (-1 for none), ascending, locked, then for each column i (at most
// 100) its width and the column shown at place i. "1,1,2,0,0,120,0,80,2,60,1," is a list of
// three columns 120, 80 and 60 wide, sorted descending by column 2, with column 2 dragged
// between the others.
//
// Per-column tables hold columns 0 to 99; setters ignore other column numbers, and columns
// from 100 on have no arrow, start descending and have no check box.
//
// Drawing: the header's sections are drawn here (DrawHeaderSection): the header picture or
// BColor behind them (the right-most section's fill runs on over the empty header area), a
// 3-D frame that is sunken while pressed, the caption in header_text_color shortened with
// "..." to fit, and the sort arrow. The rows show BackPicture behind them (WMEraseBkgnd2), on
// the form's grid when AlignToForm is set. Cells of check-box columns are drawn as an 11 by
// 11 box with a tick, in the state that OnGetCheckState gives (greyed when not enabled), on
// the list's colour with the tick in its font's colour; the box is where a click reaches
// OnCheckboxClick.
//
// Multi-column editing (SetMultiColumnEditing; no window of the program switches it on): a
// mouse press on a row chooses the column under it (edit_column) and starts the row's in-place
// edit; for a column above 0 the editor is placed over that cell with the cell's text, and
// the accepted text goes to that sub-item while the caption stays (Escape changes nothing;
// the owner sees the change through OnChange). The list then draws its rows itself: every
// cell in the list's colours, the chosen cell of a selected row in the highlight colours
// while no edit runs, and while the left button is held the chosen column follows the mouse.
// Columns are found by the places they are shown at: after the user dragged or sized a
// column, the cell under a point is the one shown there.
#pragma once

#include "controls/dpicture.h"
#include "platform/vcl/listview.h"

using TCheckStateEvent = Closure<void(int row, int column, bool& checked, bool& enabled)>;
using TCheckboxClickEvent = Closure<void(int column, int row)>;
using TSortChangedEvent = Closure<void()>;

class IListView : public TListView {
  public:
    static constexpr int kColumns = 100;

    explicit IListView(TComponent* owner);

    // The current settings text.
    AnsiString GetColumnSettings();
    // Writes the current text into text, unless it equals the text last applied, or nothing
    // was applied and it equals the arrangement before the first application: a window that
    // never changed its layout keeps an empty preference.
    void GetColumnSettings(AnsiString& text);
    // Applies a text and remembers it as the one loaded.
    void SetColumnSettings(AnsiString text);
    // Applies a text. An empty text, another version or a text lacking one of the first five
    // numbers changes nothing but the captured default. Widths go to the columns that exist;
    // the order is applied only when it names every column; pairs beyond 100 are ignored.
    // Neither sorts nor repaints.
    void SetColumnSettingsDo(AnsiString text);
    // Applies the arrangement captured before the first text, when there is one.
    void RestoreDefaultColumnSettings();

    void SetSortColumn(int column);
    void SetSortColumnUp(bool up);
    void SetShowColumnSortingArrows(bool on);
    void SetDefaultSortUp(int column, bool up);
    // OnSortChanged, then the rows sorted by OnCompare; nothing sorted while there is no
    // window.
    void SortNow();
    void CalculateArrows();
    void SetArrow(int column, int state);
    void RedrawColumnHeaders();

    void SetCheckboxColumn(int column, bool on);
    void SetBColor(TColor color) { BColor = color; }
    // The data value of the selected row, -1 when none is selected.
    int SelectedDataIndex();
    // The outside array's element index went (its last element moved into its place): the
    // row holding it goes and the row holding the last index takes its number. An index that
    // no row holds changes nothing.
    void RemovedDataIndex(int index);
    // The column shown right-most.
    int GetRightMostIndex();
    // A cell's bounds; for column 0 the width of column 0 only. False without them.
    bool GetSubItemRect(int row, int column, TRect& rect);

    // Switching on installs MultiEditing, MultiEdited, MultiMouseDown and MultiDrawItem as the
    // list's OnEditing, OnEdited, OnMouseDown and OnDrawItem (the handlers set before are
    // replaced) and turns owner drawing on; switching off only clears multi_column_editing.
    void SetMultiColumnEditing(bool on);
    // The bounds of column's cell in row (client coordinates): the row's height, from the
    // left edge of the place the column is shown at, as wide as the column. False for a
    // column that does not exist or while the row's bounds are unknown (no window).
    bool GetColumnRect(TListItem* row, int column, TRect& rect);
    // The first column, in index order, whose cell in row holds the point; -1 when none.
    int GetColumnAt(TListItem* row, int x, int y);
    // The handlers that SetMultiColumnEditing installs.
    void MultiEditing(TObject* sender, TListItem* item, bool& allow_edit);
    void MultiEdited(TObject* sender, TListItem* item, AnsiString& text);
    void MultiMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void MultiDrawItem(TListView* sender, TListItem* item, const TRect& rect,
                       TOwnerDrawState state);

    // The row comparison installed by SetShowColumnSortingArrows: the texts of the sort
    // column, bytes with ASCII letters folded; a row without that text compares as empty,
    // and with no sort column all rows are equal.
    void DefaultCompareFunction(TObject* sender, TListItem* a, TListItem* b, int data,
                                int& compare);

    TColor BColor = clBtnFace;
    int sort_column = -1;
    bool sort_up = true;
    bool show_sorting_arrows = false;
    AnsiString default_settings;
    AnsiString loaded_settings;
    bool lock_column_sorting = false;
    int SortArrows[kColumns] = {};
    bool default_sort_up[kColumns];
    bool checkbox_columns[kColumns] = {};
    TColor header_text_color = clWindowText;
    TColor ArrowLightColor = 0xFFFFFF;
    TColor ArrowDarkColor = 0x808080;
    // Held references (dpicture.h), so that a scheme change never frees a picture shown here.
    DPictureRef BackPicture;
    bool AlignToForm = true;
    DPictureRef header_picture;
    bool headers_redrawn = false;
    bool editing_label = false;
    bool multi_column_editing = false;
    int edit_column = -1;
    TCheckStateEvent OnGetCheckState;
    TCheckboxClickEvent OnCheckboxClick;
    TSortChangedEvent OnSortChanged;

    void WndProc(TMessage& message) override;

    // The caption as a header section shows it in available pixels of the canvas's font: cut
    // by whole characters and ended with "..." when it is wider, never below one character.
    static AnsiString FitHeaderCaption(TCanvas* canvas, AnsiString caption, int available);
    // Draws one header section (see the top of this file); true, as the default drawing is
    // not wanted. rect is the section in client coordinates.
    bool DrawHeaderSection(TCanvas* canvas, const TRect& rect, int column, bool pressed) override;

  protected:
    void ColumnClick(int column) override;
    void EditStarted(TListItem* item) override;
    void EditEnded(TListItem* item) override;
    // Draws the cells of check-box columns; other cells are the list's own.
    bool DrawCell(TCanvas* canvas, int row, int column, const TRect& rect) override;

  private:
    void WMLButtonDown(TMessage& message);
    // The background picture behind the rows; false when there is none to paint.
    bool WMEraseBkgnd2(TMessage& message);
};
